// Code 93 with its two check characters and its Full ASCII shift characters.
#include "decoders/linear/character_match.h"
#include "decoders/linear/code39_charset.h"
#include "decoders/linear/symbology.h"

namespace vellum::linear {

namespace {

// Module widths of the values 0..47: the 43 characters, the shifts ($), (%),
// (/), (+) and the start/stop character.
constexpr int kCode93Keys[48] = {
    131112, 111213, 111312, 111411, 121113, 121212, 121311, 111114, 131211, 141111, 211113, 211212,
    211311, 221112, 221211, 231111, 112113, 112212, 112311, 122112, 132111, 111123, 111222, 111321,
    121122, 131121, 212112, 212211, 211122, 211221, 221121, 222111, 112122, 112221, 122121, 123111,
    121131, 311112, 311211, 321111, 112131, 113121, 211131, 121221, 312111, 311121, 122211, 111141};

constexpr int kStartStop = 47;

// Finds the value whose six module widths form the decimal key. For the stop character, the
// seventh element, the closing bar, must also be one module wide.
int Lookup(const int* m, int kind) {
    if (kind == kKindStop && m[6] != 1) return kLookupBadStop;
    const int key = m[0] * 100000 + m[1] * 10000 + m[2] * 1000 + m[3] * 100 + m[4] * 10 + m[5];
    for (int v = 0; v < 48; ++v)
        if (kCode93Keys[v] == key) return v;
    return kLookupUnknown;
}

const PatternDescriptor kCode93Pattern = {kCodeCode93, 31, 4, 6, 9, 0, 0, 1, 1, 0, 0, 1, 1,
                                          &Lookup};

int IsStartStop(int v) { return v == kStartStop ? 1 : 0; }
// At least five characters of six elements (start, one data, two checks, stop) and the closing
// bar: 31.
int ElementsOk(int n) { return n >= 31 && (n - 1) % 6 == 0 ? 1 : 0; }
// Neither start nor stop gets a position, so 31 elements give 3 values.
int Positions(int n) { return ElementsOk(n) ? (n - 1) / 6 - 2 : -1; }
int ValueCount() { return 48; }

int DecodeLine(const int32_t* widths, int elements, uint8_t* values) {
    const int count = Positions(elements);
    if (count <= 0) return -1;
    ReadWidthCheckedCharacters(widths, count, 6, &kCode93Pattern, kStartStop, values);
    // Reports only that the element count was valid; Finish decides whether the values form a
    // symbol.
    return 0;
}

// Weighted sum of values[0..count-1], weights 1..maxWeight from the right.
int WeightedSum(const uint8_t* x, int count, int maxWeight) {
    int sum = 0;
    int weight = 1;
    // Runs from the right so the last value weighs 1: values 1, 2, 3 give 3*1 + 2*2 + 1*3 = 10.
    // After maxWeight the weights start again at 1.
    for (int i = count - 1; i >= 0; --i) {
        sum += weight * x[i];
        weight = weight == maxWeight ? 1 : weight + 1;
    }
    return sum % 47;
}

int Finish(uint8_t** values, int count) {
    const uint8_t* x = *values;
    if (count < 3) return -1;
    // Refuses the start/stop value 47 as well as anything above it, so the shift mapping below
    // sees 46 at most.
    for (int i = 0; i < count; ++i)
        if (x[i] >= 47) return -1;
    const int data = count - 2;
    if (WeightedSum(x, data, 20) != x[count - 2]) return -1;
    // The second check also covers the first, with weights up to 15 instead of 20. A single data
    // value 10 needs checks 10 and 2*10 + 10 = 30.
    if (WeightedSum(x, data + 1, 15) != x[count - 1]) return -1;
    uint8_t text[256];
    if (data > static_cast<int>(sizeof(text))) return -1;
    const int n = ExpandFullAsciiText(x, data, [](int v, FullAsciiShift* shift) {
        // Values 43 to 46 are the shifts, in the order $, %, /, +, which differs from the order in
        // Code 39.
        if (v < 43) return false;
        *shift = v == 43   ? FullAsciiShift::kDollar
                 : v == 44 ? FullAsciiShift::kPercent
                 : v == 45 ? FullAsciiShift::kSlash
                           : FullAsciiShift::kPlus;
        return true;
    }, text);
    if (n <= 0) return -1;
    return ReplaceWithText(values, text, n);
}

}  // namespace

const SymbologyDescriptor kCode93Symbology = {
    kCodeCode93,     "Code 93",   &kCode93Pattern, &IsStartStop, &IsStartStop, &ElementsOk,
    &MatchCharacter, &DecodeLine, &Positions,      &Finish,      &ValueCount};

}  // namespace vellum::linear
