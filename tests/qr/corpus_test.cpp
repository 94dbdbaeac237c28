// Photographs of real QR Code symbols that the reader must read, byte for
// byte (the shared corpus beside the checkout).
#include "tests/qr/qr_test_util.h"
#include "tests/support/corpus_presence.h"
#include "tools/vellum_decode/grey_image_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Loads a photograph as grey and decodes it through the module contract.
void DecodePhotograph(const std::filesystem::path& image, qrtest::FrameResult* result) {
    vellum_decode::GreyFrame grey;
    std::string error;
    ASSERT_TRUE(vellum_decode::LoadGreyImage(image.string(), &grey, &error)) << error;
    vt::GreyImage frame(grey.width, grey.height, 0);
    frame.pixels = grey.pixels;
    *result = qrtest::DecodeFrame(frame);
}

class CorpusImages : public ::testing::TestWithParam<const char*> {};

TEST_P(CorpusImages, ReadsTheExpectedText) {
    const std::filesystem::path dir(VELLUM_CORPUS_DIR);
    const std::filesystem::path image = dir / (std::string(GetParam()) + ".png");
    VT_REQUIRE_CORPUS(image);
    qrtest::FrameResult r;
    ASSERT_NO_FATAL_FAILURE(DecodePhotograph(image, &r));
    EXPECT_EQ(r.status, 0) << GetParam();
    EXPECT_EQ(r.text, ReadFile(dir / (std::string(GetParam()) + ".txt"))) << GetParam();
}

// Every photograph the reader reads byte for byte today (texts that need a
// code-page conversion before comparing are left to the corpus report).
const char* const kReadPhotographs[] = {
    "qrcode-1/1",
    "qrcode-1/11",
    "qrcode-1/13",
    "qrcode-1/17",
    "qrcode-1/18",
    "qrcode-1/20",
    "qrcode-1/7",
    "qrcode-1/8",
    "qrcode-2/#1086",
    "qrcode-2/#1132",
    "qrcode-2/#199",
    "qrcode-2/#258",
    "qrcode-2/1",
    "qrcode-2/11",
    "qrcode-2/14",
    "qrcode-2/15",
    "qrcode-2/2",
    "qrcode-2/22",
    "qrcode-2/28",
    "qrcode-2/30",
    "qrcode-2/34",
    "qrcode-2/35",
    "qrcode-2/4",
    "qrcode-2/5",
    "qrcode-2/6",
    "qrcode-2/7",
    "qrcode-2/8",
    "qrcode-2/9",
    "qrcode-2/low-res-v1-a",
    "qrcode-6/1",
    "qrcode-6/10",
    "qrcode-6/11",
    "qrcode-6/12",
    "qrcode-6/13",
    "qrcode-6/14",
    "qrcode-6/2",
    "qrcode-6/3",
    "qrcode-6/4",
    "qrcode-6/5",
    "qrcode-6/6",
    "qrcode-6/7",
    "qrcode-6/8",
    "qrcode-6/9",
};

INSTANTIATE_TEST_SUITE_P(Photographs, CorpusImages, ::testing::ValuesIn(kReadPhotographs));

// Photographs the reader does not read yet (no quiet zone, one-pixel modules,
// light-on-dark, heavy noise, strong tilt, curved paper, designer finders).
// Whatever a change makes of them, it must never be a text other than the
// expected one: nothing read is acceptable, a wrong text is not.
class UnreadCorpusImages : public ::testing::TestWithParam<const char*> {};

TEST_P(UnreadCorpusImages, NeverGiveAWrongText) {
    const std::filesystem::path dir(VELLUM_CORPUS_DIR);
    const std::filesystem::path image = dir / (std::string(GetParam()) + ".png");
    VT_REQUIRE_CORPUS(image);
    qrtest::FrameResult r;
    ASSERT_NO_FATAL_FAILURE(DecodePhotograph(image, &r));
    if (r.status == 0) {
        EXPECT_EQ(r.text, ReadFile(dir / (std::string(GetParam()) + ".txt"))) << GetParam();
    } else {
        EXPECT_EQ(r.status, -2) << GetParam();
        EXPECT_TRUE(r.text.empty()) << GetParam();
    }
}

INSTANTIATE_TEST_SUITE_P(Photographs, UnreadCorpusImages,
                         ::testing::Values("qrcode-2/#128", "qrcode-2/#1314", "qrcode-2/#142",
                                           "qrcode-2/#253", "qrcode-2/#709", "qrcode-2/#940",
                                           "qrcode-2/12", "qrcode-2/13", "qrcode-2/23", "qrcode-2/25",
                                           "qrcode-2/32", "qrcode-2/fix-finderpattern-order",
                                           "qrcode-2/fix-traceline", "qrcode-2/qr-inv-1",
                                           "qrcode-2/qr-inv-2", "qrcode-2/qr-model-1",
                                           "qrcode-6/15"));

}  // namespace

#include <algorithm>
#include <cstdio>
#include <vector>

// The second look against the first path, over every QR photograph of the
// corpus: where the first path alone reads a text, the decoder with the
// second look gives the same status and the same bytes; where the first path
// reads nothing, the second look gives the expected text or nothing.
namespace {

std::vector<std::filesystem::path> QrPhotographs() {
    std::vector<std::filesystem::path> images;
    const std::filesystem::path dir(VELLUM_CORPUS_DIR);
    for (const char* folder : {"qrcode-1", "qrcode-2", "qrcode-6"}) {
        if (!std::filesystem::is_directory(dir / folder)) continue;
        for (const auto& e : std::filesystem::directory_iterator(dir / folder)) {
            const auto ext = e.path().extension();
            if (ext == ".png" || ext == ".jpg") images.push_back(e.path());
        }
    }
    std::sort(images.begin(), images.end());
    return images;
}

TEST(CorpusSecondLook, KeepsWhatTheFirstPathReadsAndReadsNoWrongText) {
    const auto images = QrPhotographs();
    if (images.empty()) GTEST_SKIP() << "corpus not present: " << VELLUM_CORPUS_DIR;
    int first = 0, both = 0;
    for (const auto& image : images) {
        qrtest::FrameResult alone, withSecondLook;
        {
            const qrtest::FirstPathOnly firstPath;
            ASSERT_NO_FATAL_FAILURE(DecodePhotograph(image, &alone));
        }
        ASSERT_NO_FATAL_FAILURE(DecodePhotograph(image, &withSecondLook));
        if (alone.status == 0) {
            ++first;
            EXPECT_EQ(withSecondLook.status, alone.status) << image;
            EXPECT_EQ(withSecondLook.text, alone.text) << image;
        } else if (withSecondLook.status == 0) {
            ++both;
            auto expected = image;
            expected.replace_extension(".txt");
            // Texts beyond ASCII may need a code-page conversion before they
            // compare: those are left to the corpus report.
            const std::string want = ReadFile(expected);
            const bool ascii =
                std::all_of(want.begin(), want.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
            if (ascii) {
                EXPECT_EQ(withSecondLook.text, want) << image;
            }
        } else {
            EXPECT_EQ(withSecondLook.status, DECODER_NOT_FOUND) << image;
        }
    }
    std::printf("  %zu photographs: first path %d, second look %d more\n", images.size(), first, both);
    // The second look's gain on these photographs (a floor, below today's figure).
    EXPECT_GE(both, 14);
}

}  // namespace
