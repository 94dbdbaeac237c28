// Scan-line samples: one pointer stepped along the walk where both ends lie
// in the image (the walk never leaves the box of its ends), the walk's own
// points tested against the image otherwise.
#include "decoders/linear/scan_samples.h"

#include <cstddef>

#include "decoders/framework/line_walk.h"

namespace vellum::linear {

int32_t SampleScanLine(const uint8_t* image, int32_t width, int32_t height, int32_t stride,
                       int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t* out, int32_t max,
                       uint8_t fill) {
    if (!image || !out || width <= 0 || height <= 0 || max <= 0) return -5;
    const int64_t rowStep = stride > width ? stride : width;
    LineWalk walk(Point{x0, y0}, Point{x1, y1});
    const int64_t n = walk.Length() < max ? walk.Length() : max;
    const auto inside = [width, height](int64_t x, int64_t y) {
        return static_cast<uint64_t>(x) < static_cast<uint64_t>(width) &&
               static_cast<uint64_t>(y) < static_cast<uint64_t>(height);
    };
    if (walk.major == 0 || !inside(x0, y0) || !inside(x1, y1)) {
        for (int64_t i = 0; i < n; ++i) {
            out[i] = inside(walk.x, walk.y) ? image[walk.y * rowStep + walk.x] : fill;
            walk.Advance();
        }
        return static_cast<int32_t>(n);
    }
    // Both ends inside: every point of the walk up to its end is.
    const ptrdiff_t stepX = walk.stepX;
    const ptrdiff_t stepY = walk.stepY * rowStep;
    const ptrdiff_t majorStep = walk.xMajor ? stepX : stepY;
    const ptrdiff_t minorStep = walk.xMajor ? stepY : stepX;
    const int64_t twoMajor = 2 * walk.major, twoMinor = 2 * walk.minor;
    int64_t error = walk.error;
    const uint8_t* p = image + y0 * rowStep + x0;
    for (int64_t i = 0;;) {
        out[i] = *p;
        if (++i == n) break;  // no step past the last point
        if (error >= 0) {
            p += minorStep;
            error -= twoMajor;
        }
        error += twoMinor;
        p += majorStep;
    }
    return static_cast<int32_t>(n);
}

}  // namespace vellum::linear
