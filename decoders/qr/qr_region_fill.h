// Flood fill of a window region (and the copy of the image part it fills)
// that keeps what the finder, alignment and small-module searches take from
// it: the number of pixels set, the sums of their coordinates and their box,
// without a list of the pixels.
#ifndef VELLUM_QR_REGION_FILL_H
#define VELLUM_QR_REGION_FILL_H

#include "decoders/framework/containers.h"
#include "decoders/framework/image_ops.h"

#include <cstdint>

namespace vellum::qr {

struct RegionSums {
    int64_t count;  // pixels set, a pixel set twice counted twice
    int64_t sx, sy;
    Box box;
    bool reachedBorder;  // stopped at the window border (stopAtBorder only)
};

// Adds the span a..b of row y (n = b - a + 1 pixels) to a fill's count,
// sums and box.
inline void AddFillSpan(RegionSums* out, int y, int a, int b, int n) {
    out->count += n;
    out->sx += static_cast<int64_t>(a + b) * n / 2;
    out->sy += static_cast<int64_t>(y) * n;
    if (a < out->box.minX) out->box.minX = a;
    if (b > out->box.maxX) out->box.maxX = b;
    if (y < out->box.minY) out->box.minY = y;
    if (y > out->box.maxY) out->box.maxY = y;
}

// Pushes (x, y) on a fill's stack (a DynArray of Point): a plain store
// while there is room. False when the stack cannot grow.
inline bool PushFillPoint(DynArray* stack, int x, int y) {
    if (stack->count < stack->capacity) {
        static_cast<Point*>(stack->data)[stack->count++] = Point{x, y};
        return true;
    }
    const Point p{x, y};
    return DynArrayPush(stack, &p);
}

// Fills the region of (seedX, seedY) in a w x h window (rows w bytes apart)
// up to `border` pixels with `newValue`, visiting the pixels in the order
// FloodFillRegion does, so that count, sums and box are those of its point
// list. With stopAtBorder the fill stops at the first span that touches the
// window's outermost rows or columns (reachedBorder; the other fields and
// the window are then partly filled). `stack` is scratch (a DynArray of
// Point). False when the stack cannot grow.
bool FillRegionSums(uint8_t* window, int w, int h, int seedX, int seedY, uint8_t newValue, uint8_t border,
                    bool stopAtBorder, DynArray* stack, RegionSums* out);

// A w x h window that lies wholly inside the image, its top-left pixel at
// `from` (rows `stride` bytes apart): what CopyWindowAround copies there,
// without library calls (fill windows are mostly a few dozen pixels wide).
void CopyInnerWindow(uint8_t* window, int w, int h, const uint8_t* from, int stride);

}  // namespace vellum::qr

#endif
