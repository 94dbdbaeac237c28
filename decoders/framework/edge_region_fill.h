// The edge-segment stage's region fill: one connected region of edge pixels
// (non-zero) cleared to 0 and listed, exactly as FloodFillRegion with new and
// border value 0 lists it (same points, same order, duplicates included), but
// with one stack kept across the regions of an edge map and no per-region
// allocation.
#ifndef VELLUM_EDGE_REGION_FILL_H
#define VELLUM_EDGE_REGION_FILL_H

#include <stdint.h>

#include "decoders/framework/containers.h"
#include "decoders/framework/geometry.h"
#include "decoders/framework/image_ops.h"

struct EdgeRegionFill {
    uint8_t* map = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    size_t rowStep = 0;
    Point* stack = nullptr;  // grown as needed, freed by EdgeRegionFillFree
    int32_t capacity = 0;
};

// Fills the region of the edge pixel (seedX, seedY); points (a DynArray of
// Point) receives every pixel set, box their bounding box. Returns the count
// or -4 when memory runs out.
int32_t EdgeRegionFillRun(EdgeRegionFill* fill, int32_t seedX, int32_t seedY, DynArray* points,
                          Box* box);
void EdgeRegionFillFree(EdgeRegionFill* fill);

#endif
