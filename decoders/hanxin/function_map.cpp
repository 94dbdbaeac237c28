/*
 * Marks which modules of a symbol carry no data and, for the alignment pattern, which colour they
 * have. BuildFunctionMap starts from a map of data modules and paints it in layers: alignment
 * lines, corner squares, then the structural-information modules placed by StructureModule. A
 * later layer overwrites an earlier one, so the order decides what a shared module ends up as.
 */
#include "decoders/hanxin/function_map.h"

#include <cstddef>

namespace hx {

namespace {

struct Canvas {
    std::vector<uint8_t>& map;
    int n;
    void Set(int row, int col, uint8_t v) {
        // Clips to the symbol, so callers may pass ranges that run over an edge; unclipped, a
        // negative column would land in the row before.
        if (row >= 0 && row < n && col >= 0 && col < n) map[static_cast<std::size_t>(row * n + col)] = v;
    }
    void Row(int row, int from, int to, uint8_t v) {
        for (int c = from; c <= to; ++c) Set(row, c, v);
    }
    void Col(int col, int from, int to, uint8_t v) {
        for (int r = from; r <= to; ++r) Set(r, col, v);
    }
};

// Column ranges of the horizontal alignment line number c (1-based) on its
// row, lowered by `shift`; calls draw(from, to) for each range drawn.
template <typename Draw>
void HorizontalRanges(int n, int r, int k, int c, int shift, Draw draw) {
    if (c % 2 == 1) {
        for (int j = 0;; ++j) {
            const int from = r - 1 + 2 * j * k - shift, to = r - 1 + (2 * j + 1) * k - shift;
            if (to >= n) break;
            draw(from, to);
        }
    } else {
        draw(0, r - 1 - shift);
        for (int j = 1;; ++j) {
            const int from = r - 1 + (2 * j - 1) * k - shift, to = r - 1 + 2 * j * k - shift;
            if (to >= n) break;
            draw(from, to);
        }
    }
}

// Row ranges of the vertical alignment line number c on its column, raised
// (moved down) by `shift`.
template <typename Draw>
void VerticalRanges(int n, int r, int k, int c, int shift, Draw draw) {
    if (c % 2 == 1) {
        for (int j = 0;; ++j) {
            const int from = n - r - (2 * j + 1) * k + shift, to = n - r - 2 * j * k + shift;
            if (from < 0) break;
            draw(from, to);
        }
    } else {
        draw(n - r + shift, n - 1);
        for (int j = 1;; ++j) {
            const int from = n - r - 2 * j * k + shift, to = n - r - (2 * j - 1) * k + shift;
            if (from < 0) break;
            draw(from, to);
        }
    }
}

void DrawAlignment(Canvas& cv, int r, int k) {
    const int n = cv.n;
    // The first two lines lie r - 1 apart, the later ones k apart: n = 29, r = 15, k = 14 gives
    // rows 28, 14, 0 and columns 0, 14, 28.
    std::vector<int> rows{n - 1, n - r};
    while (rows.back() - k >= 0) rows.push_back(rows.back() - k);
    std::vector<int> cols{0, r - 1};
    while (cols.back() + k < n) cols.push_back(cols.back() + k);

    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int c = static_cast<int>(i) + 1, y = rows[i];
        HorizontalRanges(n, r, k, c, 0, [&](int a, int b) { cv.Row(y, a, b, kFunctionDark); });
    }
    // Each light line runs one row below its dark line and one column further left, under the same
    // number c so that the ranges match. The bottom row is left out because nothing lies below it.
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const int c = static_cast<int>(i) + 1, y = rows[i] + 1;
        HorizontalRanges(n, r, k, c, 1, [&](int a, int b) { cv.Row(y, a, b, kFunctionLight); });
    }
    for (std::size_t i = 0; i < cols.size(); ++i) {
        const int c = static_cast<int>(i) + 1, x = cols[i];
        VerticalRanges(n, r, k, c, 0, [&](int a, int b) { cv.Col(x, a, b, kFunctionDark); });
    }
    for (std::size_t i = 1; i < cols.size(); ++i) {
        const int c = static_cast<int>(i) + 1, x = cols[i] - 1;
        VerticalRanges(n, r, k, c, 1, [&](int a, int b) { cv.Col(x, a, b, kFunctionLight); });
    }

