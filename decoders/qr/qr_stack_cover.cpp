#include "decoders/qr/qr_stack_cover.h"

#include "decoders/qr/qr_finder_scratch.h"

#include <cstdlib>
#include <cstring>

namespace vellum::qr {

namespace {

// The doubled points of a side [a, b].
inline void Doubled(int a, int b, int* from, int* to) {
    if (a < b) {
        *from = 2 * a + 1;
        *to = 2 * b - 1;
    } else {
        *from = *to = 2 * a;
    }
}

// Mask of bits lo .. hi (0 <= lo <= hi < 64).
inline uint64_t Bits(int lo, int hi) { return (~uint64_t{0} >> (63 - hi)) & (~uint64_t{0} << lo); }

}  // namespace

StackCover::~StackCover() { GiveFinderBlock(kBlockCover, bits_, bytes_); }

bool StackCover::Reset(int width, int height) {
    columns_ = 2 * width + 1;
    rows_ = 2 * height + 1;
    words_ = (static_cast<size_t>(columns_) + 63) / 64;
    const size_t bytes = words_ * static_cast<size_t>(rows_) * sizeof(uint64_t);
    if (bytes > bytes_) {
        GiveFinderBlock(kBlockCover, bits_, bytes_);
        bits_ = static_cast<uint64_t*>(TakeFinderBlock(kBlockCover, bytes, &bytes_));
        if (bits_ == nullptr) return false;
    }
    ClearFinderBytes(bits_, bytes);
    return true;
}

void StackCover::Add(int left, int right, int top, int bottom) {
    int x0, x1, y0, y1;
    Doubled(left, right, &x0, &x1);
    Doubled(top, bottom, &y0, &y1);
    if (x0 < 0) x0 = 0;
    if (y0 < 0) y0 = 0;
    if (x1 >= columns_) x1 = columns_ - 1;
    if (y1 >= rows_) y1 = rows_ - 1;
    if (x0 > x1 || y0 > y1) return;
    const size_t words = words_;
    const int w0 = x0 >> 6, w1 = x1 >> 6;
    uint64_t* row = bits_ + static_cast<size_t>(y0) * words;
    uint64_t* const end = row + static_cast<size_t>(y1 - y0 + 1) * words;
    if (w0 == w1) {
        const uint64_t m = Bits(x0 & 63, x1 & 63);
        for (; row != end; row += words) row[w0] |= m;
        return;
    }
    const uint64_t first = Bits(x0 & 63, 63), last = Bits(0, x1 & 63);
    for (; row != end; row += words) {
        row[w0] |= first;
        for (int w = w0 + 1; w < w1; ++w) row[w] = ~uint64_t{0};
        row[w1] |= last;
    }
}

bool StackCover::Meets(int left, int right, int top, int bottom) const {
    int x0, x1, y0, y1;
    Doubled(left, right, &x0, &x1);
    Doubled(top, bottom, &y0, &y1);
    if (x0 < 0 || y0 < 0 || x1 >= columns_ || y1 >= rows_) return true;
    const size_t words = words_;
    const int w0 = x0 >> 6, w1 = x1 >> 6;
    const uint64_t* row = bits_ + static_cast<size_t>(y0) * words;
    const uint64_t* const end = row + static_cast<size_t>(y1 - y0 + 1) * words;
    if (w0 == w1) {
        // The rows' words or'ed together: one test, no branch per row.
        const uint64_t m = Bits(x0 & 63, x1 & 63);
        uint64_t any = 0;
        for (; row != end; row += words) any |= row[w0];
        return (any & m) != 0;
    }
    const uint64_t first = Bits(x0 & 63, 63), last = Bits(0, x1 & 63);
    uint64_t any = 0;
    for (; row != end; row += words) {
        any |= row[w0] & first;
        for (int w = w0 + 1; w < w1; ++w) any |= row[w];
        any |= row[w1] & last;
    }
    return any != 0;
}

}  // namespace vellum::qr
