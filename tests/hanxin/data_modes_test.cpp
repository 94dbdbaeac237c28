// Codeword-level tests of the data-mode parser and the segment decoders.
#include "decoders/hanxin/data_segments.h"

#include <gtest/gtest.h>

#include "tests/hanxin/hanxin_test_util.h"

namespace {

using hxt::BitWriter;
using hxt::Bytes;

// One bit stream with the status and bytes that WriteText must give; failing cases expect empty
// text.
struct StreamCase {
    const char* name;
    BitWriter stream;
    int status;
    std::string text;
};

StreamCase Case(const char* name, BitWriter w, int status, std::string text = {}) {
    return {name, std::move(w), status, std::move(text)};
}

// Each segment opens with a 4-bit mode indicator, written by the first Put; the later ones add its
// values at the mode's own bit width.
std::vector<StreamCase> Cases() {
    std::vector<StreamCase> c;
    c.push_back(Case("end only", BitWriter().Put(0, 4).PadTo(72), 0, ""));
    // The closing value tells how many digits the last group has: 1021 one, 1022 two, 1023 three.
    // So 123, 45, 1022 reads as 12345.
    c.push_back(Case("numeric 12345", BitWriter().Put(1, 4).Put(123, 10).Put(45, 10).Put(1022, 10).Put(0, 4), 0,
                     "12345"));
    c.push_back(Case("numeric leading zeros", BitWriter().Put(1, 4).Put(7, 10).Put(5, 10).Put(1023, 10), 0, "007005"));
    c.push_back(Case("numeric one digit", BitWriter().Put(1, 4).Put(9, 10).Put(1021, 10), 0, "9"));
    c.push_back(Case("numeric last 999", BitWriter().Put(1, 4).Put(123, 10).Put(999, 10).Put(1023, 10), 0,
                     "123999"));
    c.push_back(Case("numeric last 1000", BitWriter().Put(1, 4).Put(123, 10).Put(1000, 10).Put(1023, 10), -10));
    c.push_back(Case("numeric inner 1000", BitWriter().Put(1, 4).Put(1000, 10).Put(1, 10).Put(1021, 10), -10));
    // 1021 announces one digit, which 10 does not fit.
    c.push_back(Case("numeric last beyond digits", BitWriter().Put(1, 4).Put(10, 10).Put(1021, 10), -10));
    c.push_back(Case("numeric without group", BitWriter().Put(1, 4).Put(1023, 10).PadTo(40), -10));
    c.push_back(Case("numeric unterminated", BitWriter().Put(1, 4).Put(123, 10).Put(456, 10), -10));
    // Values 0..9 are digits, 10..35 capitals and 36..61 small letters; 62 changes the sub-mode
    // and 63 ends the segment.
    c.push_back(Case("text aB", BitWriter().Put(2, 4).Put(36, 6).Put(11, 6).Put(63, 6), 0, "aB"));
    c.push_back(Case("text a!", BitWriter().Put(2, 4).Put(36, 6).Put(62, 6).Put(29, 6).Put(63, 6), 0, "a!"));
    // Tests both ends of each run in the second table: 0..27 stay as they are, 28..43 add 4,
    // 44..50 add 14, 51..56 add 40 and 57..61 add 66. The second 62 returns to the letters.
    c.push_back(Case("text sub-mode 2 table",
                     BitWriter().Put(2, 4).Put(62, 6).Put(0, 6).Put(27, 6).Put(28, 6).Put(43, 6).Put(44, 6)
                         .Put(50, 6).Put(51, 6).Put(56, 6).Put(57, 6).Put(61, 6).Put(62, 6).Put(9, 6).Put(35, 6)
                         .Put(61, 6).Put(63, 6),
                     0, Bytes({0, 27, 32, 47, 58, 64, 91, 96, 123, 127, '9', 'Z', 'z'})));
    c.push_back(Case("text unterminated", BitWriter().Put(2, 4).Put(1, 6).Put(2, 6), -10));
    c.push_back(Case("binary with zero bytes", BitWriter().Put(3, 4).Put(3, 13).Put(0, 8).Put(0x41, 8).Put(0, 8), 0,
                     Bytes({0, 0x41, 0})));
    // With no bytes to follow, the next indicator comes right after the 4 + 13 bits.
    c.push_back(Case("binary count 0 is 17 bits",
                     BitWriter().Put(3, 4).Put(0, 13).Put(2, 4).Put(1, 6).Put(63, 6), 0, "1"));
    c.push_back(Case("binary count past the data", BitWriter().Put(3, 4).Put(100, 13).Put(0x41, 8).PadTo(64), -10));
    c.push_back(Case("region 1 values",
                     BitWriter().Put(4, 4).Put(0, 12).Put(4042, 12).Put(3760, 12).Put(4073, 12).Put(4095, 12), 0,
                     Bytes({0xB0, 0xA1, 0xA8, 0xA1, 0xA1, 0xA1, 0xA8, 0xC0})));
    // 95 is 1 * 94 + 1, so both bytes of B0 A1 go up by one. 4094 then changes to region 2, where
    // 0 is D8 A1.
    c.push_back(Case("region switch", BitWriter().Put(4, 4).Put(95, 12).Put(4094, 12).Put(0, 12).Put(4095, 12), 0,
                     Bytes({0xB1, 0xA2, 0xD8, 0xA1})));
    // 3665 is 38 * 94 + 93, which gives D8 + 38 = FE and A1 + 93 = FE, the last valid pair.
    c.push_back(Case("region 2 start", BitWriter().Put(5, 4).Put(3665, 12).Put(4094, 12).Put(1, 12).Put(4095, 12), 0,
                     Bytes({0xFE, 0xFE, 0xB0, 0xA2})));
    // Region-1 values 4074..4093 map to no character although counted as two bytes.
    c.push_back(Case("region 1 unmapped 4074", BitWriter().Put(4, 4).Put(4074, 12).Put(4095, 12), -10));
    // The valid first character must not be delivered either: an error leaves the text empty.
    c.push_back(Case("region 1 unmapped 4093", BitWriter().Put(4, 4).Put(0, 12).Put(4093, 12).Put(4095, 12), -10));
    // Region-2 lead bytes past 0xFE would wrap ("mod 256") into 0x00.. or give 0xFF.
    c.push_back(Case("region 2 lead 0xFF", BitWriter().Put(5, 4).Put(3666, 12).Put(4095, 12), -10));
    // 4000 / 94 is 42, and D8 + 42 is 0x102, which no longer fits a byte.
    c.push_back(Case("region 2 lead wraps", BitWriter().Put(5, 4).Put(4000, 12).Put(4095, 12), -10));
    c.push_back(Case("region 2 via switch wraps", BitWriter().Put(4, 4).Put(4094, 12).Put(4093, 12).Put(4095, 12), -10));
    c.push_back(Case("region unterminated", BitWriter().Put(4, 4).Put(1, 12), -10));
    // Second bytes start at 0x40 and skip 0x7F: 62 gives 7E, 63 gives 80. That leaves 190 per lead
    // byte.
    c.push_back(Case("double byte 63 and 62", BitWriter().Put(6, 4).Put(63, 15).Put(62, 15).Put(32767, 15), 0,
                     Bytes({0x81, 0x80, 0x81, 0x7E})));
    c.push_back(Case("double byte last lead", BitWriter().Put(6, 4).Put(23939, 15).Put(32767, 15), 0,
                     Bytes({0xFE, 0xFE})));
    // 23940 / 190 is 126, and 0x81 + 126 is 0xFF, one past the last lead byte.
    c.push_back(Case("double byte lead wraps", BitWriter().Put(6, 4).Put(23940, 15).Put(32767, 15), -10));
    c.push_back(Case("double byte largest value", BitWriter().Put(6, 4).Put(32766, 15).Put(32767, 15), -10));
    c.push_back(Case("four byte 0", BitWriter().Put(7, 4).Put(0, 21), 0, Bytes({0x81, 0x30, 0x81, 0x30})));
    // The four bytes take 126, 10, 126 and 10 values, so 126 * 10 * 126 * 10 = 1587600 is the
    // first value out of range. This mode holds one character and has no end marker.
    c.push_back(Case("four byte last", BitWriter().Put(7, 4).Put(1587599, 21), 0, Bytes({0xFE, 0x39, 0xFE, 0x39})));
    c.push_back(Case("four byte lead wraps", BitWriter().Put(7, 4).Put(1587600, 21), -10));
    c.push_back(Case("four byte largest", BitWriter().Put(7, 4).Put(0x1FFFFF, 21), -10));
    c.push_back(Case("four byte truncated", BitWriter().Put(7, 4).Put(3, 8), -10));
    c.push_back(Case("bad indicator 9", BitWriter().Put(9, 4).PadTo(40), -10));
    // Padding keeps the 15 away from the last four bits, where it would go unread.
    c.push_back(Case("bad indicator 15", BitWriter().Put(2, 4).Put(1, 6).Put(63, 6).Put(15, 4).PadTo(64), -10));
    c.push_back(Case("eci between text segments",
                     BitWriter().Put(2, 4).Put(1, 6).Put(63, 6).Put(8, 4).Put(26, 8).Put(2, 4).Put(2, 6).Put(63, 6),
                     0, "12"));
    // The top bits 10 mark a two-byte designator, with 1000 in the remaining 14 bits. It adds
    // nothing to the text.
    c.push_back(Case("eci two-byte designator",
                     BitWriter().Put(8, 4).Put(0x8000 | 1000, 16).Put(2, 4).Put(3, 6).Put(63, 6), 0, "3"));
    c.push_back(Case("eci bad designator", BitWriter().Put(8, 4).Put(0xE0, 8).PadTo(40), -10));
    // 12600 is 10 * 126 * 10, one step of the first byte, hence 82 30 81 30.
    c.push_back(Case("mixed segments",
                     BitWriter().Put(1, 4).Put(42, 10).Put(1022, 10).Put(3, 4).Put(1, 13).Put(0xFF, 8).Put(7, 4)
                         .Put(12600, 21).Put(0, 4),
                     0, Bytes({'4', '2', 0xFF, 0x82, 0x30, 0x81, 0x30})));
    c.push_back(Case("last four bits never read", BitWriter().Put(2, 4).Put(1, 6).Put(63, 6).Put(15, 4), 0, "1"));
    return c;
}

TEST(DataModesTest, StreamTable) {
    for (StreamCase& c : Cases()) {
        // The leftover byte shows that WriteText replaces old content, on failure as well.
        std::vector<uint8_t> text{'x'};
        const int status = hx::WriteText(c.stream.bits().data(), c.stream.size(), text);
        EXPECT_EQ(status, c.status) << c.name;
        EXPECT_EQ(std::string(text.begin(), text.end()), c.text) << c.name;
    }
}

TEST(DataModesTest, SegmentListCountsSegmentsAndBytes) {
    BitWriter w;
    w.Put(2, 4).Put(1, 6).Put(63, 6).Put(8, 4).Put(3, 8).Put(2, 4).Put(2, 6).Put(3, 6).Put(63, 6).Put(0, 4);
    hx::SegmentList list;
    // The list points into the writer's bits, so w has to outlive it.
    list.bits = w.bits().data();
    list.bitCount = w.size();
    ASSERT_EQ(hx::ParseSegments(list), 0);
    // The designator between the two texts is not counted as a segment; the three bytes are "1"
    // and "23".
    EXPECT_EQ(list.segmentCount, 2);
    EXPECT_EQ(list.totalLength, 3);
    ASSERT_NE(list.head, nullptr);
    // The first segment ends after 4 + 6 + 6 bits.
    EXPECT_EQ(list.head->end(), 16);
}

TEST(DataModesTest, ShortStreamsGiveEmptyText) {
    // Four bits or fewer hold no segment, so even the indicator 15 is no error here.
    for (int n = 0; n <= 4; ++n) {
        BitWriter w;
        w.Put(0xF, n);
        std::vector<uint8_t> text;
        EXPECT_EQ(hx::WriteText(w.bits().data(), w.size(), text), 0) << n;
        EXPECT_TRUE(text.empty());
    }
}

}  // namespace
