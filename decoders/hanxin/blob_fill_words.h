// The growth of the finder-core fill on 64-bit row masks, for the two forms
// of the fill's image: bytes (blob_fill_bits.cpp) and bit planes
// (blob_fill_planes.cpp). A policy gives each window row's masks of
// fillable and mark pixels and takes the filled ones back.
#ifndef VELLUM_HANXIN_BLOB_FILL_WORDS_H
#define VELLUM_HANXIN_BLOB_FILL_WORDS_H

#include <bit>
#include <cstdint>

#include "decoders/framework/bit_runs.h"
#include "decoders/hanxin/blob_fill.h"

namespace hx {

namespace blob_words {

// Bits set in v (without a popcount instruction in the baseline target, the
// library call would cost more than these few steps).
inline int Ones(uint64_t v) {
    v = v - ((v >> 1) & 0x5555555555555555ull);
    v = (v & 0x3333333333333333ull) + ((v >> 2) & 0x3333333333333333ull);
    v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<int>((v * 0x0101010101010101ull) >> 56);
}

// For each 8-bit group of a row mask: its bits set, the sum of their
// positions, and the bytes they stand for (0xFF at each set bit).
struct ByteTables {
    uint8_t ones[256];
    uint16_t positions[256];
    uint64_t bytes[256];
};

constexpr ByteTables MakeByteTables() {
    ByteTables t{};
    for (int b = 0; b < 256; ++b) {
        t.ones[b] = 0;
        t.positions[b] = 0;
        t.bytes[b] = 0;
        for (int j = 0; j < 8; ++j)
            if ((b >> j) & 1) {
                ++t.ones[b];
                t.positions[b] = static_cast<uint16_t>(t.positions[b] + j);
                t.bytes[b] |= uint64_t{0xFF} << (8 * j);
            }
    }
    return t;
}

inline constexpr ByteTables kByteTables = MakeByteTables();

// A window row of N words: bit j of word k is pixel x0 + 64 k + j.
template <int N>
struct Row {
    uint64_t w[N];
};

// Runs grown within each word, then across the word boundaries: left to
// right, then right to left (a run that crosses a boundary is one run).
template <int N>
Row<N> FillRow(const Row<N>& seed, const Row<N>& pro) {
    Row<N> f;
    for (int k = 0; k < N; ++k) f.w[k] = GrowAlongRuns(seed.w[k], pro.w[k]);
    for (int k = 0; k + 1 < N; ++k)
        if ((f.w[k] >> 63) != 0 && (pro.w[k + 1] & 1) != 0 && (f.w[k + 1] & 1) == 0)
            f.w[k + 1] = GrowAlongRuns(f.w[k + 1] | 1, pro.w[k + 1]);
    for (int k = N - 1; k > 0; --k)
        if ((f.w[k] & 1) != 0 && (pro.w[k - 1] >> 63) != 0 && (f.w[k - 1] >> 63) == 0)
            f.w[k - 1] = GrowAlongRuns(f.w[k - 1] | (uint64_t{1} << 63), pro.w[k - 1]);
    return f;
}

// The pixels of v and their left and right neighbours.
template <int N>
Row<N> Spread(const Row<N>& v) {
    Row<N> s;
    for (int k = 0; k < N; ++k) {
        s.w[k] = v.w[k] | (v.w[k] << 1) | (v.w[k] >> 1);
        if (k > 0) s.w[k] |= v.w[k - 1] >> 63;
        if (k + 1 < N) s.w[k] |= v.w[k + 1] << 63;
    }
    return s;
}

// The fill from (x, y) inside the window: rows.Load(i, fillable, marks)
// gives window row i's masks (i from 0, the window's top row), and
// rows.Store(i, k, f) takes word k of the pixels filled in it.
template <int N, typename Rows>
BlobStats FillWords(Rows& rows, int x, int y, const BlobWindow& window) {
    const int x0 = window.x0, y0 = window.y0;
    const int h = window.y1 - y0 + 1;
    Row<N> fillable[kBitFillWindow], marks[kBitFillWindow], filled[kBitFillWindow];
    BlobStats stats;
    stats.minX = stats.maxX = x;
    stats.minY = stats.maxY = y;
    // The masks of a row are made when the fill first comes next to it.
    auto build = [&](int i) {
        rows.Load(i, fillable[i].w, marks[i].w);
        for (int k = 0; k < N; ++k) filled[i].w[k] = 0;
    };
    const int seedRow = y - y0;
    build(seedRow);
    int builtFrom = seedRow, builtTo = seedRow;
    Row<N> seed{};
    seed.w[(x - x0) / 64] = uint64_t{1} << ((x - x0) % 64);
    filled[seedRow] = FillRow(seed, fillable[seedRow]);
    auto none = [](const Row<N>& v) {
        uint64_t any = 0;
        for (int k = 0; k < N; ++k) any |= v.w[k];
        return any == 0;
    };
    if (none(filled[seedRow])) return stats;
    // Rows next to a row that grew are looked at again (each row at most
    // once in the queue), until no row grows: a row grows only where a
    // neighbour row touches fillable pixels it does not hold yet.
    int queue[kBitFillWindow];
    bool queued[kBitFillWindow] = {};
    int pending = 0;
    auto push = [&](int i) {
        if (i < 0 || i >= h || queued[i]) return;
        if (i < builtFrom) build(builtFrom = i);  // i is builtFrom - 1
        if (i > builtTo) build(builtTo = i);      // i is builtTo + 1
        queued[i] = true;
        queue[pending++] = i;
    };
    push(seedRow - 1);
    push(seedRow + 1);
    while (pending > 0) {
        const int i = queue[--pending];
        queued[i] = false;
        Row<N> touch{};
        if (i > builtFrom) touch = Spread(filled[i - 1]);
        if (i < builtTo) {
            const Row<N> below = Spread(filled[i + 1]);
            for (int k = 0; k < N; ++k) touch.w[k] |= below.w[k];
        }
        for (int k = 0; k < N; ++k) touch.w[k] &= fillable[i].w[k] & ~filled[i].w[k];
        if (none(touch)) continue;
        for (int k = 0; k < N; ++k) touch.w[k] |= filled[i].w[k];
        filled[i] = FillRow(touch, fillable[i]);
        push(i - 1);
        push(i + 1);
    }
    Row<N> columns{};
    int top = -1, bottom = -1;
    for (int i = builtFrom; i <= builtTo; ++i) {
        if (none(filled[i])) continue;
        if (top < 0) top = i;
        bottom = i;
        for (int k = 0; k < N; ++k) {
            const uint64_t f = filled[i].w[k];
            if (f == 0) continue;
            columns.w[k] |= f;
            const uint64_t fm = f & marks[i].w[k];
            if (fm != 0) stats.marks += Ones(fm);
            // Counts and position sums eight pixels at a time, from the tables.
            int n = 0;
            int64_t positions = 0;
            for (int g = 0; g < 8; ++g) {
                const unsigned bits = static_cast<unsigned>(f >> (8 * g)) & 0xFF;
                if (bits == 0) continue;
                const int ones = kByteTables.ones[bits];
                n += ones;
                positions += kByteTables.positions[bits] + 8 * g * ones;
            }
            rows.Store(i, k, f);
            stats.count += n;
            stats.sumX += static_cast<int64_t>(x0 + 64 * k) * n + positions;
            stats.sumY += static_cast<int64_t>(y0 + i) * n;
        }
    }
    int lo = 0, hi = N - 1;
    while (columns.w[lo] == 0) ++lo;
    while (columns.w[hi] == 0) --hi;
    stats.minX = x0 + 64 * lo + std::countr_zero(columns.w[lo]);
    stats.maxX = x0 + 64 * hi + 63 - std::countl_zero(columns.w[hi]);
    stats.minY = y0 + top;
    stats.maxY = y0 + bottom;
    return stats;
}

}  // namespace blob_words

}  // namespace hx

#endif
