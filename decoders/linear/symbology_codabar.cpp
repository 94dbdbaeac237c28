// Codabar: two-width characters with start and stop characters A..D, which
// are not part of the text, read by a matcher of its own.
//
// Line values: "0".."9" are 0..9 and ":" is 10 (character code minus 48);
// "-", "$", "/", "." and "+" take the free values 11..15, so that every data
// character has a vote row within the 20 values of the symbology.
#include <utility>

#include "decoders/linear/codabar_match.h"
#include "decoders/linear/symbology.h"

namespace vellum::linear {

namespace {

struct CodabarChar {
    int key;     // module widths, first element first
    int symbol;  // character code; 97..100 for the start/stop characters
};

// Characters 0..9, - and $ have one wide bar and one wide space, the colon, slash, point and plus
// have three wide bars and no wide space, and a..d have one wide bar and two wide spaces.
// MatchCodabarCharacter accepts only these three mixes.
constexpr CodabarChar kCodabarChars[20] = {
    {1111122, '0'}, {1111221, '1'}, {1112112, '2'}, {2211111, '3'}, {1121121, '4'},
    {2111121, '5'}, {1211112, '6'}, {1211211, '7'}, {1221111, '8'}, {2112111, '9'},
    {1112211, '-'}, {1122111, '$'}, {2111212, ':'}, {2121112, '/'}, {2121211, '.'},
    {1121212, '+'}, {1122121, 'a'}, {1212112, 'b'}, {1112122, 'c'}, {1112221, 'd'}};

// The text characters of the line values 0..15.
constexpr char kValueChars[] = "0123456789:-$/.+";

int IsStartStopSymbol(int v) { return v >= 'a' && v <= 'd' ? 1 : 0; }

// Packs the seven widths into a decimal key, so 1,1,1,1,1,2,2 becomes 1111122 and finds '0'. A
// start or stop read that hits a data character fails with kLookupBadStart in both cases.
int Lookup(const int* m, int kind) {
    int key = 0;
    for (int i = 0; i < 7; ++i) key = key * 10 + m[i];
    for (const CodabarChar& c : kCodabarChars) {
        if (c.key != key) continue;
        if ((kind == kKindStart || kind == kKindStop) && !IsStartStopSymbol(c.symbol))
            return kLookupBadStart;
        return c.symbol;
    }
    return kLookupUnknown;
}

// The smallest symbol has 23 elements: three characters of 7 and the two gaps between them. The
// quiet-zone ratio is 10/1 at the start and 10/2 at the stop.
const PatternDescriptor kCodabarPattern = {kCodeCodabar, 23, 2, 7, 10, 0, 0, 0, 0, 10, 10, 1, 2,
                                           &Lookup};

// n characters take 8n - 1 elements, since the last has no gap after it. At least one must stand
// between start and stop: 23 gives one position, 31 gives two.
int ElementsOk(int n) { return (n + 1) % 8 == 0 && (n + 1) / 8 > 2 ? 1 : 0; }
int Positions(int n) { return ElementsOk(n) ? (n + 1) / 8 - 2 : -1; }
int ValueCount() { return 20; }

int LineValue(int symbol) {
    for (int v = 0; kValueChars[v] != 0; ++v)
        if (kValueChars[v] == symbol) return v;
    return -1;
}

// Writes one value per data position; the stop character is not decoded here. If the start fails,
// every position is marked unreadable.
int DecodeLine(const int32_t* widths, int elements, uint8_t* values) {
    const int count = Positions(elements);
    if (count <= 0) return -1;
    int32_t previous = 0;
    const int start = MatchCodabarCharacter(widths, &previous, &kCodabarPattern, kKindStart, 1);
    if (!IsStartStopSymbol(start)) {
        for (int i = 0; i < count; ++i) values[i] = kUnreadable;
        return -1;
    }
    for (int i = 0; i < count; ++i) {
        int32_t w = 0;
        const int v =
            MatchCodabarCharacter(widths + 8 * (i + 1), &w, &kCodabarPattern, kKindChar, 1);
        uint8_t out = kUnreadable;
        if (v >= 0) {
            // A character must be within a factor of 1.5 of the last matched one: after a width of
            // 100, 160 is rejected. The new width still becomes the reference, while a failed
            // match leaves the old one.
            const bool breaks = w > previous * 1.5 || w < previous / 1.5;
            const int value = LineValue(v);
            if (!IsStartStopSymbol(v) && !breaks && value >= 0) out = static_cast<uint8_t>(value);
            previous = w;
        }
        values[i] = out;
    }
    return 0;
}

int Finish(uint8_t** values, int count) {
    const uint8_t* x = *values;
    if (count <= 0) return -1;
    uint8_t text[256];
    if (count > static_cast<int>(sizeof(text))) return -1;
    for (int i = 0; i < count; ++i) {
        // The limit is 16, leaving out the terminating NUL, so kUnreadable fails here too and the
        // value buffer stays as it was.
        if (x[i] >= sizeof(kValueChars) - 1) return -1;
        text[i] = static_cast<uint8_t>(kValueChars[x[i]]);
    }
    return ReplaceWithText(values, text, count);
}

int IsStartValue(int v) { return IsStartStopSymbol(v); }

}  // namespace

// Classifies wide and narrow by ranking bars and spaces separately, without a module size.
// outWidth is written only on success.
int MatchCodabarCharacter(const int32_t* widths, int32_t* outWidth,
                          const PatternDescriptor* pattern, int kind, int direction) {
    if (widths == nullptr || pattern == nullptr) return -1;
    int w[7];
    int sum = 0;
    for (int i = 0; i < 7; ++i) {
        w[i] = direction == 1 ? widths[i] : widths[6 - i];
        sum += w[i];
    }
    // Bars (elements 0, 2, 4, 6) and spaces (1, 3, 5), widest first; a stable
    // sort keeps the earlier element first among equals.
    int bars[4] = {0, 2, 4, 6};
    int spaces[3] = {1, 3, 5};
    for (int i = 1; i < 4; ++i)
        for (int j = i; j > 0 && w[bars[j]] > w[bars[j - 1]]; --j) std::swap(bars[j], bars[j - 1]);
    for (int i = 1; i < 3; ++i)
        for (int j = i; j > 0 && w[spaces[j]] > w[spaces[j - 1]]; --j)
            std::swap(spaces[j], spaces[j - 1]);
    const int B0 = w[bars[0]], B1 = w[bars[1]], B2 = w[bars[2]], B3 = w[bars[3]];
    const int S0 = w[spaces[0]], S1 = w[spaces[1]], S2 = w[spaces[2]];
    const int g01 = B0 - B1, g23 = B2 - B3;

    int modules[7] = {1, 1, 1, 1, 1, 1, 1};
    int wideBars;
    // The larger gap in the ranking separates wide from narrow. Bars 20, 10, 10, 9 give gaps 10
    // and 1, so one is wide; 21, 20, 19, 10 give 1 and 9, so three are. Equal gaps are ambiguous
    // and fail. Bars of the same class must also lie within a factor of two.
    if (g23 < g01) {
        wideBars = 1;
        if (2 * B2 < B1 || 2 * B3 < B1) return -1;
    } else if (g23 > g01) {
        wideBars = 3;
        if (2 * B1 < B0 || 2 * B2 < B0) return -1;
    } else {
        return -1;
    }
    int wideSpaces = 0;
    if (wideBars == 3) {
        if (2 * S1 < S0) return -1;
    } else if (S0 - S1 > S1 - S2) {
        wideSpaces = 1;
        if (2 * S2 < S1) return -1;
    } else if (S1 - S2 > S0 - S1) {
        wideSpaces = 2;
        if (2 * S1 < S0) return -1;
    } else {
        return -1;
    }
    // Start and stop reads are held to more: the narrowest bar and narrowest space must be within
    // a factor of four of each other.
    if (kind == kKindStart || kind == kKindStop) {
        if (B3 * 4 < S2 || S2 * 4 < B3) return -1;
        if (wideBars == 1 && B1 <= 1) return -1;
    }
    for (int i = 0; i < wideBars; ++i) modules[bars[i]] = 2;
    for (int i = 0; i < wideSpaces; ++i) modules[spaces[i]] = 2;
    // Only one wide bar with two wide spaces can still be unknown here, as just four of those
    // twelve patterns are in the table.
    const int value = pattern->lookup(modules, kind);
    if (value < 0) return value;
    if (outWidth != nullptr) *outWidth = sum;
    return value;
}

const SymbologyDescriptor kCodabarSymbology = {
    kCodeCodabar,           "Codabar",   &kCodabarPattern, &IsStartValue, &IsStartValue,
    &ElementsOk, &MatchCodabarCharacter, &DecodeLine, &Positions, &Finish, &ValueCount};

}  // namespace vellum::linear
