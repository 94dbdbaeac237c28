// Every encodation, with payloads that push zint into it (the latch codeword
// is checked in the symbol), and the stream's framing: FNC1 / GS1, ECI,
// macros, structured append.
#include <gtest/gtest.h>
#include <zint.h>

#include <algorithm>
#include <string>
#include <vector>

#include "decoders/datamatrix/data_decoder.h"
#include "decoders/datamatrix/error_correction.h"
#include "decoders/datamatrix/placement.h"
#include "decoders/datamatrix/symbol_sizes.h"
#include "tests/datamatrix/dm_test_util.h"

namespace {

// Repeats the decoder's steps up to error correction so that a test can look at the codewords
// themselves, before they become text. The size lookup takes rows first. An unknown size returns
// no codewords, which makes a latch search in the result fail.
std::vector<uint8_t> DataCodewords(const vt::SymbolMatrix& m) {
    const dm::SymbolSize* s = dm::FindSymbolSize(m.height, m.width);
    if (s == nullptr) return {};
    const std::vector<uint8_t> mapping = dm::ExtractMappingMatrix(*s, m.modules.data());
    const std::vector<uint8_t> cw = dm::ReadCodewords(mapping.data(), s->mappingRows(), s->mappingCols());
    std::vector<uint8_t> data;
    int fixed = 0;
    EXPECT_TRUE(dm::CorrectCodewords(*s, cw, data, &fixed));
    return data;
}

struct ModeCase {
    // Becomes the suffix of the gtest case name, so only letters, digits and underscores will do.
    const char* name;
    std::string data;
    int latch;  // the codeword that must appear; 0: none
    int inputMode;
    int eci;
    // Differs from data where the decoder puts a symbology identifier in front or rewrites the
    // content, as in the GS1 and ECI cases.
    std::string expected;
};

class Encodation : public ::testing::TestWithParam<ModeCase> {};

TEST_P(Encodation, ReadsBackExactly) {
    const ModeCase& c = GetParam();
    const vt::SymbolMatrix m = dmt::DataMatrix(c.data, 0, c.inputMode, c.eci);
    // A round trip alone would also pass if zint had picked another encodation for the payload,
    // and the one named by the case would go untested.
    if (c.latch != 0) {
        const std::vector<uint8_t> data = DataCodewords(m);
        EXPECT_NE(std::find(data.begin(), data.end(), static_cast<uint8_t>(c.latch)), data.end())
            << c.name << ": zint did not use the encodation";
    }
    const dmt::Outcome o = dmt::DecodeMatrix(m);
    EXPECT_EQ(o.status, DECODER_OK);
    EXPECT_EQ(o.text, c.expected);
}

// In the GS1 case the brackets vanish and a GS (\x1d) follows the batch after AI 10, which has
// variable length, while the fixed-length AI 01 needs none. In the Cyrillic case zint converts the
// UTF-8 letter to the single ISO 8859-5 byte B6, and the decoder returns that byte behind \000007
// instead of converting it back. Literals are split after some hex escapes because the escape
// would otherwise swallow the digits that follow.
INSTANTIATE_TEST_SUITE_P(
    Modes, Encodation,
    ::testing::Values(
        ModeCase{"ascii_digit_pairs", "0123456789012345678901", 0, DATA_MODE, 0, "0123456789012345678901"},
        ModeCase{"ascii_upper_shift", "\xe9t\xe9", 235, DATA_MODE, 0, "\xe9t\xe9"},
        ModeCase{"c40", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCDEF", 230, DATA_MODE, 0,
                 "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCDEF"},
        ModeCase{"c40_shifts", "ABCDEFGHIJKLMNOPQRSTUVWXYZ!ABCDEFGHIJKLMNOPQRSTUVWXYZ", 230, DATA_MODE, 0,
                 "ABCDEFGHIJKLMNOPQRSTUVWXYZ!ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
        ModeCase{"text", "abcdefghijklmnopqrstuvwxyz0123456789abcdefgh", 239, DATA_MODE, 0,
                 "abcdefghijklmnopqrstuvwxyz0123456789abcdefgh"},
        ModeCase{"x12", "ABC*DEF>GHI\rJKL*MNO>PQR\rSTU*VWX>YZ0\r", 238, DATA_MODE, 0,
                 "ABC*DEF>GHI\rJKL*MNO>PQR\rSTU*VWX>YZ0\r"},
        ModeCase{"edifact", "=A@B^C=D@E^F=G@H^I=J@K^L=M@N^O", 240, DATA_MODE, 0, "=A@B^C=D@E^F=G@H^I=J@K^L=M@N^O"},
        ModeCase{"base256", std::string("\x80\x81\x82\x83\x84\x85\x86\x87\xf0\xf1\xf2\xf3", 12), 231, DATA_MODE, 0,
                 std::string("\x80\x81\x82\x83\x84\x85\x86\x87\xf0\xf1\xf2\xf3", 12)},
        ModeCase{"gs1", "[01]09501101530003[10]ABC123[21]XYZ", 232, GS1_MODE, 0,
                 "]d2010950110153000310ABC123\x1d" "21XYZ"},
        ModeCase{"eci_cyrillic", "\xd0\x96", 241, UNICODE_MODE, 7, "]d4\\000007\xb6"},
        ModeCase{"eci_backslash", "a\\b", 241, UNICODE_MODE, 26, "]d4\\000026a\\\\b"},
        ModeCase{"macro05", "[)>\x1e" "05\x1dPART-42\x1e\x04", 236, DATA_MODE, 0, "[)>\x1e" "05\x1dPART-42\x1e\x04"},
        ModeCase{"macro06", "[)>\x1e" "06\x1d" "1PABC\x1e\x04", 237, DATA_MODE, 0, "[)>\x1e" "06\x1d" "1PABC\x1e\x04"}),
    [](const ::testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

// All bytes are 128 or higher, which favours Base 256. A field of more than 249 bytes needs two
// length codewords: 400 is written as 249 + 400 / 250 = 250, then 400 % 250 = 150, before
// randomising.
TEST(DataMatrixStream, LongBase256FieldReads) {
    std::string data;
    for (int i = 0; i < 400; ++i) data.push_back(static_cast<char>(128 + (i * 37) % 128));
    const dmt::Outcome o = dmt::DecodeMatrix(dmt::DataMatrix(data));
    EXPECT_EQ(o.status, DECODER_OK);
    EXPECT_EQ(o.text, data);
}

// reserved[0] flags a structured append symbol, and reserved[1] and reserved[2] hold its index and
// count. The plain symbol at the end shows that the flag stays 0 without one.
TEST(DataMatrixStream, StructuredAppendIsReportedAsSuch) {
    vt::ZintOptions opt;
    opt.structAppIndex = 2;
    opt.structAppCount = 3;
    const dmt::Outcome o = dmt::DecodeMatrix(vt::MustEncode(BARCODE_DATAMATRIX, "part two", opt));
    EXPECT_EQ(o.status, DECODER_OK);
    EXPECT_EQ(o.text, "part two");
    EXPECT_EQ(o.reserved[0], 1u);
    EXPECT_EQ(o.reserved[1], 2u);
    EXPECT_EQ(o.reserved[2], 3u);
    const dmt::Outcome plain = dmt::DecodeMatrix(dmt::DataMatrix("part two"));
    EXPECT_EQ(plain.reserved[0], 0u);
}

// The codewords are written by hand. An ASCII codeword is the character plus 1, so 66 is A and 93
// a backslash; a digit pair is its value plus 130, so 142 is 12. In the last case 241 announces an
// ECI and 27 stands for 27 - 1 = 26.
TEST(DataMatrixStream, FramingCodewords) {
    const struct {
        std::vector<uint8_t> cw;
        std::string text;
        const char* why;
    } cases[] = {
        {{66, 232, 50, 51}, "]d3A12", "FNC1 after one letter: an AIM application indicator"},
        {{142, 232, 50}, "]d3121", "FNC1 after one digit pair"},
        {{66, 67, 232, 50}, "AB\x1d" "1", "FNC1 further on is GS"},
        {{234, 66, 67}, "AB", "reader programming is not shown"},
        {{66, 93, 241, 27, 93}, "]d4A\\\\\\000026\\\\", "an ECI after data: earlier backslashes doubled too"},
    };
    // One object serves all cases, so each call has to replace the text of the call before it.
    dm::DecodedData out;
    for (const auto& c : cases) {
        ASSERT_EQ(dm::DecodeDataCodewords(c.cw.data(), static_cast<int>(c.cw.size()), out), 0) << c.why;
        EXPECT_EQ(std::string(out.text.begin(), out.text.end()), c.text) << c.why;
    }
    // The table compares text only, so the flag set by codeword 234 is checked apart.
    const std::vector<uint8_t> programming{234, 66};
    ASSERT_EQ(dm::DecodeDataCodewords(programming.data(), 2, out), 0);
    EXPECT_TRUE(out.readerProgramming);
}

// Every stream here has to return -2. The C40 pair gives 255 * 256 + 255 = 65535, above the limit.
// The Base 256 length 200 in position 2 loses its pseudo-random offset of 46 and becomes 154, with
// no bytes left to fill it.
TEST(DataMatrixStream, CodewordsNoEncoderWritesAreRefused) {
    dm::DecodedData out;
    const struct {
        std::vector<uint8_t> cw;
        const char* why;
    } cases[] = {
        {{66, 250}, "an ASCII value past 241 other than 254"},
        {{66, 236}, "a macro after the first position"},
        {{66, 233, 1, 1, 1}, "structured append after the first position"},
        {{231, 200}, "a Base 256 field longer than the symbol"},
        {{241}, "an ECI without its value"},
        {{230, 255, 255}, "a C40 pair past 64000"},
    };
    for (const auto& c : cases) EXPECT_EQ(dm::DecodeDataCodewords(c.cw.data(), static_cast<int>(c.cw.size()), out), -2) << c.why;
    // Padding ends the data, whatever follows.
    const std::vector<uint8_t> padded{66, 67, 129, 175, 70};
    // 129 is the pad codeword. If reading went on past it, 175 would add the digits 45 and 70 the
    // letter E.
    ASSERT_EQ(dm::DecodeDataCodewords(padded.data(), static_cast<int>(padded.size()), out), 0);
    EXPECT_EQ(std::string(out.text.begin(), out.text.end()), "AB");
}

}  // namespace
