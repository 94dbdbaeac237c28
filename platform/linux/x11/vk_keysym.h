// Virtual-key codes of the keyboard interface and the X keysyms they stand for
// on the layout-independent keys (letters, digits, the US punctuation keys,
// Enter, Tab, Shift ...).
#pragma once

#include <cstdint>

namespace vellum::x11 {

// The keysym a virtual key names; 0 when it names none of these keys.
unsigned long KeysymOfVirtualKey(uint8_t vk);
// The virtual key of a keysym found at a key's first level; 0 when none.
uint8_t VirtualKeyOfKeysym(unsigned long keysym);
// Keysym of a character (Latin-1 keysyms below 0x100, Unicode keysyms above,
// the function keys for Enter, Tab and Backspace); 0 for other control codes.
unsigned long KeysymOfCharacter(char32_t c);

}  // namespace vellum::x11
