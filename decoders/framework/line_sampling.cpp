// Bresenham walks and grey samples along them.
#include "decoders/framework/line_sampling.h"

#include <cstdlib>

namespace {

// One Bresenham walk from a start point towards an end point; it may continue
// past the end in the same direction.
struct LineWalk {
    int64_t x, y;
    int64_t stepX, stepY;
    int64_t major, minor;
    int64_t error;
    bool xMajor;

    LineWalk(Point from, Point to) : x(from.x), y(from.y) {
        const int64_t dx = static_cast<int64_t>(to.x) - from.x;
        const int64_t dy = static_cast<int64_t>(to.y) - from.y;
        stepX = dx < 0 ? -1 : 1;
        stepY = dy < 0 ? -1 : 1;
        const int64_t adx = dx < 0 ? -dx : dx;
        const int64_t ady = dy < 0 ? -dy : dy;
        xMajor = adx >= ady;
        major = xMajor ? adx : ady;
        minor = xMajor ? ady : adx;
        error = 2 * minor - major;
    }

    int64_t Length() const { return major + 1; }  // points from start to end

    void Advance() {
        if (major == 0) return;  // a walk from a point to itself stays put
        if (error >= 0) {
            if (xMajor) y += stepY; else x += stepX;
            error -= 2 * major;
        }
        error += 2 * minor;
        if (xMajor) x += stepX; else y += stepY;
    }
};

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
