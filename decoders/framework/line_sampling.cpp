// Bresenham walks and grey samples along them.
#include "decoders/framework/line_sampling.h"

#include "decoders/framework/line_walk.h"

#include <cstddef>
#include <cstdlib>

namespace {

// A positive count wins even when it runs past the end point, and max caps either choice. Sample
// and TraceLinePoints reject max <= 0 first, so the result is at least 1. For a walk from (0,0) to
// (4,1), which has 5 points, count 0 with max 3 gives 3, and count 9 with max 20 gives 9.
int64_t PointsToWrite(const LineWalk& walk, int32_t count, int32_t max) {
    const int64_t n = count > 0 ? count : walk.Length();
    return n < max ? n : max;
}

int32_t Sample(const uint8_t* image, int32_t width, int32_t height, int32_t stride, int32_t x0,
               int32_t y0, int32_t x1, int32_t y1, Point* points, uint8_t* out, int32_t count,
               int32_t max, uint8_t fill) {
    if (!image || !out || width <= 0 || height <= 0 || max <= 0) return -5;
    // A stride below width, zero included, means packed rows. The 64-bit type keeps y * rowStep
    // from overflowing 32 bits.
    const int64_t rowStep = stride > width ? stride : width;
    LineWalk walk(Point{x0, y0}, Point{x1, y1});
    const int64_t n = PointsToWrite(walk, count, max);
    // A negative coordinate turns into a huge unsigned value, so one comparison per axis rejects
    // both sides.
    const auto inside = [width, height](int64_t x, int64_t y) {
        return static_cast<uint64_t>(x) < static_cast<uint64_t>(width) &&
               static_cast<uint64_t>(y) < static_cast<uint64_t>(height);
    };
    // Up to its end point the walk stays in the box of its ends: with both
    // ends inside, one pointer stepped along it reads every sample.
    if (points == nullptr && walk.major > 0 && n <= walk.Length() && inside(x0, y0) && inside(x1, y1)) {
        // Steps are byte offsets here: one pixel in x is 1 and one pixel in y is a whole row, with
        // the sign of the walk's direction.
        const ptrdiff_t majorStep = walk.xMajor ? walk.stepX : walk.stepY * rowStep;
        const ptrdiff_t minorStep = walk.xMajor ? walk.stepY * rowStep : walk.stepX;
        const int64_t twoMajor = 2 * walk.major, twoMinor = 2 * walk.minor;
        int64_t error = walk.error;
        const uint8_t* p = image + y0 * rowStep + x0;
        for (int64_t i = 0;;) {
            out[i] = *p;
            if (++i == n) break;  // no step past the last point
            // Must mirror LineWalk::Advance, test before update, or the two routes would read
            // different pixels. From (0,0) to (4,1) the error runs -2, 0, -6, -4, so only the
            // second step changes y: (0,0), (1,0), (2,1), (3,1), (4,1).
            if (error >= 0) {
                p += minorStep;
                error -= twoMajor;
            }
            error += twoMinor;
            p += majorStep;
        }
        return static_cast<int32_t>(n);
    }
    // The general route tests each point by itself, because an end may lie outside the image or
    // the walk may run past its end point.
    for (int64_t i = 0; i < n; ++i) {
        out[i] = inside(walk.x, walk.y) ? image[walk.y * rowStep + walk.x] : fill;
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
    // Sample takes null points as a request for grey values only, so a missing array has to be
    // refused here.
    if (!points) return -5;
    return Sample(image, width, height, stride, x0, y0, x1, y1, points, out, count, max, fill);
}
