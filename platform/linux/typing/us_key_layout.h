// The keys of a US keyboard in the Windows vocabulary: which virtual key, with
// or without Shift, gives a printable ASCII character, and back. Backends that
// type characters rather than key positions use it to answer OemKeyScan and to
// turn the strokes of key mode back into the characters they stand for.
#pragma once

#include <cstdint>

namespace vellum::typing {

struct UsKey {
  uint8_t vk = 0;  // 0: no key
  bool shift = false;
};

// The key of a character (space, tab and the printable ASCII range); vk 0 for others.
UsKey UsKeyOfCharacter(char32_t c);
// The character a key gives with or without Shift; 0 when the key gives none.
char32_t UsCharacterOfKey(uint8_t vk, bool shift);

}  // namespace vellum::typing
