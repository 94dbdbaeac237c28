// EAN-13 (also reported as UPC-A), EAN-8 and UPC-E.
#include <initializer_list>

#include "decoders/linear/character_match.h"
#include "decoders/linear/symbology.h"

namespace vellum::linear {

namespace {

// Four module widths, first element first: odd parity (L and R sets), then
// even parity (G set).
constexpr int kOddKeys[10] = {3211, 2221, 2122, 1411, 1132, 1231, 1114, 1312, 1213, 3112};
constexpr int kEvenKeys[10] = {1123, 1222, 2212, 1141, 2311, 1321, 4111, 2131, 3121, 2113};

int DigitValue(const int* m, bool allowEven) {
    const int key = m[0] * 1000 + m[1] * 100 + m[2] * 10 + m[3];
    for (int d = 0; d < 10; ++d)
        if (kOddKeys[d] == key) return d;
    if (allowEven)
        for (int d = 0; d < 10; ++d)
            if (kEvenKeys[d] == key) return 10 + d;
    return kLookupUnknown;
}

int EanLookup(const int* modules, int kind, int stopGuard, bool allowEven) {
    if (kind == kKindStart) {
        if (modules[0] != 1 || modules[1] != 1 || modules[2] != 1) return kLookupBadStart;
        return DigitValue(modules + 3, allowEven);
    }
    if (kind == kKindStop)
        for (int i = 0; i < stopGuard; ++i)
            if (modules[4 + i] != 1) return kLookupBadStop;
    return DigitValue(modules, allowEven);
}

int Ean13Lookup(const int* modules, int kind) { return EanLookup(modules, kind, 3, true); }
int Ean8Lookup(const int* modules, int kind) { return EanLookup(modules, kind, 3, false); }
int UpcELookup(const int* modules, int kind) { return EanLookup(modules, kind, 6, true); }

const PatternDescriptor kEan13Pattern = {kCodeEan13, 59, 4, 4, 7, 3, 3, 3, 3, 9, 7, 1, 1,
                                         &Ean13Lookup};
const PatternDescriptor kEan8Pattern = {kCodeEan8, 43, 4, 4, 7, 3, 3, 3, 3, 7, 7, 1, 1,
                                        &Ean8Lookup};
const PatternDescriptor kUpcEPattern = {kCodeUpcE, 33, 4, 4, 7, 3, 3, 6, 6, 9, 7, 1, 1,
                                        &UpcELookup};

int AnyValue(int value) { return value >= 0 ? 1 : 0; }
int ValueCount20() { return 20; }

// Width check between neighbouring characters.
bool WidthBreaks(int32_t width, int32_t previous, double tolerance) {
    return width > previous * tolerance || previous > width * tolerance;
}

// Reads `count` characters of four elements from `first`; the width of the
// first is compared with *previous unless *previous is 0.
void ReadDigits(const int32_t* widths, int first, int count, const PatternDescriptor* pattern,
                double tolerance, int32_t* previous, uint8_t* out) {
    for (int i = 0; i < count; ++i) {
        int32_t w = 0;
        const int v = MatchCharacter(widths + first + 4 * i, &w, pattern, kKindChar, 1);
        if (v < 0) {
            out[i] = kUnreadable;
            continue;
        }
        const bool breaks = *previous > 0 && WidthBreaks(w, *previous, tolerance);
        *previous = w;
        out[i] = breaks ? kUnreadable : static_cast<uint8_t>(v);
    }
}

// Elements of the main symbol from its first guard bar to its last one (95
// modules), and the most a line may hold when it runs on into an add-on: the
// gap, the add-on guard (bar, space, bar), five characters of four elements
// and four two-element separators.
constexpr int kEan13Elements = 59;
constexpr int kEan13WithAddOn5 = kEan13Elements + 1 + 3 + 5 * 4 + 4 * 2;

bool Ean13CountOk(int n) { return n >= kEan13Elements && n <= kEan13WithAddOn5; }

// A line that runs on past the main symbol (a 2- or 5-digit add-on, often cut
// off at the image edge, where its stop pattern was seen): only the main
// symbol is read, and only when its 59 elements end where a symbol ends: a
// light gap of at least five modules follows, and the centre and end guard
// elements are all narrow (under two modules). A longer run of bars is thus
// never cut down to 59 elements at some arbitrary place.
bool MainSymbolEndsAt59(const int32_t* widths) {
    int64_t mainWidth = 0;
    for (int i = 0; i < kEan13Elements; ++i) mainWidth += widths[i];
    if (mainWidth <= 0) return false;
    // In units of 1/95 of the main symbol's width: w * 95 compared with k * mainWidth.
    auto atLeast = [mainWidth](int32_t w, int k) { return int64_t{w} * 95 >= k * mainWidth; };
    if (!atLeast(widths[kEan13Elements], 5)) return false;
    for (int i : {27, 28, 29, 30, 31, 56, 57, 58})
        if (atLeast(widths[i], 2)) return false;
    return true;
}

int Ean13ElementsOk(int n) { return Ean13CountOk(n) ? 1 : 0; }
int Ean13Positions(int n) { return Ean13CountOk(n) ? 12 : -1; }
int Ean13DecodeLine(const int32_t* widths, int elements, uint8_t* values) {
    if (!Ean13CountOk(elements)) return -1;
    if (elements != kEan13Elements && !MainSymbolEndsAt59(widths)) {
        for (int i = 0; i < 12; ++i) values[i] = kUnreadable;
        return -1;
    }
    int32_t previous = 0;
    ReadDigits(widths, 3, 6, &kEan13Pattern, 1.5, &previous, values);
    ReadDigits(widths, 32, 6, &kEan8Pattern, 1.5, &previous, values + 6);
    return 0;
}

constexpr const char* kFirstDigitParity[10] = {"111111", "110100", "110010", "110001", "101100",
                                               "100110", "100011", "101010", "101001", "100101"};

int Ean13Finish(uint8_t** values, int count) {
    if (count != 12) return -1;
    const uint8_t* x = *values;
    char parity[7];
    for (int i = 0; i < 6; ++i) parity[i] = x[i] < 10 ? '1' : '0';
    parity[6] = 0;
    int lead = -1;
    for (int d = 0; d < 10; ++d) {
        bool same = true;
        for (int i = 0; i < 6; ++i) same = same && kFirstDigitParity[d][i] == parity[i];
        if (same) lead = d;
    }
    if (lead < 0) return -1;
    int digits[13];
    digits[0] = lead;
    for (int i = 0; i < 12; ++i) {
        if (x[i] >= 20) return -1;
        digits[i + 1] = x[i] >= 10 ? x[i] - 10 : x[i];
    }
    int sum = 0;
    for (int i = 0; i < 13; ++i) sum += (i % 2 == 0) ? digits[i] : 3 * digits[i];
    if (sum % 10 != 0) return -1;
    uint8_t text[13];
    for (int i = 0; i < 13; ++i) text[i] = static_cast<uint8_t>('0' + digits[i]);
    return ReplaceWithText(values, text, 13);
}

int Ean8ElementsOk(int n) { return n == 43 ? 1 : 0; }
int Ean8Positions(int n) { return n == 43 ? 8 : -1; }
int Ean8DecodeLine(const int32_t* widths, int elements, uint8_t* values) {
    if (elements != 43) return -1;
    int32_t previous = 0;
    const int v = MatchCharacter(widths, &previous, &kEan8Pattern, kKindStart, 1);
    if (v < 0) {
        for (int i = 0; i < 8; ++i) values[i] = kUnreadable;
        return kLookupBadStart;
    }
    values[0] = static_cast<uint8_t>(v);
    ReadDigits(widths, 7, 3, &kEan8Pattern, 1.19, &previous, values + 1);
    ReadDigits(widths, 24, 4, &kEan8Pattern, 1.19, &previous, values + 4);
    return 0;
}

int Ean8Finish(uint8_t** values, int count) {
    if (count != 8) return -1;
    const uint8_t* x = *values;
    for (int i = 0; i < 8; ++i)
        if (x[i] >= 10) return -1;
    const int sum = 3 * (x[0] + x[2] + x[4] + x[6]) + x[1] + x[3] + x[5] + x[7];
    if (sum % 10 != 0) return -1;
    uint8_t text[8];
    for (int i = 0; i < 8; ++i) text[i] = static_cast<uint8_t>('0' + x[i]);
    return ReplaceWithText(values, text, 8);
}

int UpcEElementsOk(int n) { return n == 33 ? 1 : 0; }
int UpcEPositions(int n) { return n == 33 ? 6 : -1; }
int UpcEDecodeLine(const int32_t* widths, int elements, uint8_t* values) {
    if (elements != 33) return -1;
    int32_t previous = 0;
    ReadDigits(widths, 3, 6, &kUpcEPattern, 1.5, &previous, values);
    return 0;
}

// Check digits of number system 0, indexed by digit: parity of characters
// 1..6 (1 = odd).
constexpr const char* kUpcEParity[10] = {"000111", "001011", "001101", "001110", "010011",
                                         "011001", "011100", "010101", "010110", "011010"};

// The six characters of a UPC-E symbol of number system 0 or 1: the parity
// pattern of number system 1 is the complement of system 0's.
int UpcEFinishSystem(uint8_t** values, int count, int system) {
    if (count != 6) return -1;
    const uint8_t* x = *values;
    // System 0 patterns begin with an even character, system 1 with an odd.
    if (system == 0 ? (x[0] < 10 || x[0] >= 20) : x[0] >= 10) return -1;
    int D[7];
    char parity[7];
    for (int i = 0; i < 6; ++i) {
        if (x[i] >= 20) return -1;
        D[i + 1] = x[i] >= 10 ? x[i] - 10 : x[i];
        parity[i] = x[i] < 10 ? '1' : '0';
    }
    parity[6] = 0;
    int check = -1;
    for (int d = 0; d < 10; ++d) {
        bool same = true;
        for (int i = 0; i < 6; ++i)
            same = same && (kUpcEParity[d][i] == parity[i]) == (system == 0);
        if (same) check = d;
    }
    if (check < 0) return -1;
    int e[12] = {0};  // e[1..11]: the expanded UPC-A digits
    const int d6 = D[6];
    if (d6 <= 2) {
        const int t[11] = {0, D[1], D[2], d6, 0, 0, 0, 0, D[3], D[4], D[5]};
        for (int i = 0; i < 11; ++i) e[i + 1] = t[i];
    } else if (d6 == 3) {
        if (D[3] < 3) return -1;
        const int t[11] = {0, D[1], D[2], D[3], 0, 0, 0, 0, 0, D[4], D[5]};
        for (int i = 0; i < 11; ++i) e[i + 1] = t[i];
    } else if (d6 == 4) {
        if (D[4] == 0) return -1;
        const int t[11] = {0, D[1], D[2], D[3], D[4], 0, 0, 0, 0, 0, D[5]};
        for (int i = 0; i < 11; ++i) e[i + 1] = t[i];
    } else {
        if (D[5] == 0) return -1;
        const int t[11] = {0, D[1], D[2], D[3], D[4], D[5], 0, 0, 0, 0, d6};
        for (int i = 0; i < 11; ++i) e[i + 1] = t[i];
    }
    e[1] = system;
    int sum = check;
    for (int i = 1; i <= 11; ++i) sum += (i % 2 == 1) ? 3 * e[i] : e[i];
    if (sum % 10 != 0) return -1;
    uint8_t text[8];
    text[0] = static_cast<uint8_t>('0' + system);
    for (int i = 1; i <= 6; ++i) text[i] = static_cast<uint8_t>('0' + D[i]);
    text[7] = static_cast<uint8_t>('0' + check);
    return ReplaceWithText(values, text, 8);
}

int UpcEFinish(uint8_t** values, int count) { return UpcEFinishSystem(values, count, 0); }

}  // namespace

const SymbologyDescriptor kEan13Symbology = {
    kCodeEan13,      "EAN 13",        &kEan13Pattern,   &AnyValue,     &AnyValue,
    &Ean13ElementsOk, &MatchCharacter, &Ean13DecodeLine, &Ean13Positions, &Ean13Finish,
    &ValueCount20};

const SymbologyDescriptor kEan8Symbology = {
    kCodeEan8,      "EAN 8",         &kEan8Pattern,   &AnyValue,     &AnyValue,
    &Ean8ElementsOk, &MatchCharacter, &Ean8DecodeLine, &Ean8Positions, &Ean8Finish,
    &ValueCount20};

int UpcEFinishSystemOne(uint8_t** values, int count) { return UpcEFinishSystem(values, count, 1); }

const SymbologyDescriptor kUpcESymbology = {
    kCodeUpcE,      "UPC E",         &kUpcEPattern,   &AnyValue,     &AnyValue,
    &UpcEElementsOk, &MatchCharacter, &UpcEDecodeLine, &UpcEPositions, &UpcEFinish,
    &ValueCount20};

}  // namespace vellum::linear
