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

int DecodeLine(const int32_t* widths, int elements, uint8_t* values) {
    const int count = Positions(elements);
    if (count <= 0) return -1;
    ReadWidthCheckedCharacters(widths, count, 10, &kCode39Pattern, kStartStop, values);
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
