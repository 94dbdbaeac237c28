// The finder-core fill for windows up to 255 pixels across, on bit masks:
// 64-bit words per window row say which pixels may be filled, and the blob
// grows along whole runs of a row at once (shift-and-mask steps) and to the
// rows above and below, row by row from a queue, until no row grows. It
// fills exactly the pixels the span fill would: the 8-connected part of the
// fillable pixels inside the window that holds the mark.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "decoders/framework/bit_runs.h"
#include "decoders/hanxin/blob_fill.h"

namespace hx {

namespace {

// Bits set in v (without a popcount instruction in the baseline target, the
// library call would cost more than these few steps).
int Ones(uint64_t v) {
    v = v - ((v >> 1) & 0x5555555555555555ull);
    v = (v & 0x3333333333333333ull) + ((v >> 2) & 0x3333333333333333ull);
    v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<int>((v * 0x0101010101010101ull) >> 56);
}

// 0x80 in every byte of t that is 0, else 0 (exact, no borrow between bytes).
uint64_t ZeroBytes(uint64_t t) {
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    return ~(((t & kLow7) + kLow7) | t | kLow7);
}

// The eight byte flags (0x80) of m as the low eight bits, byte 0 first.
uint64_t PackFlags(uint64_t m) { return (m * 0x0002040810204081ull) >> 56; }

constexpr uint64_t Bytes(uint8_t v) { return 0x0101010101010101ull * v; }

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

constexpr ByteTables kByteTables = MakeByteTables();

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

template <int N>
BlobStats FillWords(uint8_t* work, int stride, int x, int y, const BlobWindow& window) {
    const int x0 = window.x0, y0 = window.y0;
    const int w = window.x1 - x0 + 1, h = window.y1 - y0 + 1;
    Row<N> fillable[kBitFillWindow], marks[kBitFillWindow], filled[kBitFillWindow];
    auto row = [&](int yy) { return work + static_cast<size_t>(yy) * static_cast<size_t>(stride) + static_cast<size_t>(x0); };
    BlobStats stats;
    stats.minX = stats.maxX = x;
    stats.minY = stats.maxY = y;
    // The masks of a row are made when the fill first comes next to it.
    auto build = [&](int i) {
        const uint8_t* r = row(y0 + i);
        for (int k = 0; k < N; ++k) {
            uint64_t f = 0, m = 0;
            const int end = std::min(w, 64 * (k + 1));
            int j = 64 * k;
            if constexpr (std::endian::native == std::endian::little) {
                // Eight pixels at a time.
                for (; j + 8 <= end; j += 8) {
                    uint64_t v;
                    std::memcpy(&v, r + j, 8);
                    const uint64_t stop = ZeroBytes(v ^ Bytes(kBlobLight)) | ZeroBytes(v ^ Bytes(kBlobFilled));
                    f |= PackFlags(~stop & 0x8080808080808080ull) << (j - 64 * k);
                    m |= PackFlags(ZeroBytes(v ^ Bytes(kBlobMark))) << (j - 64 * k);
                }
            }
            if constexpr (std::endian::native == std::endian::little) {
                // The last pixels of the word as the eight that end there
                // (flags already set are set again, to the same values): the
                // read stays inside the window row.
                if (j < end && end >= 8) {
                    const int g = end - 8;
                    uint64_t v;
                    std::memcpy(&v, r + g, 8);
                    const uint64_t stop = ZeroBytes(v ^ Bytes(kBlobLight)) | ZeroBytes(v ^ Bytes(kBlobFilled));
                    const uint64_t fg = PackFlags(~stop & 0x8080808080808080ull);
                    const uint64_t mg = PackFlags(ZeroBytes(v ^ Bytes(kBlobMark)));
                    if (g >= 64 * k) {
                        f |= fg << (g - 64 * k);
                        m |= mg << (g - 64 * k);
                    } else {
                        f |= fg >> (64 * k - g);
                        m |= mg >> (64 * k - g);
                    }
                    j = end;
                }
            }
            for (; j < end; ++j) {
                f |= static_cast<uint64_t>(r[j] != kBlobLight && r[j] != kBlobFilled) << (j - 64 * k);
                m |= static_cast<uint64_t>(r[j] == kBlobMark) << (j - 64 * k);
            }
            fillable[i].w[k] = f;
            marks[i].w[k] = m;
            filled[i].w[k] = 0;
        }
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
        uint8_t* r = row(y0 + i);
        for (int k = 0; k < N; ++k) {
            const uint64_t f = filled[i].w[k];
            if (f == 0) continue;
            columns.w[k] |= f;
            const uint64_t fm = f & marks[i].w[k];
            if (fm != 0) stats.marks += Ones(fm);
            // Eight pixels at a time: counts and position sums from the
            // tables, and the filled pixels written as one word where the
            // eight lie inside the window.
            int n = 0;
            int64_t positions = 0;
            for (int g = 0; g < 8; ++g) {
                const unsigned bits = static_cast<unsigned>(f >> (8 * g)) & 0xFF;
                if (bits == 0) continue;
                const int ones = kByteTables.ones[bits];
                n += ones;
                positions += kByteTables.positions[bits] + 8 * g * ones;
                uint8_t* const p = r + 64 * k + 8 * g;
                if (std::endian::native == std::endian::little && 64 * k + 8 * g + 8 <= w) {
                    const uint64_t mask = kByteTables.bytes[bits];
                    uint64_t v;
                    std::memcpy(&v, p, 8);
                    v = (v & ~mask) | (Bytes(kBlobFilled) & mask);
                    std::memcpy(p, &v, 8);
                } else {
                    for (unsigned b = bits; b != 0; b &= b - 1) p[std::countr_zero(b)] = kBlobFilled;
                }
            }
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

}  // namespace

BlobStats FillBlobBits(uint8_t* work, int stride, int x, int y, const BlobWindow& window) {
    const int w = window.x1 - window.x0 + 1;
    if (w <= 64) return FillWords<1>(work, stride, x, y, window);
    if (w <= 128) return FillWords<2>(work, stride, x, y, window);
    return FillWords<4>(work, stride, x, y, window);
}

}  // namespace hx
