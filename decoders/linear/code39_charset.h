// The character set shared by Code 39 and Code 93 and their Full ASCII pairs.
#ifndef VELLUM_LINEAR_CODE39_CHARSET_H
#define VELLUM_LINEAR_CODE39_CHARSET_H

#include <stdint.h>

namespace vellum::linear {

// Value i (0..42) is the i-th character.
inline constexpr char kCode39Chars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";

// The bytes of a "%" shift followed by the letters A..Z.
inline constexpr uint8_t kPercentShift[26] = {
    0x1B, 0x1C, 0x1D, 0x1E, 0x1F, ';', '<', '=', '>', '?', '[', '\\', ']',
    '^',  '_',  '{',  '|',  '}',  '~', 0x7F, 0x00, 0x40, 0x60, 0x7F, 0x7F, 0x7F};

// Shift kinds of the Full ASCII pairs.
enum class FullAsciiShift { kDollar, kSlash, kPlus, kPercent };

// The byte of a shift followed by the letter value w (10..35).
inline uint8_t FullAsciiByte(FullAsciiShift shift, int w) {
    switch (shift) {
        case FullAsciiShift::kDollar: return static_cast<uint8_t>(w - 9);
        case FullAsciiShift::kSlash: return static_cast<uint8_t>(w + 23);
        case FullAsciiShift::kPlus: return static_cast<uint8_t>(w + 87);
        case FullAsciiShift::kPercent: break;
    }
    return kPercentShift[w - 10];
}

}  // namespace vellum::linear

#endif
