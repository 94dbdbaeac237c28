/* Digital lines (Bresenham walks) and grey samples along them.
 * The major axis advances one pixel per point; the error term starts at
 * 2*minor - major; when it is >= 0 the minor axis also advances and the term
 * loses 2*major; then it gains 2*minor. */
#ifndef VELLUM_LINE_SAMPLING_H
#define VELLUM_LINE_SAMPLING_H

#include <stdint.h>

#include "decoders/framework/geometry.h"

#ifdef __cplusplus
extern "C" {
#endif

/* count > 0: exactly count points from the start, continuing past the end
 * point when needed (a walk from a point to itself repeats that point);
 * count <= 0: the points from start to end inclusive. Never more than max.
 * Returns the number written, or -5 (null out, max <= 0). */
int32_t TraceLinePoints(Point from, Point to, Point* out, int32_t count, int32_t max);

/* The grey value at each point of the same walk; points outside the image
 * give fill. Rows advance by max(stride, width). Returns the number written
 * or -5. */
int32_t SampleAlongLine(const uint8_t* image, int32_t width, int32_t height, int32_t stride,
                        int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t* out,
                        int32_t count, int32_t max, uint8_t fill);

/* As SampleAlongLine, also storing each point. */
int32_t SampleAlongLineWithPoints(const uint8_t* image, int32_t width, int32_t height,
                                  int32_t stride, int32_t x0, int32_t y0, int32_t x1,
                                  int32_t y1, Point* points, uint8_t* out, int32_t count,
                                  int32_t max, uint8_t fill);

#ifdef __cplusplus
}
#endif

#endif
