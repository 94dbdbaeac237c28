// Finding where in the grey image a linear symbol lies: straight vertical
// bar edges, the dominant line through their midpoints, and two boundary
// segments that enclose the bars.
#ifndef VELLUM_LINEAR_LOCATE_H
#define VELLUM_LINEAR_LOCATE_H

#include <stdint.h>

#include "decoders/framework/containers.h"
#include "decoders/framework/geometry.h"

namespace vellum::linear {

// A boundary segment: bottom end (larger y) first, then the top end.
struct Boundary {
    int32_t bottomX, bottomY, topX, topY;
};

// Integer cosines and sines (x 1024, truncated) of 90 directions 2 degrees apart.
struct DirectionTable {
    int32_t cosine[90];
    int32_t sine[90];
};
void BuildDirectionTable(DirectionTable* table);

// The vertical-edge map of the image and its straight segments (Segment
// elements appended to out). 0, -4 (out of memory) or -578 (no segment).
int32_t FindVerticalEdgeSegments(const uint8_t* image, int32_t width, int32_t height,
                                 int32_t stride, int32_t level, int32_t minExtent,
                                 int32_t mergeDistance, int32_t joinDistance, int32_t minKeep,
                                 DynArray* out);

// The whole locate step. 0, -4, -578 or -579; on 0 left and right hold the
// two boundary segments.
int32_t LocateSymbol(const uint8_t* image, int32_t width, int32_t height, int32_t stride,
                     const DirectionTable& directions, Boundary* left, Boundary* right);

}  // namespace vellum::linear

#endif
