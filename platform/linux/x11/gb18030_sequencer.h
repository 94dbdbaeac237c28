// Turns the bytes of GB 18030 text, arriving one at a time (one character
// message per byte), into Unicode characters. A character is complete after one
// byte (ASCII), two bytes (lead 0x81..0xFE, trail 0x40..0x7E or 0x80..0xFE) or
// four bytes (lead, 0x30..0x39, 0x81..0xFE, 0x30..0x39).
#pragma once

#include <cstdint>
#include <string>

namespace vellum::x11 {

class Gb18030Sequencer {
 public:
  enum class Step { kNeedMore, kCharacter, kInvalid };

  // Adds one byte. kCharacter: *codepoint holds the character. kInvalid: the
  // bytes gathered so far do not form a character and were dropped.
  Step Feed(uint8_t byte, char32_t* codepoint);
  // Drops an unfinished character; true when there was one.
  bool Reset();
  bool pending() const { return !pending_.empty(); }

 private:
  std::string pending_;
};

// Converts one complete GB 18030 sequence; false when it maps to no character.
bool DecodeGb18030(const std::string& bytes, char32_t* codepoint);

}  // namespace vellum::x11
