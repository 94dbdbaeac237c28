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
    void Add(int left, int right, int top, int bottom);
    // Whether the box meets an added one; true for a box outside the plane.
    bool Meets(int left, int right, int top, int bottom) const;

private:
    uint64_t* bits_ = nullptr;
    size_t bytes_ = 0;
    size_t words_ = 0;  // per doubled row
    int columns_ = 0, rows_ = 0;  // doubled extents
};

}  // namespace vellum::qr

#endif