    // Corrections along the symbol's edges and the single-module markers.
    for (int col = n - k; col < n; ++col) {
        cv.Set(0, col, kDataModule);
        cv.Set(1, col, kDataModule);
    }
    // These strips go back to data only after the lines are drawn, and before the marker loops,
    // which paint into the same strips.
    for (int row = 0; row <= k + 1; ++row) {
        cv.Set(row, n - 1, kDataModule);
        cv.Set(row, n - 2, kDataModule);
    }
    // Each marker is a dark edge module on every second line, with light modules around it. For n
    // = 29, k = 14, x is 13: column 14 is dark, 13 and 15 are light, and so are the three modules
    // below.
    for (int x = n - k - 2; x >= 0; x -= 2 * k) {
        cv.Set(0, x, kFunctionLight);
        cv.Set(0, x + 1, kFunctionDark);
        cv.Set(0, x + 2, kFunctionLight);
        cv.Row(1, x, x + 2, kFunctionLight);
    }
    for (int x = r + k; x < n; x += 2 * k) {
        cv.Set(n - 1, x, kFunctionLight);
        cv.Set(n - 1, x - 1, kFunctionDark);
        cv.Set(n - 1, x - 2, kFunctionLight);
        cv.Row(n - 2, x - 2, x, kFunctionLight);
    }
    for (int y = n - r - k - 1; y >= 0; y -= 2 * k) {
        cv.Set(y, 0, kFunctionLight);
        cv.Set(y + 1, 0, kFunctionDark);
        cv.Set(y + 2, 0, kFunctionLight);
        cv.Col(1, y, y + 2, kFunctionLight);
    }
    for (int y = k + 1; y < n; y += 2 * k) {
        cv.Set(y, n - 1, kFunctionLight);
        cv.Set(y - 1, n - 1, kFunctionDark);
        cv.Set(y - 2, n - 1, kFunctionLight);
        cv.Col(n - 2, y - 2, y, kFunctionLight);
    }
}

}  // namespace

// Walks an L of 17 modules around a corner square: bits 0..8 run along one arm up to the bend,
// bits 9..16 along the other. For n = 23, group 1 has bit 8 at (8, 14) and bit 9 at (8, 15). The
// range is the caller's duty: bit 17 in group 0 would give row -1.
void StructureModule(int n, int group, int bit, int* row, int* column) {
    int r = 0, c = 0;
    switch (group) {
        case 0:  // TL: row 8, columns 0..8; column 8, rows 7..0
            if (bit < 9) { r = 8; c = bit; } else { r = 7 - (bit - 9); c = 8; }
            break;
        case 1:  // TR: column N-9, rows 0..8; row 8, columns N-8..N-1
            if (bit < 9) { r = bit; c = n - 9; } else { r = 8; c = n - 8 + (bit - 9); }
            break;
        case 2:  // BR: row N-9, columns N-1..N-9; column N-9, rows N-8..N-1
            if (bit < 9) { r = n - 9; c = n - 1 - bit; } else { r = n - 8 + (bit - 9); c = n - 9; }
            break;
        default:  // BL: column 8, rows N-1..N-9; row N-9, columns 7..0
            if (bit < 9) { r = n - 1 - bit; c = 8; } else { r = n - 9; c = 7 - (bit - 9); }
            break;
    }
    *row = r;
    *column = c;
}

std::vector<uint8_t> BuildFunctionMap(int n, int r, int k) {
    std::vector<uint8_t> map(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), kDataModule);
    Canvas cv{map, n};
    // A k of 0 stands for no alignment pattern; DrawAlignment steps by k, so its loops would not
    // end with it.
    if (k > 0) DrawAlignment(cv, r, k);
    for (int row = 0; row < 8; ++row)
        for (int col = 0; col < 8; ++col) {
            cv.Set(row, col, kFunctionLight);
            cv.Set(row, n - 8 + col, kFunctionLight);
            cv.Set(n - 8 + row, col, kFunctionLight);
            cv.Set(n - 8 + row, n - 8 + col, kFunctionLight);
        }
    for (int g = 0; g < 4; ++g)
        for (int b = 0; b < 17; ++b) {
            int row, col;
            StructureModule(n, g, b, &row, &col);
            cv.Set(row, col, kFunctionLight);
        }
    return map;
}

}  // namespace hx
