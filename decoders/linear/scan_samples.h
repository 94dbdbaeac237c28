// Grey samples along one scan line, point for point those of the
// framework's SampleAlongLine (the same Bresenham walk, samples outside the
// image set to the fill value), in a loop that tests the image bounds only
// where the walk can leave the image.
#ifndef VELLUM_LINEAR_SCAN_SAMPLES_H
#define VELLUM_LINEAR_SCAN_SAMPLES_H

#include <stdint.h>

namespace vellum::linear {

// The walk from (x0, y0) to (x1, y1), at most max samples; returns their
// number, or -5 for bad arguments (as SampleAlongLine with count 0).
int32_t SampleScanLine(const uint8_t* image, int32_t width, int32_t height, int32_t stride,
                       int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t* out, int32_t max,
                       uint8_t fill);

}  // namespace vellum::linear

#endif
