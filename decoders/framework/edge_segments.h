/* Straight edge segments of a grey image: gradient maxima are marked in edge
 * maps, connected edge pixels grouped, a line fitted to each group and the
 * straight ones kept; near-collinear pieces are merged, optionally joined
 * across gaps, and short ones dropped.
 *
 * A segment's orientation encodes the polarity of its edge: for a steep edge
 * running dark-to-light from left to right the segment points upward (from
 * its larger y to its smaller y), for light-to-dark it points downward; for a
 * flat edge dark-to-light from top to bottom it points leftward, the other
 * polarity rightward. */
#ifndef VELLUM_EDGE_SEGMENTS_H
#define VELLUM_EDGE_SEGMENTS_H

#include <stdint.h>

#include "decoders/framework/containers.h"
#include "decoders/framework/geometry.h"

#ifdef __cplusplus
extern "C" {
#endif

#define EDGE_SEGMENTS_OK 0
#define EDGE_SEGMENTS_NO_MEMORY (-4)
#define EDGE_SEGMENTS_BAD_ARGUMENT (-5)

/* Octant 1..8 of the vector (sx, sy). */
int32_t GradientOctant(int32_t sx, int32_t sy);

/* Sobel gradients, left minus right (gx) and top minus bottom (gy), of every
 * interior pixel into width x height arrays (stride = width); border pixels
 * get 0. 0 or -5. */
int32_t SobelGradients(const uint8_t* image, int32_t width, int32_t height, int32_t stride,
                       int16_t* gx, int16_t* gy);

/* Extracts the straight segments of one edge map (non-zero = edge pixel; its
 * pixels are cleared). gx and gy have stride width. The segments (Segment
 * elements) are appended to out, which must be initialized for Segment
 * elements. Returns the number of segments in out, or -4 (out keeps what it
 * held before the call), -5 for bad arguments. */
int32_t ExtractEdgeSegments(uint8_t* edgeMap, int32_t width, int32_t height, int32_t stride,
                            const int16_t* gx, const int16_t* gy, int32_t minLength,
                            int32_t mergeDistance, int32_t joinDistance, int32_t minKeep,
                            DynArray* out);

/* The same, with each edge pixel's Sobel gradient taken from the image it
 * was found in (imageStride bytes per row) instead of gradient arrays: the
 * same segments as ExtractEdgeSegments with SobelGradients of that image,
 * without their 4 bytes per pixel. */
int32_t ExtractEdgeSegmentsOfImage(uint8_t* edgeMap, int32_t width, int32_t height,
                                   int32_t stride, const uint8_t* image, int32_t imageStride,
                                   int32_t minLength, int32_t mergeDistance,
                                   int32_t joinDistance, int32_t minKeep, DynArray* out);

/* Merges near-collinear segments whose end and start lie closer than
 * distance; returns the new count. */
int32_t MergeEdgeSegments(DynArray* list, int32_t distance);

/* Appends a joined segment for every pair that continues across a gap
 * shorter than distance (0: nothing is joined); returns the new count, or -4. */
int32_t JoinEdgeSegments(DynArray* list, int32_t distance);

/* Builds the vertical, horizontal, diagonal and anti-diagonal edge maps of
 * the image and extracts the segments of each into the four lists (each
 * initialized for Segment elements). edgeMapOut (width x height bytes, may be
 * null) receives the union of the four maps, 255 = edge. 0, -4 or -5. */
int32_t FindDirectionalSegments(const uint8_t* image, int32_t width, int32_t height,
                                int32_t stride, uint8_t* edgeMapOut, int32_t level,
                                int32_t minLength, int32_t mergeDistance, int32_t joinDistance,
                                int32_t minKeep, DynArray* verticalList, DynArray* horizontalList,
                                DynArray* diagonalList, DynArray* antiDiagonalList);

#ifdef __cplusplus
}
#endif

#endif
