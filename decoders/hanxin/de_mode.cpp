/*
 * Decodes the bits of one segment into text bytes, with one Decode per mode. Most of them skip the
 * indicator, pull fixed-width units through NextUnit until a closing value, and write bytes with
 * Put. A unit that is missing or out of range gives kStatusBadStream, possibly after some bytes
 * were written. Decode moves cursor_ and does not rewind it, so an object serves for a single
 * call.
 */
#include "decoders/hanxin/de_mode.h"

namespace hx {

namespace {

// The region control codes lie above the data values of both regions, which end at 4073 and 3665.
constexpr uint32_t kRegionSwitch = 4094;
constexpr uint32_t kRegionEnd = 4095;
constexpr uint32_t kTextSwitch = 62;
constexpr uint32_t kTextEnd = 63;
constexpr uint32_t kDoubleByteEnd = 32767;
constexpr uint32_t kLastLeadByte = 0xFE;

// There is no bounds check; the caller must provide room for every byte of the segment.
void Put(uint8_t** out, uint32_t byte) {
    **out = static_cast<uint8_t>(byte);
    ++*out;
}

// Sub-mode 1 holds digits, capitals and small letters: 10 gives 65 ('A') and 36 gives 97 ('a').
// Sub-mode 2 fills the gaps between them: 0..27, 32..47, 58..64, 91..96 and 123..127. The caller
// has already handled 62 and 63.
uint32_t TextByte(uint32_t v, int subMode) {
    if (subMode == 1) {
        if (v <= 9) return v + 48;
        if (v <= 35) return v + 55;
        return v + 61;
    }
    if (v <= 27) return v;
    if (v <= 43) return v + 4;
    if (v <= 50) return v + 14;
    if (v <= 56) return v + 40;
    return v + 66;
}

}  // namespace

// Each input byte carries one bit in its lowest position, most significant first: 1, 0, 1 gives 5.
// The caller checks the range.
uint32_t ReadBits(const uint8_t* bits, int pos, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 1) | (bits[pos + i] & 1u);
    return v;
}

bool Region1ValueValid(uint32_t v) { return v < 4074; }
// These limits keep the lead byte at 0xFE or below. They admit values under 39 * 94 = 3666, 126 *
// 190 = 23940 and 126 * 12600 = 1587600.
bool Region2ValueValid(uint32_t v) { return v / 94 + 0xD8 <= kLastLeadByte; }
bool DoubleByteValueValid(uint32_t v) { return v / 190 + 0x81 <= kLastLeadByte; }
bool FourByteValueValid(uint32_t v) { return v / 12600 + 0x81 <= kLastLeadByte; }

int32_t DeMode::NextUnit(int bitsWide) {
    if (cursor_ + bitsWide > end_) return -1;
    const uint32_t v = ReadBits(bits_, cursor_, bitsWide);
    cursor_ += bitsWide;
    return static_cast<int32_t>(v);
}

int NumberDeMode::Decode(uint8_t** out) {
    cursor_ += kHeaderBits;
    // The groups up to the closing value; the one before it is the last data group.
    int32_t held = -1;
    for (;;) {
        const int32_t g = NextUnit(unitBits_);
        if (g < 0) return kStatusBadStream;
        if (g >= 1021) {
            if (held < 0) return kStatusBadStream;
            const int digits = g - 1020;
            // Only the closing value tells how many digits the held group has, which is why
            // writing lags one group behind. A held 7 closed by 1023 becomes "007", while a held
            // 45 closed by 1021 does not fit one digit and is refused.
            const int32_t limit = digits == 1 ? 10 : digits == 2 ? 100 : 1000;
            if (held >= limit) return kStatusBadStream;
            int32_t div = limit / 10;
            for (int d = 0; d < digits; ++d, div /= 10) Put(out, static_cast<uint32_t>('0' + (held / div) % 10));
            return 0;
        }
        if (held >= 0) {
            if (held >= 1000) return kStatusBadStream;
            Put(out, static_cast<uint32_t>('0' + held / 100));
            Put(out, static_cast<uint32_t>('0' + (held / 10) % 10));
            Put(out, static_cast<uint32_t>('0' + held % 10));
        }
        held = g;
    }
}

