// Bresenham walks and grey samples along them.
#include "decoders/framework/line_sampling.h"

#include "decoders/framework/line_walk.h"

#include <cstdlib>

namespace {

int64_t PointsToWrite(const LineWalk& walk, int32_t count, int32_t max) {
    const int64_t n = count > 0 ? count : walk.Length();
    return n < max ? n : max;
}

int32_t Sample(const uint8_t* image, int32_t width, int32_t height, int32_t stride, int32_t x0,
               int32_t y0, int32_t x1, int32_t y1, Point* points, uint8_t* out, int32_t count,
               int32_t max, uint8_t fill) {
    if (!image || !out || width <= 0 || height <= 0 || max <= 0) return -5;
    const int64_t rowStep = stride > width ? stride : width;
    LineWalk walk(Point{x0, y0}, Point{x1, y1});
    const int64_t n = PointsToWrite(walk, count, max);
    for (int64_t i = 0; i < n; ++i) {
        const bool inside = walk.x >= 0 && walk.x < width && walk.y >= 0 && walk.y < height;
        out[i] = inside ? image[walk.y * rowStep + walk.x] : fill;
        if (points) points[i] = Point{static_cast<int32_t>(walk.x), static_cast<int32_t>(walk.y)};
        walk.Advance();
    }
    return static_cast<int32_t>(n);
}

}  // namespace

int32_t TraceLinePoints(Point from, Point to, Point* out, int32_t count, int32_t max) {
    if (!out || max <= 0) return -5;
    LineWalk walk(from, to);
    const int64_t n = PointsToWrite(walk, count, max);
    for (int64_t i = 0; i < n; ++i) {
        out[i] = Point{static_cast<int32_t>(walk.x), static_cast<int32_t>(walk.y)};
        walk.Advance();
    }
    return static_cast<int32_t>(n);
}

int32_t SampleAlongLine(const uint8_t* image, int32_t width, int32_t height, int32_t stride,
                        int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t* out,
                        int32_t count, int32_t max, uint8_t fill) {
    return Sample(image, width, height, stride, x0, y0, x1, y1, nullptr, out, count, max, fill);
}

int32_t SampleAlongLineWithPoints(const uint8_t* image, int32_t width, int32_t height,
                                  int32_t stride, int32_t x0, int32_t y0, int32_t x1,
                                  int32_t y1, Point* points, uint8_t* out, int32_t count,
                                  int32_t max, uint8_t fill) {
    if (!points) return -5;
    return Sample(image, width, height, stride, x0, y0, x1, y1, points, out, count, max, fill);
}
