// Every committed fuzzer finding, replayed through the fuzz target's own
// entry. An entry aborts on a broken promise (a failure handing out a text, a
// correctable block left uncorrected, a rejected frame that was decoded ...),
// and the sanitizer build catches memory faults, so each case fails exactly
// where the fault was.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "fuzz/buffercb_entry.h"
#include "fuzz/datamatrix_matrix_entry.h"
#include "fuzz/decode_fuzz_common.h"
#include "fuzz/hanxin_matrix_entry.h"
#include "fuzz/linear_widths_entry.h"
#include "fuzz/qr_codewords_entry.h"
#include "fuzz/qr_matrix_entry.h"
#include "fuzz/reply_entry.h"

namespace {

namespace fs = std::filesystem;
using Entry = void (*)(const uint8_t*, size_t);

// Maps the name of an input directory to the entry that replays its files. The lambdas capture
// nothing, so they convert to the plain function pointer type; they are needed where DecodeOnce
// has to be told which module to run. A new input directory needs a row here, or its cases fail at
// the lookup.
const std::map<std::string, Entry>& Entries() {
    static const std::map<std::string, Entry> entries = {
        {"qr_decode", [](const uint8_t* d, size_t n) { fuzz::DecodeOnce(GetQrDecoderModule(), nullptr, d, n); }},
        {"linear_decode",
         [](const uint8_t* d, size_t n) { fuzz::DecodeOnce(GetLinearDecoderModule(), nullptr, d, n); }},
        {"hanxin_decode",
         [](const uint8_t* d, size_t n) { fuzz::DecodeOnce(GetHanXinDecoderModule(), nullptr, d, n); }},
        {"hanxin_matrix", &fuzz::RunHanXinMatrix},
        {"datamatrix_decode",
         [](const uint8_t* d, size_t n) { fuzz::DecodeOnce(GetDataMatrixDecoderModule(), nullptr, d, n); }},
        {"datamatrix_matrix", &fuzz::RunDataMatrixMatrix},
        {"qr_codewords", &fuzz::RunQrCodewords},
        {"qr_matrix", &fuzz::RunQrMatrix},
        {"linear_widths", &fuzz::RunLinearWidths},
        {"reply", &fuzz::RunReply},
        {"buffercb", &fuzz::RunBufferCb},
    };
    return entries;
}

struct Finding {
    std::string target;
    fs::path file;
};

// Looks exactly one level down: root/target/file. Files lying directly in the root and directories
// nested below a target are passed over, and a missing root gives an empty list.
std::vector<Finding> Findings() {
    std::vector<Finding> out;
    const fs::path root = VELLUM_FUZZ_INPUTS;
    if (!fs::exists(root)) return out;
    for (const auto& dir : fs::directory_iterator(root)) {
        if (!dir.is_directory()) continue;
        for (const auto& f : fs::directory_iterator(dir.path()))
            if (f.is_regular_file()) out.push_back({dir.path().filename().string(), f.path()});
    }
    // Directory iteration has no specified order, so sorting by path keeps the order of the cases
    // stable between runs.
    std::sort(out.begin(), out.end(), [](const Finding& a, const Finding& b) { return a.file < b.file; });
    return out;
}

class FuzzRegression : public ::testing::TestWithParam<Finding> {};

TEST_P(FuzzRegression, ReplaysWithoutFault) {
    const Finding& f = GetParam();
    const auto entry = Entries().find(f.target);
    // An unknown directory name fails the case instead of silently leaving its inputs unreplayed.
    ASSERT_NE(entry, Entries().end()) << "no entry named " << f.target << " for " << f.file;
    std::ifstream in(f.file, std::ios::binary);
    ASSERT_TRUE(in) << f.file;
    // The stream buffer iterators keep whitespace bytes, and the extra parentheses stop the line
    // from being parsed as a function declaration.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The entry returns nothing: coming back at all is the pass.
    entry->second(bytes.data(), bytes.size());
    SUCCEED();
}

INSTANTIATE_TEST_SUITE_P(Inputs, FuzzRegression, ::testing::ValuesIn(Findings()),
                         [](const ::testing::TestParamInfo<Finding>& info) {
                             // Test names may hold only letters, digits and underscores and must
                             // be unique. A file crash-1a.bin under qr_matrix becomes
                             // qr_matrix_crash_1a, so two files of one target must differ in more
                             // than punctuation or their last extension.
                             std::string name = info.param.target + "_" + info.param.file.stem().string();
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });
// With no inputs the suite has no cases, which GoogleTest would otherwise report as a failure.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(FuzzRegression);

}  // namespace
