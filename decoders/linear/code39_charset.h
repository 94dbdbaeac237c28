// What Code 39 and Code 93 share: the character set, the Full ASCII pairs and
// the reading of a scan line's characters.
#ifndef VELLUM_LINEAR_CODE39_CHARSET_H
#define VELLUM_LINEAR_CODE39_CHARSET_H

#include <stdint.h>

#include "decoders/linear/character_match.h"
#include "decoders/linear/symbology.h"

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

// Turns character values into text: a value for which shiftOf(v, &shift) is
// true combines with the following letter value (10..35) into one Full ASCII
// byte; every other value is its character. Returns the bytes written, or -1
// for a shift without a letter after it.
template <class ShiftOf>
int ExpandFullAsciiText(const uint8_t* x, int length, ShiftOf shiftOf, uint8_t* text) {
    int n = 0;
    for (int i = 0; i < length; ++i) {
        const int v = x[i];
        FullAsciiShift shift;
        if (shiftOf(v, &shift)) {
            if (i + 1 >= length || x[i + 1] < 10 || x[i + 1] > 35) return -1;
            text[n++] = FullAsciiByte(shift, x[++i]);
        } else {
            text[n++] = static_cast<uint8_t>(kCode39Chars[v]);
        }
    }
    return n;
}

// Reads `count` characters of `stride` elements each, the first at widths +
// stride (after the start character). A character is unreadable when it does
// not match, is the start/stop value, or is wider or narrower than 1.5 times
// the character before it.
inline void ReadWidthCheckedCharacters(const int32_t* widths, int count, int stride,
                                       const PatternDescriptor* pattern, int startStop,
                                       uint8_t* values) {
    int32_t previous = 0;
    for (int i = 0; i < count; ++i) {
        int32_t w = 0;
        const int v = MatchCharacter(widths + stride + stride * i, &w, pattern, kKindChar, 1);
        uint8_t out = kUnreadable;
        if (v >= 0) {
            const bool breaks = i > 0 && (w > previous * 1.5 || w < previous / 1.5);
            if (v != startStop && !breaks) out = static_cast<uint8_t>(v);
            previous = w;
        }
        values[i] = out;
    }
}

}  // namespace vellum::linear

#endif
