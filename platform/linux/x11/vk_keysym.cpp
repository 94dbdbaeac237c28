/*
 * Translates between virtual-key codes, X keysyms and characters by range arithmetic, with one
 * small table for the remaining keys. The functions keep no state, and 0 means no match in each of
 * them.
 */
#include "platform/linux/x11/vk_keysym.h"

#include <X11/keysym.h>

namespace vellum::x11 {

namespace {

struct Pair {
  uint8_t vk;
  unsigned long keysym;
};

// Keys outside the letter and digit ranges.
constexpr Pair kKeys[] = {
    {0x08, XK_BackSpace}, {0x09, XK_Tab},         {0x0D, XK_Return},   {0x10, XK_Shift_L},
    {0x11, XK_Control_L}, {0x12, XK_Alt_L},       {0x1B, XK_Escape},   {0x20, XK_space},
    {0xBA, XK_semicolon}, {0xBB, XK_equal},       {0xBC, XK_comma},    {0xBD, XK_minus},
    {0xBE, XK_period},    {0xBF, XK_slash},       {0xC0, XK_grave},    {0xDB, XK_bracketleft},
    {0xDC, XK_backslash}, {0xDD, XK_bracketright}, {0xDE, XK_apostrophe},
};

}  // namespace

unsigned long KeysymOfVirtualKey(uint8_t vk) {
  if (vk >= 'A' && vk <= 'Z') return XK_a + (vk - 'A');
  if (vk >= '0' && vk <= '9') return XK_0 + (vk - '0');
  for (const Pair& p : kKeys)
    if (p.vk == vk) return p.keysym;
  return 0;
}

uint8_t VirtualKeyOfKeysym(unsigned long keysym) {
  // Both letter cases give the same key: a and A both return 0x41. The way back is not exact, as
  // KeysymOfVirtualKey gives lower case and the left Shift and Control.
  if (keysym >= XK_a && keysym <= XK_z) return static_cast<uint8_t>('A' + (keysym - XK_a));
  if (keysym >= XK_A && keysym <= XK_Z) return static_cast<uint8_t>('A' + (keysym - XK_A));
  if (keysym >= XK_0 && keysym <= XK_9) return static_cast<uint8_t>('0' + (keysym - XK_0));
  if (keysym == XK_Shift_R) return 0x10;
  if (keysym == XK_Control_R) return 0x11;
  if (keysym == XK_KP_Enter) return 0x0D;
  for (const Pair& p : kKeys)
    if (p.keysym == keysym) return p.vk;
  return 0;
}

unsigned long KeysymOfCharacter(char32_t c) {
  if (c == '\r' || c == '\n') return XK_Return;
  if (c == '\t') return XK_Tab;
  if (c == '\b') return XK_BackSpace;
  // Must follow the tests for Enter, Tab and Backspace, which are control codes themselves.
  if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) return 0;
  if (c < 0x100) return c;
  if (c > 0x10FFFF) return 0;
  // Unicode keysyms are the code point plus 0x01000000: U+4E2D gives 0x01004E2D, while U+00E9
  // stays 0xE9 by the Latin-1 rule above.
  return 0x01000000ul | c;
}

}  // namespace vellum::x11
