// Code 128 with code sets A, B and C, Shift, FNC1 (GS1-128) and FNC4, and
// the AIM symbology identifiers "]C0", "]C1", "]C2".
#include <cstdlib>

#include "decoders/linear/character_match.h"
#include "decoders/linear/symbology.h"

namespace vellum::linear {

namespace {

// Module widths of the 107 characters, first element first.
constexpr int kCode128Keys[107] = {
    212222, 222122, 222221, 121223, 121322, 131222, 122213, 122312, 132212, 221213, 221312,
    231212, 112232, 122132, 122231, 113222, 123122, 123221, 223211, 221132, 221231, 213212,
    223112, 312131, 311222, 321122, 321221, 312212, 322112, 322211, 212123, 212321, 232121,
    111323, 131123, 131321, 112313, 132113, 132311, 211313, 231113, 231311, 112133, 112331,
    132131, 113123, 113321, 133121, 313121, 211331, 231131, 213113, 213311, 213131, 311123,
    311321, 331121, 312113, 312311, 332111, 314111, 221411, 431111, 111224, 111422, 121124,
    121421, 141122, 141221, 112214, 112412, 122114, 122411, 142112, 142211, 241211, 221114,
    413111, 241112, 134111, 111242, 121142, 121241, 114212, 124112, 124211, 411212, 421112,
    421211, 212141, 214121, 412121, 111143, 111341, 131141, 114113, 114311, 411113, 411311,
    113141, 114131, 311141, 411131, 211412, 211214, 211232, 233111};

// Values 103 to 106 index kCode128Keys like the others, but the modulo-103 check character can
// never equal one of them.
constexpr int kStartA = 103;
constexpr int kStartB = 104;
constexpr int kStartC = 105;
constexpr int kStop = 106;
// Means Shift in sets A and B only; in set C the value 98 is the digit pair "98".
constexpr int kShift = 98;
constexpr int kFnc1 = 102;

// Packs six module widths into a decimal key and returns its table index as the value: 2,1,2,2,2,2
// gives 212222, value 0. Elements 0, 2 and 4 are the bars; a character spans 11 modules and its
// bars an even number of them. The stop character has a seventh element, which must be two modules
// wide.
int Code128Lookup(const int* m, int kind) {
    if (kind == kKindStop && m[6] != 2) return kLookupUnknown;
    if (m[0] + m[1] + m[2] + m[3] + m[4] + m[5] != 11) return -1;
    if ((m[0] + m[2] + m[4]) % 2 != 0) return -1;
    const int key = m[0] * 100000 + m[1] * 10000 + m[2] * 1000 + m[3] * 100 + m[4] * 10 + m[5];
    for (int v = 0; v < 107; ++v)
        if (kCode128Keys[v] == key) return v;
    return kLookupUnknown;
}

const PatternDescriptor kCode128Pattern = {kCodeCode128, 25, 4, 6, 11, 0, 0, 1, 2, 10, 10, 2, 2,
                                           &Code128Lookup};

int IsStart(int v) { return v == kStartA || v == kStartB || v == kStartC ? 1 : 0; }
int IsStop(int v) { return v == kStop ? 1 : 0; }
// The shortest line is start, one data character, check and stop: 4 * 6 elements plus the final
// bar of the stop, 25.
int ElementsOk(int n) { return n >= 25 && (n - 1) % 6 == 0 ? 1 : 0; }
// The stop character gets no position, so 25 elements give 3 values: start, data and check.
int Positions(int n) { return ElementsOk(n) ? (n - 1) / 6 - 1 : -1; }
int ValueCount() { return 107; }

int DecodeLine(const int32_t* widths, int elements, uint8_t* values) {
    const int count = Positions(elements);
    if (count <= 0) return -1;
    int32_t previous = 0;
    for (int i = 0; i < count; ++i) {
        int32_t w = 0;
        const int v = MatchCharacter(widths + 6 * i, &w, &kCode128Pattern, kKindChar, 1);
        uint8_t out = kUnreadable;
        if (v >= 0) {
            if (i == 0) {
                // Position 0 accepts only a start character, and later positions refuse start and
                // stop characters.
                if (IsStart(v)) out = static_cast<uint8_t>(v);
            } else if (!IsStart(v) && !IsStop(v) && !(w > previous * 1.5) &&
                       !(w < previous / 1.5)) {
                out = static_cast<uint8_t>(v);
            }
            // Updated for every matched character, even one just refused, so a lasting change of
            // width costs one position and not the rest of the line.
            previous = w;
        }
        values[i] = out;
    }
    return 0;
}

enum CodeSet { kSetA, kSetB, kSetC };

// Turns the values (start character first, check character excluded) into
// text; returns its length or -1.
int Convert(const uint8_t* x, int count, uint8_t* out) {
    int n = 0;
    out[n++] = ']';
    out[n++] = 'C';
    out[n++] = '0';
    if (count < 2) return n;
    // The start character selects the first code set; anything other than start A or B selects C.
    CodeSet set = x[0] == kStartA ? kSetA : x[0] == kStartB ? kSetB : kSetC;
    int fnc4 = 0;  // 0 normal, 1 next byte +128, 2 latched, 3 latched but next normal
    bool shifted = false;
    CodeSet beforeShift = set;
    // Writes one character of set A or B and applies the FNC4 state. Digits of set C bypass it, so
    // a pending FNC4 waits for the next A or B character.
    auto putByte = [&](int byte) {
        if (fnc4 == 1) {
            byte += 128;
            fnc4 = 0;
        } else if (fnc4 == 2) {
            byte += 128;
        } else if (fnc4 == 3) {
            fnc4 = 2;
        }
        out[n++] = static_cast<uint8_t>(byte & 0xff);
    };
    for (int i = 1; i < count; ++i) {
        const int v = x[i];
        const bool wasShifted = shifted;
        if (shifted) {
            // Only a character value below 96 may follow Shift; function and set-change codes
            // there fail the symbol.
            if (set == kSetC || v >= 96) return -530;
        }
        // Tested before the code sets because 102 means FNC1 in all three. In the first data
        // position it turns the identifier into "]C1", in the second into "]C2" unless it is "]C1"
        // already. Further on it becomes the separator 0x1d.
        if (v == kFnc1) {
            if (i == 1) {
                out[2] = '1';
            } else if (i == 2) {
                if (out[2] == '0') out[2] = '2';
            } else {
                out[n++] = 0x1d;
            }
        } else if (set == kSetC) {
            if (v < 100) {
                out[n++] = static_cast<uint8_t>('0' + v / 10);
                out[n++] = static_cast<uint8_t>('0' + v % 10);
            } else if (v == 100) {
                set = kSetB;
            } else if (v == 101) {
                set = kSetA;
            } else {
                return -1;
            }
        } else if (v < 96) {
            // Set A maps 0..63 to ASCII 32..95 and 64..95 to the control codes 0..31; set B maps
            // 0..95 to ASCII 32..127.
            if (set == kSetA) putByte(v < 64 ? v + 32 : v - 64);
            else putByte(v + 32);
        } else if (v == 96 || v == 97) {
            // FNC3, FNC2: nothing in the text
        } else if (v == kShift) {
            beforeShift = set;
            // Shift swaps A and B for one character. In set B, 98 followed by 65 is read in set A
            // and gives byte 1, then B returns.
            set = set == kSetA ? kSetB : kSetA;
            shifted = true;
            continue;
        } else if (v == 99) {
            set = kSetC;
        } else if ((v == 100 && set == kSetB) || (v == 101 && set == kSetA)) {
            // Each FNC4 advances the state. From 0, one raises the next byte by 128 and two in a
            // row latch; from the latch, one exempts the next byte and two in a row return to 0.
            fnc4 = (fnc4 + 1) % 4;
        } else if (v == 100) {
            set = kSetB;
        } else if (v == 101) {
            set = kSetA;
        } else {
            return -1;  // a start or stop character inside the data
        }
        // Uses the flag as it stood before this value, so the set is restored after the shifted
        // character and not after Shift itself.
        if (wasShifted) {
            set = beforeShift;
            shifted = false;
        }
    }
    return n;
}

int Finish(uint8_t** values, int count) {
    if (count < 2) return -1;
    const uint8_t* x = *values;
    for (int i = 0; i < count; ++i)
        if (x[i] >= 107) return -1;
    int sum = x[0];
    // The start character and the first data character both weigh 1, then weights rise by
    // position. Start B (104) and value 33 give 137, and 137 % 103 = 34 must be the check
    // character.
    for (int i = 1; i <= count - 2; ++i) sum += i * x[i];
    if (sum % 103 != x[count - 1]) return -1;
    // A value adds at most two bytes, a digit pair of set C; the extra 60 bytes cover the
    // three-byte identifier.
    auto* text = static_cast<uint8_t*>(std::malloc(2 * static_cast<size_t>(count) + 60));
    if (text == nullptr) return -1;
    // Passing count - 1 keeps the check character out of the text.
    const int n = Convert(x, count - 1, text);
    int result = -1;
    if (n > 0) result = ReplaceWithText(values, text, n);
    std::free(text);
    return result;
}

}  // namespace

const SymbologyDescriptor kCode128Symbology = {
    kCodeCode128, "Code 128", &kCode128Pattern, &IsStart,  &IsStop,   &ElementsOk,
    &MatchCharacter, &DecodeLine, &Positions, &Finish, &ValueCount};

}  // namespace vellum::linear
