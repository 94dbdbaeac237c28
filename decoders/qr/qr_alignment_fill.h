// The region fill of the alignment search, bounded: the search rejects every
// region whose box grows wider or taller than a limit, so a fill stops as
// soon as its box passes the limit instead of covering, say, half a large
// symbol's modules. A region left behind partly filled is marked with a
// third value, and a later fill that meets that value stops at once: it is
// in the same region (the fill is 8-connected), which is too large as well.
// A fill that completes sets, counts and sums what FillRegionSums would, in
// the same order.
#ifndef VELLUM_QR_ALIGNMENT_FILL_H
#define VELLUM_QR_ALIGNMENT_FILL_H

#include "decoders/framework/containers.h"
#include "decoders/qr/qr_region_fill.h"

#include <cstdint>

namespace vellum::qr {

struct BoundedFill {
    uint8_t value;       // the fill's value, which is also where it stops
    uint8_t abandoned;   // the mark of regions found too large
    double widthLimit;   // a region is too large when maxX - minX > widthLimit
    double heightLimit;  // ... or maxY - minY > heightLimit
};

// True when the window holds no value but 0 and 255 (the bounded fill's
// marks must not be among its values).
bool TwoValuedWindow(const uint8_t* window, int count);

// 1: the region was filled whole (out as FillRegionSums gives it); 0: it is
// too large (the part visited is marked `abandoned`); -4 when the scratch
// arrays (Point stack, Span list) cannot grow.
int FillRegionBounded(uint8_t* window, int w, int h, int seedX, int seedY, const BoundedFill& fill, DynArray* stack,
                      DynArray* spans, RegionSums* out);

struct FillSpan {
    int32_t y, a, b;
};

}  // namespace vellum::qr

#endif
