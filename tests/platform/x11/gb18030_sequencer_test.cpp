/*
 * Checks a GB 18030 decoder that takes one byte at a time. FeedAll runs a byte string through it
 * and returns the characters and the number of rejections, which the table test compares case by
 * case. The reset test calls the decoder directly, because it looks at the state between bytes.
 */
#include "platform/linux/x11/gb18030_sequencer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vellum::x11 {
namespace {

std::u32string FeedAll(const std::string& bytes, int* invalid) {
  // A new decoder per call, so an unfinished character cannot spill into the next case.
  Gb18030Sequencer seq;
  std::u32string out;
  *invalid = 0;
  // unsigned char keeps 0xD6 at 214 instead of a negative number.
  for (unsigned char b : bytes) {
    char32_t c = 0;
    switch (seq.Feed(b, &c)) {
      case Gb18030Sequencer::Step::kCharacter: out += c; break;
      case Gb18030Sequencer::Step::kInvalid: ++*invalid; break;
      case Gb18030Sequencer::Step::kNeedMore: break;
    }
  }
  return out;
}

TEST(Gb18030Sequencer, DecodesOneTwoAndFourByteCharacters) {
  struct Case {
    const char* name;
    std::string bytes;
    std::u32string chars;
    int invalid;
  };
  // For 90 39 81 30 only b2 = 9 counts: 1260 * 9 = 11340 = 0x2C4C, hence U+12C4C. The literal
  // "\x80" "A" is split because the escape would otherwise take in the A as a hex digit.
  const std::vector<Case> cases = {
      {"ascii", "A1", U"A1", 0},
      {"two-byte 中文", "\xD6\xD0\xCE\xC4", U"\u4E2D\u6587", 0},
      {"mixed", "ID:\xB0\xA1-9", U"ID:\u554A-9", 0},
      // The ends of the two trail-byte ranges (GBK positions of 丂 亊 亐 侢).
      {"trail 0x40", "\x81\x40", U"\u4E02", 0},
      {"trail 0x7E", "\x81\x7E", U"\u4E8A", 0},
      {"trail 0x80", "\x81\x80", U"\u4E90", 0},
      {"trail 0xFE", "\x81\xFE", U"\u4FA2", 0},
      {"four-byte U+0080", "\x81\x30\x81\x30", U"\u0080", 0},
      // Digit 0x39 in the second and fourth byte. From 90 30 81 30 on, the
      // code point is U+10000 plus the linear index 12600 b1 + 1260 b2 + 10 b3 + b4.
      {"four-byte U+0089", "\x81\x30\x81\x39", U"\u0089", 0},
      {"four-byte U+FFFF", "\x84\x31\xA4\x39", U"\uFFFF", 0},
      {"four-byte last digit 0x39", "\x90\x30\x81\x39", U"\U00010009", 0},
      {"four-byte second digit 0x39", "\x90\x39\x81\x30", U"\U00012C4C", 0},
      {"four-byte supplementary U+10000", "\x90\x30\x81\x30", U"\U00010000", 0},
      {"lone 0x80", "\x80" "A", U"A", 1},
      {"bad trail", "\xD6\x20", U"", 1},
      {"unfinished at the end", "A\xD6", U"A", 0},
  };
  for (const Case& c : cases) {
    int invalid = 0;
    EXPECT_EQ(FeedAll(c.bytes, &invalid), c.chars) << c.name;
    EXPECT_EQ(invalid, c.invalid) << c.name;
  }
}

TEST(Gb18030Sequencer, ResetDropsAnUnfinishedCharacter) {
  Gb18030Sequencer seq;
  char32_t c = 0;
  EXPECT_EQ(seq.Feed(0xD6, &c), Gb18030Sequencer::Step::kNeedMore);
  EXPECT_TRUE(seq.pending());
  EXPECT_TRUE(seq.Reset());
  EXPECT_FALSE(seq.Reset());
  // 'x' is 0x78, a valid second byte, so a leftover 0xD6 would have joined with it.
  EXPECT_EQ(seq.Feed('x', &c), Gb18030Sequencer::Step::kCharacter);
  EXPECT_EQ(c, U'x');
}

}  // namespace
}  // namespace vellum::x11
