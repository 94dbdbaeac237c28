// The segments of a list whose start lies near a given point, for the
// merge and join of the edge segment stage: the starts sorted by x once, so
// that each segment's end meets only the starts within reach instead of
// every other segment.
#ifndef VELLUM_EDGE_SEGMENT_STARTS_H
#define VELLUM_EDGE_SEGMENT_STARTS_H

#include <stdint.h>

#include "decoders/framework/geometry.h"

struct EdgeSegmentStarts {
    int32_t count = 0;
    int32_t* order = nullptr;  // segment indices by start x
    int32_t* xs = nullptr;     // their start x, ascending
    int32_t* found = nullptr;  // the last query's indices
    EdgeSegmentStarts() = default;
    EdgeSegmentStarts(const EdgeSegmentStarts&) = delete;
    EdgeSegmentStarts& operator=(const EdgeSegmentStarts&) = delete;
    ~EdgeSegmentStarts();

    // Indexes the starts of segments[0..n). false when memory runs out.
    bool Build(const Segment* segments, int32_t n);

    // The indices j != self, ascending, of the indexed segments whose start
    // (x0, y0) lies closer to (x, y) than distance (dx^2 + dy^2 < distance^2),
    // into found; returns their number.
    int32_t Near(const Segment* segments, int32_t x, int32_t y, int32_t distance, int32_t self);
};

#endif
