// Where the finder search's row stacks lie, as a bit plane: the crossing pass
// asks it whether any row stack's box can overlap a column stack's before it
// walks the rows' stack lists (on noise most column stacks meet none).
#ifndef VELLUM_QR_STACK_COVER_H
#define VELLUM_QR_STACK_COVER_H

#include <cstddef>
#include <cstdint>

namespace vellum::qr {

// Boxes [left, right] x [top, bottom] overlap when left < other.right and
// other.left < right, and the same for top and bottom. The plane holds every
// added box at twice the resolution: a side a < b as the points 2a + 1 ..
// 2b - 1, a side of one pixel (a == b) as the point 2a. Two sides meet there
// exactly when the overlap test passes for them, except that two one-pixel
// sides at the same place meet (the test fails for them): a box that meets
// no added box overlaps none of them.
class StackCover {
public:
    StackCover() = default;
    StackCover(const StackCover&) = delete;
    StackCover& operator=(const StackCover&) = delete;
    ~StackCover();

    // A clear plane for boxes within width x height; false out of memory.
    bool Reset(int width, int height);
    // Inline: the crossing pass adds every row stack and asks for every
    // column stack (thousands on noise), mostly boxes of a word's width.
    void Add(int left, int right, int top, int bottom) {
        int x0, x1, y0, y1;
        Doubled(left, right, &x0, &x1);
        Doubled(top, bottom, &y0, &y1);
        x0 = x0 < 0 ? 0 : x0;
        y0 = y0 < 0 ? 0 : y0;
        x1 = x1 >= columns_ ? columns_ - 1 : x1;
        y1 = y1 >= rows_ ? rows_ - 1 : y1;
        if (x0 > x1 || y0 > y1) return;
        const size_t words = words_;
        const int w0 = x0 >> 6, w1 = x1 >> 6;
        uint64_t* row = bits_ + static_cast<size_t>(y0) * words + w0;
        uint64_t* const end = row + static_cast<size_t>(y1 - y0 + 1) * words;
        if (w0 == w1) {
            const uint64_t m = Bits(x0 & 63, x1 & 63);
            for (; row != end; row += words) *row |= m;
            return;
        }
        const uint64_t first = Bits(x0 & 63, 63), last = Bits(0, x1 & 63);
        const int inner = w1 - w0;
        for (; row != end; row += words) {
            row[0] |= first;
            for (int w = 1; w < inner; ++w) row[w] = ~uint64_t{0};
            row[inner] |= last;
        }
    }
    // Whether the box meets an added one; true for a box outside the plane.
    bool Meets(int left, int right, int top, int bottom) const {
        int x0, x1, y0, y1;
        Doubled(left, right, &x0, &x1);
        Doubled(top, bottom, &y0, &y1);
        if ((x0 | y0) < 0 || x1 >= columns_ || y1 >= rows_) return true;
        const size_t words = words_;
        const int w0 = x0 >> 6, w1 = x1 >> 6;
        const uint64_t* row = bits_ + static_cast<size_t>(y0) * words + w0;
        const uint64_t* const end = row + static_cast<size_t>(y1 - y0 + 1) * words;
        if (w0 == w1) {
            // The rows' words or'ed together: one test, no branch per row.
            uint64_t any = 0;
            for (; row != end; row += words) any |= *row;
            return (any & Bits(x0 & 63, x1 & 63)) != 0;
        }
        const uint64_t first = Bits(x0 & 63, 63), last = Bits(0, x1 & 63);
        const int inner = w1 - w0;
        uint64_t any = 0;
        for (; row != end; row += words) {
            any |= row[0] & first;
            for (int w = 1; w < inner; ++w) any |= row[w];
            any |= row[inner] & last;
        }
        return any != 0;
    }

private:
    // The doubled points of a side [a, b].
    static void Doubled(int a, int b, int* from, int* to) {
        const bool wide = a < b;
        *from = 2 * a + (wide ? 1 : 0);
        *to = wide ? 2 * b - 1 : 2 * a;
    }
    // Mask of bits lo .. hi (0 <= lo <= hi < 64).
    static uint64_t Bits(int lo, int hi) { return (~uint64_t{0} >> (63 - hi)) & (~uint64_t{0} << lo); }

    uint64_t* bits_ = nullptr;
    size_t bytes_ = 0;
    size_t words_ = 0;  // per doubled row
    int columns_ = 0, rows_ = 0;  // doubled extents
};

}  // namespace vellum::qr

#endif
