// Removes, before the segment stage groups an edge map pixel by pixel, every
// 8-connected group of edge pixels whose bounding box spans less than the
// minimum length in both x and y: such a group can never become a segment,
// and the stage would only have cleared it. Groups are found run by run with
// a union-find over the runs of edge pixels of each row, so a group costs a
// few operations per run instead of a fill per pixel. Groups that may become
// segments are left untouched, for the fill that lists their points.
#ifndef VELLUM_EDGE_GROUP_SIEVE_H
#define VELLUM_EDGE_GROUP_SIEVE_H

#include <stddef.h>
#include <stdint.h>

// Clears the small groups of the map (non-zero = edge pixel, rowStep bytes
// per row). Returns the number of runs left in the map (0: the map is clear),
// or -4 when memory runs out (the map is then unchanged).
int32_t ClearSmallEdgeGroups(uint8_t* map, int32_t width, int32_t height, size_t rowStep,
                             int32_t minLength);

#endif
