/*
 * Converts between characters and virtual keys in both directions, letters by arithmetic and the
 * rest by a linear search of one shared table, so the two directions agree.
 */
#include "platform/linux/typing/us_key_layout.h"

namespace vellum::typing {

namespace {

struct Row {
  uint8_t vk;
  char plain;
  char shifted;
};

// Digits and the punctuation keys; letters are handled by range.
constexpr Row kRows[] = {
    {'0', '0', ')'},  {'1', '1', '!'},  {'2', '2', '@'},   {'3', '3', '#'},  {'4', '4', '$'},   {'5', '5', '%'},
    {'6', '6', '^'},  {'7', '7', '&'},  {'8', '8', '*'},   {'9', '9', '('},  {0x20, ' ', ' '},  {0x09, '\t', '\t'},
    {0xBA, ';', ':'}, {0xBB, '=', '+'}, {0xBC, ',', '<'},  {0xBD, '-', '_'}, {0xBE, '.', '>'},  {0xBF, '/', '?'},
    {0xC0, '`', '~'}, {0xDB, '[', '{'}, {0xDC, '\\', '|'}, {0xDD, ']', '}'}, {0xDE, '\'', '"'},
};

}  // namespace

UsKey UsKeyOfCharacter(char32_t c) {
  // Letter keys have the code of the capital letter: 'c' gives 'A' + 2, which is 'C', without
  // Shift.
  if (c >= 'a' && c <= 'z') return {static_cast<uint8_t>('A' + (c - 'a')), false};
  if (c >= 'A' && c <= 'Z') return {static_cast<uint8_t>(c), true};
  for (const Row& r : kRows) {
    // The plain column is tested first, so space and tab, equal in both columns, need no Shift.
    if (static_cast<char32_t>(r.plain) == c) return {r.vk, false};
    if (static_cast<char32_t>(r.shifted) == c) return {r.vk, true};
  }
  return {};
}

char32_t UsCharacterOfKey(uint8_t vk, bool shift) {
  if (vk >= 'A' && vk <= 'Z') return shift ? vk : static_cast<char32_t>(vk - 'A' + 'a');
  for (const Row& r : kRows)
    if (r.vk == vk) return static_cast<unsigned char>(shift ? r.shifted : r.plain);
  return 0;
}

}  // namespace vellum::typing
