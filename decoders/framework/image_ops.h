/* Grey-image primitives: histograms, threshold maps, 3x3 local binarization,
 * window copies and a scan-line flood fill. Grey images are 8-bit, row-major;
 * rows advance by max(stride, width). */
#ifndef VELLUM_IMAGE_OPS_H
#define VELLUM_IMAGE_OPS_H

#include <stdint.h>

#include "decoders/framework/containers.h"
#include "decoders/framework/geometry.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Bounding box of a filled region, inclusive. */
typedef struct Box {
    int32_t minX;
    int32_t minY;
    int32_t maxX;
    int32_t maxY;
} Box;

/* Counts of each grey level (hist is cleared first). 0 or -5. */
int32_t BuildGrayHistogram(const uint8_t* image, int32_t width, int32_t height, int32_t stride,
                           int32_t hist[256]);
/* (min + max) >> 1 over the levels with a count > 0; an empty histogram gives
 * min 0, max 255 and 127. */
int32_t HistogramMidLevel(const int32_t hist[256], int32_t* outMax, int32_t* outMin);
/* The same over the levels with a count > 1. */
int32_t HistogramMidLevelStrict(const int32_t hist[256], int32_t* outMax, int32_t* outMin);

/* out = image < map ? low : high; the three buffers share the stride and out
 * may be the image. 0 or -5. */
int32_t BinarizeByThresholdMap(const uint8_t* image, const uint8_t* map, uint8_t* out,
                               int32_t width, int32_t height, int32_t stride, uint8_t low,
                               uint8_t high);
/* One threshold per tile of tileW x tileH pixels (remainder tiles at the right
 * and bottom), written to every pixel of the tile in map (same stride as the
 * image). 0, -4 or -5. */
int32_t BuildTileThresholdMap(const uint8_t* image, int32_t width, int32_t height,
                              int32_t stride, int32_t tileW, int32_t tileH, uint8_t* map);
/* padded holds (width + 2) x (height + 2) samples; out (width x height) gets 1
 * for dark and 0 for light. 0 or -5. */
int32_t LocalBinarize3x3(const uint8_t* padded, int32_t width, int32_t height, uint8_t* out);
/* Fills the winW x winH window with fill, then copies the part of the image
 * under it; the window's top-left corner is (cx - winW/2, cy - winH/2).
 * 0 or -5. */
int32_t CopyWindowAround(uint8_t* window, int32_t winW, int32_t winH, int32_t cx, int32_t cy,
                         const uint8_t* image, int32_t width, int32_t height, int32_t stride,
                         uint8_t fill);
/* Fills the region around the seed bounded by pixels of borderValue with
 * newValue. points (a DynArray of Point, may be null) receives every pixel
 * set, box (may be null) their bounding box. Returns the count, -4 when memory
 * runs out, -5 for bad arguments (seed outside the image). */
int32_t FloodFillRegion(uint8_t* image, int32_t width, int32_t height, int32_t stride,
                        int32_t seedX, int32_t seedY, uint8_t newValue, uint8_t borderValue,
                        DynArray* points, Box* box);

#ifdef __cplusplus
}
#endif

#endif
