// Points and segments: steps along a direction, derived segments, distances.
#include "decoders/framework/geometry.h"

#include <cmath>

// Moves from (x0, y0) by distance along the direction of point 1 to point 2; a negative distance
// moves backwards. With direction (0,0) to (3,4), length 5, a distance of 10 from (1,1) gives 7
// and 9.
int32_t StepAlongDirection(int32_t x1, int32_t y1, int32_t x2, int32_t y2, double distance,
                           int32_t x0, int32_t y0, Point* out) {
    if (!out) return GEOMETRY_BAD_ARGUMENT;
    const double dx = static_cast<double>(x2) - x1;
    const double dy = static_cast<double>(y2) - y1;
    const double len = std::sqrt(dx * dx + dy * dy);
    // Coinciding points give no direction, so the start point is returned instead of dividing by
    // zero.
    if (len == 0.0) {
        *out = Point{x0, y0};
        return GEOMETRY_OK;
    }
    out->x = TruncateAfterAddingHalf(x0 + distance * dx / len);
    out->y = TruncateAfterAddingHalf(y0 + distance * dy / len);
    return GEOMETRY_OK;
}

int32_t MakeSegmentReversed(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Segment* out) {
    if (!out) return GEOMETRY_BAD_ARGUMENT;
    *out = Segment{x2, y2, x1, y1};
    return GEOMETRY_OK;
}

int32_t ParallelSegmentAt(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x0,
                          int32_t y0, Segment* out) {
    if (!out) return GEOMETRY_BAD_ARGUMENT;
    *out = Segment{x0, y0, x0 + x2 - x1, y0 + y2 - y1};
    return GEOMETRY_OK;
}

// Turns the vector (dx, dy) into (-dy, dx), a quarter turn of the same length. For (0,0) to (3,1)
// placed at (5,5) the segment ends at (4,8).
int32_t PerpendicularSegmentAt(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x0,
                               int32_t y0, Segment* out) {
    if (!out) return GEOMETRY_BAD_ARGUMENT;
    *out = Segment{x0, y0, x0 + y1 - y2, y0 + x2 - x1};
    return GEOMETRY_OK;
}

// Squaring avoids a square root but drops the sign, so opposite directions give 1 just as equal
// ones do.
double CosSquaredBetween(double dx1, double dy1, double dx2, double dy2) {
    const double n = (dx1 * dx1 + dy1 * dy1) * (dx2 * dx2 + dy2 * dy2);
    if (n == 0.0) return 0.0;  // a zero vector has no direction
    const double dot = dx1 * dx2 + dy1 * dy2;
    return dot * dot / n;
}

// Measures to the infinite line, not the segment: for (0,0) to (4,0) and the point (9,3), e is -12
// and the result 144 / 16 = 9.
double PointLineDistanceSquared(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t px,
                                int32_t py) {
    const int64_t dx = static_cast<int64_t>(x2) - x1;
    const int64_t dy = static_cast<int64_t>(y2) - y1;
    const int64_t len2 = dx * dx + dy * dy;
    // With both ends equal there is no line, and the distance to that single point is used.
    if (len2 == 0) {
        const double ex = static_cast<double>(px) - x1;
        const double ey = static_cast<double>(py) - y1;
        return ex * ex + ey * ey;
    }
    // The cross product (px - x1) * dy - (py - y1) * dx, multiplied out.
    const int64_t e = static_cast<int64_t>(px) * dy + static_cast<int64_t>(y1) * x2 -
                      static_cast<int64_t>(py) * dx - static_cast<int64_t>(x1) * y2;
    const double ed = static_cast<double>(e);
    return ed * ed / static_cast<double>(len2);
}

int32_t PointDistanceSquared(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    const int64_t dx = static_cast<int64_t>(x2) - x1;
    const int64_t dy = static_cast<int64_t>(y2) - y1;
    const int64_t d = dx * dx + dy * dy;
    // Saturates instead of wrapping: points 50000 apart give 2500000000, which is returned as
    // INT32_MAX.
    return d > INT32_MAX ? INT32_MAX : static_cast<int32_t>(d);
}