int TextDeMode::Decode(uint8_t** out) {
    cursor_ += kHeaderBits;
    int subMode = 1;
    for (;;) {
        const int32_t v = NextUnit(unitBits_);
        if (v < 0) return kStatusBadStream;
        if (static_cast<uint32_t>(v) == kTextEnd) return 0;
        if (static_cast<uint32_t>(v) == kTextSwitch) {
            // Toggles between 1 and 2; each segment starts again in 1.
            subMode = 3 - subMode;
            continue;
        }
        Put(out, TextByte(static_cast<uint32_t>(v), subMode));
    }
}

int BinaryDeMode::Decode(uint8_t** out) {
    cursor_ += kHeaderBits + 13;
    // The count comes from the segment's end instead of the 13-bit field: three bytes make 4 + 13
    // + 24 = 41 bits, and (41 - 17) / 8 = 3.
    const int count = (end_ - cursor_) / 8;
    for (int i = 0; i < count; ++i) {
        const int32_t v = NextUnit(8);
        if (v < 0) return kStatusBadStream;
        Put(out, static_cast<uint32_t>(v));
    }
    return 0;
}

int GB18030TEXTDeMode::Decode(uint8_t** out) {
    if (cursor_ + kHeaderBits > end_) return kStatusBadStream;
    // The indicator is read here, not skipped, because one class serves both regions and it
    // selects the first.
    int region = ReadBits(bits_, cursor_, kHeaderBits) == kModeRegion1 ? 1 : 2;
    cursor_ += kHeaderBits;
    for (;;) {
        const int32_t s = NextUnit(unitBits_);
        if (s < 0) return kStatusBadStream;
        const uint32_t v = static_cast<uint32_t>(s);
        if (v == kRegionEnd) return 0;
        if (v == kRegionSwitch) {
            region = 3 - region;
            continue;
        }
        if (region == 1) {
            if (!Region1ValueValid(v)) return kStatusBadStream;
            // Region 1 has three parts: 40 rows of 94 from lead byte 0xB0, 3 rows from 0xA1, and
            // 32 values in row 0xA8. So 0 gives B0 A1, 3760 gives A1 A1 and 4042 gives A8 A1.
            if (v < 3760) {
                Put(out, v / 94 + 0xB0);
                Put(out, v % 94 + 0xA1);
            } else if (v < 4042) {
                const uint32_t w = v - 3760;
                Put(out, w / 94 + 0xA1);
                Put(out, w % 94 + 0xA1);
            } else {
                Put(out, 0xA8);
                Put(out, v - 3881);
            }
        } else {
            if (!Region2ValueValid(v)) return kStatusBadStream;
            Put(out, v / 94 + 0xD8);
            Put(out, v % 94 + 0xA1);
        }
    }
}

int GB18030Byte2DeMode::Decode(uint8_t** out) {
    cursor_ += kHeaderBits;
    for (;;) {
        const int32_t s = NextUnit(unitBits_);
        if (s < 0) return kStatusBadStream;
        const uint32_t v = static_cast<uint32_t>(s);
        if (v == kDoubleByteEnd) return 0;
        if (!DoubleByteValueValid(v)) return kStatusBadStream;
        Put(out, v / 190 + 0x81);
        const uint32_t t = v % 190;
        // The second byte skips 0x7F: 62 gives 0x7E and 63 gives 0x80. A value of 253 therefore
        // becomes 82 80.
        Put(out, t <= 62 ? t + 0x40 : t + 0x41);
    }
}

int GB18030Byte4DeMode::Decode(uint8_t** out) {
    cursor_ += kHeaderBits;
    const int32_t s = NextUnit(unitBits_);
    if (s < 0) return kStatusBadStream;
    const uint32_t v = static_cast<uint32_t>(s);
    if (!FourByteValueValid(v)) return kStatusBadStream;
    // Mixed-radix digits of sizes 126, 10, 126 and 10: 13871 = 12600 + 1260 + 10 + 1 gives 82 31
    // 82 31.
    Put(out, v / 12600 + 0x81);
    Put(out, (v % 12600) / 1260 + 0x30);
    Put(out, (v % 1260) / 10 + 0x81);
    Put(out, v % 10 + 0x30);
    return 0;
}

}  // namespace hx
