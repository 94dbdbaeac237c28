// The finder-core fill for windows up to 63 pixels across, on bit masks: one
// 64-bit word per window row says which pixels may be filled, and the blob
// grows along whole runs of a row at once (shift-and-mask steps) and to the
// rows above and below until nothing changes. It fills exactly the pixels
// the span fill would: the 8-connected part of the fillable pixels inside
// the window that holds the mark.
#include <algorithm>
#include <bit>
#include <cstdint>

#include "decoders/hanxin/blob_fill.h"

namespace hx {

namespace {

// The bits of seed grown along the runs of ones of pro, both ways.
uint64_t FillRuns(uint64_t seed, uint64_t pro) {
    uint64_t up = seed & pro, p = pro;
    up |= p & (up << 1);
    p &= p << 1;
    up |= p & (up << 2);
    p &= p << 2;
    up |= p & (up << 4);
    p &= p << 4;
    up |= p & (up << 8);
    p &= p << 8;
    up |= p & (up << 16);
    p &= p << 16;
    up |= p & (up << 32);
    uint64_t down = up;
    p = pro;
    down |= p & (down >> 1);
    p &= p >> 1;
    down |= p & (down >> 2);
    p &= p >> 2;
    down |= p & (down >> 4);
    p &= p >> 4;
    down |= p & (down >> 8);
    p &= p >> 8;
    down |= p & (down >> 16);
    p &= p >> 16;
    down |= p & (down >> 32);
    return down;
}

// Bits set in v (without a popcount instruction in the baseline target, the
// library call would cost more than these few steps).
int Ones(uint64_t v) {
    v = v - ((v >> 1) & 0x5555555555555555ull);
    v = (v & 0x3333333333333333ull) + ((v >> 2) & 0x3333333333333333ull);
    v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<int>((v * 0x0101010101010101ull) >> 56);
}

// The sum of the bit positions set in v.
int64_t SumOfPositions(uint64_t v) {
    static constexpr uint64_t kBit[6] = {0xAAAAAAAAAAAAAAAAull, 0xCCCCCCCCCCCCCCCCull, 0xF0F0F0F0F0F0F0F0ull,
                                         0xFF00FF00FF00FF00ull, 0xFFFF0000FFFF0000ull, 0xFFFFFFFF00000000ull};
    int64_t sum = 0;
    for (int k = 0; k < 6; ++k) sum += static_cast<int64_t>(Ones(v & kBit[k])) << k;
    return sum;
}

}  // namespace

BlobStats FillBlobBits(uint8_t* work, int stride, int x, int y, const BlobWindow& window) {
    const int x0 = window.x0, y0 = window.y0;
    const int w = window.x1 - x0 + 1, h = window.y1 - y0 + 1;
    uint64_t fillable[kBitFillWindow], marks[kBitFillWindow], filled[kBitFillWindow];
    auto row = [&](int yy) { return work + static_cast<size_t>(yy) * static_cast<size_t>(stride) + static_cast<size_t>(x0); };
    BlobStats stats;
    stats.minX = stats.maxX = x;
    stats.minY = stats.maxY = y;
    for (int i = 0; i < h; ++i) {
        const uint8_t* r = row(y0 + i);
        uint64_t f = 0, m = 0;
        for (int j = 0; j < w; ++j) {
            f |= static_cast<uint64_t>(r[j] != kBlobLight && r[j] != kBlobFilled) << j;
            m |= static_cast<uint64_t>(r[j] == kBlobMark) << j;
        }
        fillable[i] = f;
        marks[i] = m;
        filled[i] = 0;
    }
    const int seedRow = y - y0;
    filled[seedRow] = FillRuns(uint64_t{1} << (x - x0), fillable[seedRow]);
    if (filled[seedRow] == 0) return stats;
    auto spread = [](uint64_t v) { return v | (v << 1) | (v >> 1); };
    // Sweeps down and up over the rows the blob reaches (and one beyond)
    // until a sweep adds nothing; a row grows only where a neighbour row
    // touches fillable pixels it does not hold yet.
    int first = seedRow, last = seedRow;
    for (bool changed = true; changed;) {
        changed = false;
        for (int pass = 0; pass < 2; ++pass) {
            const int from = std::max(first - 1, 0), to = std::min(last + 1, h - 1);
            for (int k = from; k <= to; ++k) {
                const int i = pass == 0 ? k : from + to - k;
                uint64_t touch = 0;
                if (i > 0) touch |= spread(filled[i - 1]);
                if (i + 1 < h) touch |= spread(filled[i + 1]);
                touch &= fillable[i] & ~filled[i];
                if (touch == 0) continue;
                filled[i] = FillRuns(filled[i] | touch, fillable[i]);
                first = std::min(first, i);
                last = std::max(last, i);
                changed = true;
            }
        }
    }
    uint64_t columns = 0;
    int top = -1, bottom = -1;
    for (int i = 0; i < h; ++i) {
        const uint64_t f = filled[i];
        if (f == 0) continue;
        if (top < 0) top = i;
        bottom = i;
        columns |= f;
        const int n = Ones(f);
        stats.count += n;
        stats.marks += Ones(f & marks[i]);
        stats.sumX += static_cast<int64_t>(x0) * n + SumOfPositions(f);
        stats.sumY += static_cast<int64_t>(y0 + i) * n;
        uint8_t* r = row(y0 + i);
        for (uint64_t v = f; v != 0; v &= v - 1) r[std::countr_zero(v)] = kBlobFilled;
    }
    stats.minX = x0 + std::countr_zero(columns);
    stats.maxX = x0 + 63 - std::countl_zero(columns);
    stats.minY = y0 + top;
    stats.maxY = y0 + bottom;
    return stats;
}

}  // namespace hx
