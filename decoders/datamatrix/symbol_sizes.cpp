/*
 * Holds the fixed table of symbol sizes and the lookups into it, by position or by exact
 * dimensions. The lookups hand out references and pointers into the constant table itself, so
 * these stay valid for the whole run and nothing has to be freed.
 */
#include "decoders/datamatrix/symbol_sizes.h"

#include <cstddef>

namespace dm {

namespace {

// Each entry must agree with itself: rows = (regionRows + 2) * regionsVertical, likewise for
// columns, and data plus error-correction codewords equal the mapping modules / 8, rounded down.
// For 32 x 32, (14 + 2) * 2 = 32 and 28 * 28 / 8 = 98 = 62 + 36. eccCodewords must also divide
// evenly by blocks, or eccPerBlock() would lose the remainder.
constexpr SymbolSize kSizes[] = {
    // square
    {10, 10, 8, 8, 1, 1, 3, 5, 1, false},
    {12, 12, 10, 10, 1, 1, 5, 7, 1, false},
    {14, 14, 12, 12, 1, 1, 8, 10, 1, false},
    {16, 16, 14, 14, 1, 1, 12, 12, 1, false},
    {18, 18, 16, 16, 1, 1, 18, 14, 1, false},
    {20, 20, 18, 18, 1, 1, 22, 18, 1, false},
    {22, 22, 20, 20, 1, 1, 30, 20, 1, false},
    {24, 24, 22, 22, 1, 1, 36, 24, 1, false},
    {26, 26, 24, 24, 1, 1, 44, 28, 1, false},
    {32, 32, 14, 14, 2, 2, 62, 36, 1, false},
    {36, 36, 16, 16, 2, 2, 86, 42, 1, false},
    {40, 40, 18, 18, 2, 2, 114, 48, 1, false},
    {44, 44, 20, 20, 2, 2, 144, 56, 1, false},
    {48, 48, 22, 22, 2, 2, 174, 68, 1, false},
    {52, 52, 24, 24, 2, 2, 204, 84, 2, false},
    {64, 64, 14, 14, 4, 4, 280, 112, 2, false},
    {72, 72, 16, 16, 4, 4, 368, 144, 4, false},
    {80, 80, 18, 18, 4, 4, 456, 192, 4, false},
    {88, 88, 20, 20, 4, 4, 576, 224, 4, false},
    {96, 96, 22, 22, 4, 4, 696, 272, 4, false},
    {104, 104, 24, 24, 4, 4, 816, 336, 6, false},
    {120, 120, 18, 18, 6, 6, 1050, 408, 6, false},
    {132, 132, 20, 20, 6, 6, 1304, 496, 8, false},
    {144, 144, 22, 22, 6, 6, 1558, 620, 10, false},
    // rectangular
    {8, 18, 6, 16, 1, 1, 5, 7, 1, false},
    {8, 32, 6, 14, 1, 2, 10, 11, 1, false},
    {12, 26, 10, 24, 1, 1, 16, 14, 1, false},
    {12, 36, 10, 16, 1, 2, 22, 18, 1, false},
    {16, 36, 14, 16, 1, 2, 32, 24, 1, false},
    {16, 48, 14, 22, 1, 2, 49, 28, 1, false},
    // rectangular extensions
    {8, 48, 6, 22, 1, 2, 18, 15, 1, true},
    {8, 64, 6, 14, 1, 4, 24, 18, 1, true},
    {8, 80, 6, 18, 1, 4, 32, 22, 1, true},
    {8, 96, 6, 22, 1, 4, 38, 28, 1, true},
    {8, 120, 6, 18, 1, 6, 49, 32, 1, true},
    {8, 144, 6, 22, 1, 6, 63, 36, 1, true},
    {12, 64, 10, 14, 1, 4, 43, 27, 1, true},
    {12, 88, 10, 20, 1, 4, 64, 36, 1, true},
    {16, 64, 14, 14, 1, 4, 62, 36, 1, true},
    {20, 36, 18, 16, 1, 2, 44, 28, 1, true},
    {20, 44, 18, 20, 1, 2, 56, 34, 1, true},
    {20, 64, 18, 14, 1, 4, 84, 42, 1, true},
    {22, 48, 20, 22, 1, 2, 72, 38, 1, true},
    {24, 48, 22, 22, 1, 2, 80, 41, 1, true},
    {24, 64, 22, 14, 1, 4, 108, 46, 1, true},
    {26, 40, 24, 18, 1, 2, 70, 38, 1, true},
    {26, 48, 24, 22, 1, 2, 90, 42, 1, true},
    {26, 64, 24, 14, 1, 4, 118, 50, 1, true},
};

constexpr int kCount = static_cast<int>(sizeof(kSizes) / sizeof(kSizes[0]));

}  // namespace

int SymbolSizeCount() { return kCount; }

// No range check: index must be from 0 to SymbolSizeCount() - 1. Indices are table positions, so
// reordering entries changes what a stored index means.
const SymbolSize& SymbolSizeAt(int index) { return kSizes[index]; }

// Rows and columns are not interchangeable: 8 x 18 is found, 18 x 8 gives null. A caller with a
// sideways matrix has to swap the dimensions itself.
const SymbolSize* FindSymbolSize(int rows, int cols) {
    for (const SymbolSize& s : kSizes)
        if (s.rows == rows && s.cols == cols) return &s;
    return nullptr;
}

}  // namespace dm
