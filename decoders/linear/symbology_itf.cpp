// Interleaved 2 of 5: digit pairs, one digit in the bars and one in the
// spaces, with an optional modulo-10 check digit.
#include "decoders/linear/character_match.h"
#include "decoders/linear/symbology.h"

namespace vellum::linear {

namespace {

// Five-bit patterns (first element most significant, wide = 1) of 0..9.
constexpr int kDigitPatterns[10] = {0b00110, 0b10001, 0b01001, 0b11000, 0b00101,
                                    0b10100, 0b01100, 0b00011, 0b10010, 0b01010};

// Reads every second element from offset: 0 takes the five bars, 1 the five spaces. A width of 2
// counts as wide.
int Digit(const int* m, int offset) {
    int bits = 0;
    for (int i = 0; i < 5; ++i) bits = (bits << 1) | (m[offset + 2 * i] == 2 ? 1 : 0);
    for (int d = 0; d < 10; ++d)
        if (kDigitPatterns[d] == bits) return d;
    return -1;
}

// Matches a digit pair together with the guard beside it: four narrow elements before the first
// pair, or wide, narrow, narrow after the last.
int Lookup(const int* modules, int kind) {
    const int* m = modules;
    if (kind == kKindStart) {
        if (m[0] != 1 || m[1] != 1 || m[2] != 1 || m[3] != 1) return kLookupBadStart;
        m += 4;
    } else if (kind == kKindStop) {
        if (m[10] != 2 || m[11] != 1 || m[12] != 1) return kLookupBadStop;
    }
    const int first = Digit(m, 0);
    const int second = Digit(m, 1);
    if (first < 0 || second < 0) return kLookupUnknown;
    // Both digits travel in one int as ASCII codes, the bar digit in the high byte: 3 and 8 give
    // 0x3338.
    return ('0' + first) * 256 + ('0' + second);
}

const PatternDescriptor kItfPattern = {kCodeItf, 17, 2, 10, 14, 4, 4, 3, 4, 10, 10, 2, 2, &Lookup};

// Accepts any matched pair, since Lookup itself checks the guards.
int IsAny(int v) { return v >= 0 ? 1 : 0; }
// Four start elements, ten per pair and three stop elements, so the shortest line has 17 and gives
// two positions.
int ElementsOk(int n) { return n > 7 && (n - 7) % 10 == 0 ? 1 : 0; }
int Positions(int n) { return ElementsOk(n) ? (n - 7) / 5 : -1; }
int ValueCount() { return 10; }

int DecodeLine(const int32_t* widths, int elements, uint8_t* values) {
    if (!ElementsOk(elements)) return -1;
    const int pairs = (elements - 7) / 10;
    int32_t previous = 0;
    for (int i = 0; i < pairs; ++i) {
        // The last pair is matched as kKindStop so that the stop guard is verified with it.
        const int kind = i == pairs - 1 ? kKindStop : kKindChar;
        int32_t w = 0;
        const int v = MatchCharacter(widths + 4 + 10 * i, &w, &kItfPattern, kind, 1);
        bool ok = v >= 0;
        if (ok) {
            // Neighbouring pairs may differ in width by a factor of 1.1 at most: after 140, a
            // width of 160 exceeds 154, and both digits become unreadable.
            if (i > 0 && (w > previous * 1.1 || w < previous / 1.1)) ok = false;
            previous = w;
        }
        values[2 * i] = ok ? static_cast<uint8_t>((v >> 8) - '0') : kUnreadable;
        values[2 * i + 1] = ok ? static_cast<uint8_t>((v & 0xff) - '0') : kUnreadable;
    }
    return 0;
}

int Finish(uint8_t** values, int count) {
    const uint8_t* x = *values;
    for (int i = 0; i < count; ++i)
        if (x[i] > 9) return -1;
    int length = count;
    if (Options().itfCheckDigit) {
        int sum = 0;
        // Weights alternate 3, 1 from the left and include the check digit, which weighs 1 because
        // the count is even. Digits 1 and 7 give 3 + 7 = 10, and the text is "1".
        for (int i = 0; i < count; ++i) sum += (i % 2 == 0) ? 3 * x[i] : x[i];
        if (sum % 10 != 0) return -1;
        length = count - 1;
    }
    // Also catches an empty line, whose length is 0, or -1 with the check digit enabled.
    if (length <= 0) return -1;
    uint8_t text[256];
    if (length > static_cast<int>(sizeof(text))) return -1;
    for (int i = 0; i < length; ++i) text[i] = static_cast<uint8_t>('0' + x[i]);
    return ReplaceWithText(values, text, length);
}

}  // namespace

const SymbologyDescriptor kItfSymbology = {
    kCodeItf,        "Interleaved 2 of 5", &kItfPattern, &IsAny,  &IsAny,      &ElementsOk,
    &MatchCharacter, &DecodeLine,          &Positions,   &Finish, &ValueCount};

}  // namespace vellum::linear
