// Code 39 with its optional modulo-43 check character and Full ASCII reading.
#include "decoders/linear/character_match.h"
#include "decoders/linear/code39_charset.h"
#include "decoders/linear/symbology.h"

namespace vellum::linear {

namespace {

// Nine-bit patterns (element 0 the most significant bit, wide = 1) of the
// values 0..43, 43 being the start/stop character.
constexpr int kCode39Patterns[44] = {
    0b000110100, 0b100100001, 0b001100001, 0b101100000, 0b000110001, 0b100110000, 0b001110000,
    0b000100101, 0b100100100, 0b001100100, 0b100001001, 0b001001001, 0b101001000, 0b000011001,
    0b100011000, 0b001011000, 0b000001101, 0b100001100, 0b001001100, 0b000011100, 0b100000011,
    0b001000011, 0b101000010, 0b000010011, 0b100010010, 0b001010010, 0b000000111, 0b100000110,
    0b001000110, 0b000010110, 0b110000001, 0b011000001, 0b111000000, 0b010010001, 0b110010000,
    0b011010000, 0b010000101, 0b110000100, 0b011000100, 0b010101000, 0b010100010, 0b010001010,
    0b000101010, 0b010010100};

constexpr int kStartStop = 43;

int Lookup(const int* m, int) {
    int bits = 0;
    for (int i = 0; i < 9; ++i) bits = (bits << 1) | (m[i] == 2 ? 1 : 0);
    for (int v = 0; v < 44; ++v)
        if (kCode39Patterns[v] == bits) return v;
    return kLookupUnknown;
}

const PatternDescriptor kCode39Pattern = {kCodeCode39, 29, 2, 9, 12, 0, 0, 0, 0, 10, 10, 1, 1,
                                          &Lookup};

int IsStartStop(int v) { return v == kStartStop ? 1 : 0; }
int ElementsOk(int n) { return (n + 1) % 10 == 0 && (n + 1) / 10 >= 3 ? 1 : 0; }
int Positions(int n) { return ElementsOk(n) ? (n + 1) / 10 - 2 : -1; }
int ValueCount() { return 43; }

// Whether the nine widths of a character read as value v hold its own two
// widths apart: every wide element wider than every narrow one, and the wide
// ones at least 1.5 times the narrow ones on average. A misread bar that
// still forms a valid pattern rarely passes. *narrow receives the mean narrow
// width (x 6).
bool WidthsConsistent(const int32_t* w, int v, int32_t* narrowSum) {
    const int bits = kCode39Patterns[v];
    int32_t maxNarrow = 0, minWide = 0x7fffffff, sumNarrow = 0, sumWide = 0;
    for (int i = 0; i < 9; ++i) {
        if ((bits >> (8 - i)) & 1) {
            minWide = w[i] < minWide ? w[i] : minWide;
            sumWide += w[i];
        } else {
            maxNarrow = w[i] > maxNarrow ? w[i] : maxNarrow;
            sumNarrow += w[i];
        }
    }
    *narrowSum = sumNarrow;
    // Three wide and six narrow elements: mean wide >= 1.5 mean narrow.
    return minWide > maxNarrow && 2 * 6 * sumWide >= 3 * 3 * sumNarrow;
}

// One character at w: its value when it matches with consistent widths, else -1.
int ReadCharacter(const int32_t* w, int32_t* width, int32_t* narrowSum) {
    const int v = MatchCharacter(w, width, &kCode39Pattern, kKindChar, 1);
    if (v < 0 || !WidthsConsistent(w, v, narrowSum)) return -1;
    return v;
}

// The gap after a character: a light element of at most 5.3 narrow widths.
bool GapOk(int32_t gap, int32_t narrowSum) { return gap * 60 <= 53 * narrowSum; }

int DecodeLine(const int32_t* widths, int elements, uint8_t* values) {
    const int count = Positions(elements);
    if (count <= 0) return -1;
    for (int i = 0; i < count; ++i) values[i] = kUnreadable;
    // The start and stop characters frame the line: without both, read with
    // consistent widths, no position of the line counts.
    int32_t w = 0, narrow = 0;
    if (ReadCharacter(widths, &w, &narrow) != kStartStop || !GapOk(widths[9], narrow)) return -1;
    int32_t previous = w;
    const int32_t* stop = widths + 10 * (count + 1);
    if (ReadCharacter(stop, &w, &narrow) != kStartStop) return -1;
    for (int i = 0; i < count; ++i) {
        const int32_t* c = widths + 10 + 10 * i;
        const int v = ReadCharacter(c, &w, &narrow);
        if (v < 0) continue;
        const bool breaks = w > previous * 1.5 || w < previous / 1.5;
        if (v != kStartStop && !breaks && GapOk(c[9], narrow)) values[i] = static_cast<uint8_t>(v);
        previous = w;
    }
    return 0;
}

int Finish(uint8_t** values, int count) {
    const uint8_t* x = *values;
    for (int i = 0; i < count; ++i)
        if (x[i] >= 43) return -1;
    int length = count;
    if (Options().code39CheckDigit) {
        if (count < 2) return -1;
        int sum = 0;
        for (int i = 0; i < count - 1; ++i) sum += x[i];
        if (sum % 43 != x[count - 1]) return -1;
        length = count - 1;
    }
    uint8_t text[256];
    if (length > static_cast<int>(sizeof(text))) return -1;
    const bool fullAscii = Options().code39FullAscii != 0;
    const int n = ExpandFullAsciiText(x, length, [fullAscii](int v, FullAsciiShift* shift) {
        if (!fullAscii || v < 39 || v > 42) return false;
        *shift = v == 39   ? FullAsciiShift::kDollar
                 : v == 40 ? FullAsciiShift::kSlash
                 : v == 41 ? FullAsciiShift::kPlus
                           : FullAsciiShift::kPercent;
        return true;
    }, text);
    if (n <= 0) return -1;
    return ReplaceWithText(values, text, n);
}

}  // namespace

const SymbologyDescriptor kCode39Symbology = {
    kCodeCode39,     "Code 39",   &kCode39Pattern, &IsStartStop, &IsStartStop, &ElementsOk,
    &MatchCharacter, &DecodeLine, &Positions,      &Finish,      &ValueCount};

}  // namespace vellum::linear
