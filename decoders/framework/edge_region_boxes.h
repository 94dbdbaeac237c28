// The connected regions of an edge map (non-zero = edge pixel, 8-connected)
// with their bounding boxes, found row by row over runs of edge pixels
// without listing their points and without changing the map. Regions come
// in the order of their first pixel in row-major order (their seed), so the
// segment stage fills only the regions whose box can make a segment, in the
// order it would meet them.
#ifndef VELLUM_EDGE_REGION_BOXES_H
#define VELLUM_EDGE_REGION_BOXES_H

#include <stddef.h>
#include <stdint.h>

// One region: its seed (first pixel in row-major order) and its box.
struct EdgeRegionBox {
    int32_t parent;  // while regions are joined; a region's own index once done
    int32_t seedX, seedY;  // seedY is also the box's least y
    int32_t minX, maxX, maxY;
};

struct EdgeRegionBoxes {
    EdgeRegionBox* regions = nullptr;  // in seed order
    int32_t count = 0;
    int32_t capacity = 0;
};

// Finds the regions of the width x height map (rowStep bytes per row); only
// regions that are their own parent (parent == index) are whole regions,
// the others were joined into an earlier one. With minSpan > 0 a region
// whose box spans fewer than minSpan pixels both across (maxX - minX) and
// down (maxY - seedY) is left out, as soon as it is whole, so the list
// stays short on busy maps; every region left is then its own parent.
// false when memory runs out.
bool FindEdgeRegionBoxes(const uint8_t* map, int32_t width, int32_t height, size_t rowStep,
                         int32_t minSpan, EdgeRegionBoxes* out);
void EdgeRegionBoxesFree(EdgeRegionBoxes* boxes);

#endif
