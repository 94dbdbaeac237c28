// Lines in the form a*x + b*y + c = 0: normal form, evaluation, intersection.
#include "decoders/framework/geometry.h"

#include <cmath>

// Brings lines to a normal form, y = a*x + c or x = -c, and evaluates, spans and intersects them
// in it. The functions taking coefficients normalize their own copies first, so callers may pass
// any scale. Intersections of lines given by points use integers instead and round once, at the
// end.
int32_t NormalizeLine(Line* line) {
    if (!line) return GEOMETRY_BAD_ARGUMENT;
    if (line->b == -1.0) return GEOMETRY_OK;
    if (line->b != 0.0) {
        // Dividing by -b turns 2x + 4y - 8 = 0 into y = -0.5x + 2. b is replaced last because both
        // divisions need it.
        line->a = -line->a / line->b;
        line->c = -line->c / line->b;
        line->b = -1.0;
        return GEOMETRY_OK;
    }
    // a = b = 0 describes no line at all.
    if (line->a == 0.0) return GEOMETRY_BAD_ARGUMENT;
    if (line->a != 1.0) {
        line->c = line->c / line->a;
        line->a = 1.0;
    }
    return GEOMETRY_OK;
}

int32_t LineFromPoints(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Line* out) {
    if (!out) return GEOMETRY_BAD_ARGUMENT;
    // Two equal points also end here and give the vertical line through them.
    if (x1 == x2) {
        *out = Line{1.0, 0.0, -static_cast<double>(x1)};
        return GEOMETRY_OK;
    }
    const double k = (static_cast<double>(y2) - y1) / (static_cast<double>(x2) - x1);
    *out = Line{k, -1.0, y1 - x1 * k};
    return GEOMETRY_OK;
}

// A result of 0 can be a real x or mean that there is none, so callers must rule out horizontal
// and invalid lines themselves.
int32_t LineXAtY(double a, double b, double c, int32_t y) {
    Line l{a, b, c};
    if (NormalizeLine(&l) != GEOMETRY_OK) return 0;
    if (l.b == 0.0) return RoundHalfAwayFromZero(-l.c);
    if (l.a == 0.0) return 0;  // horizontal: no single x
    return RoundHalfAwayFromZero((y - l.c) / l.a);
}

int32_t LineYAtX(double a, double b, double c, int32_t x) {
    Line l{a, b, c};
    if (NormalizeLine(&l) != GEOMETRY_OK) return 0;
    if (l.b == 0.0) return 0;  // vertical: no single y
    return RoundHalfAwayFromZero(l.a * x + l.c);
}

int32_t LineSpanInExtent(double a, double b, double c, int32_t extent, Segment* out) {
    if (!out) return GEOMETRY_BAD_ARGUMENT;
    if (extent <= 0) extent = 100;
    Line l{a, b, c};
    if (NormalizeLine(&l) != GEOMETRY_OK) return GEOMETRY_BAD_ARGUMENT;
    // Flat lines are evaluated at x = 0 and x = extent, steep ones at y = 0 and y = extent, which
    // avoids dividing by a small slope. With extent 200, y = 2x - 40 gives (20,0)-(120,200). The
    // computed coordinate is not clipped to the extent.
    if (l.b != 0.0 && std::fabs(l.a) < 1.0) {
        *out = Segment{0, LineYAtX(l.a, l.b, l.c, 0), extent, LineYAtX(l.a, l.b, l.c, extent)};
    } else if (l.b != 0.0) {
        *out = Segment{LineXAtY(l.a, l.b, l.c, 0), 0, LineXAtY(l.a, l.b, l.c, extent), extent};
    } else {
        const int32_t x = RoundHalfAwayFromZero(-l.c);
        *out = Segment{x, 0, x, extent};
    }
    return GEOMETRY_OK;
}

int32_t IntersectLines(double a1, double b1, double c1, double a2, double b2, double c2,
                       Point* out) {
    // Cross products find parallel lines without a division. The comparison is exact, so nearly
    // parallel lines pass and can meet very far away.
    if (a1 * b2 == a2 * b1) return GEOMETRY_DEGENERATE;
    if (!out) return GEOMETRY_OK;
    Line l1{a1, b1, c1};
    Line l2{a2, b2, c2};
    // Neither can be a = b = 0 here: that would have made the test above equal.
    NormalizeLine(&l1);
    NormalizeLine(&l2);
    double x;
    double y;
    if (l1.b == 0.0) {
        x = -l1.c;
        y = l2.a * x + l2.c;
    } else if (l2.b == 0.0) {
        x = -l2.c;
        y = l1.a * x + l1.c;
    } else {
        // Equates the two right sides: y = x and y = -x + 4 give (0 - 4) / (-1 - 1) = 2.
        x = (l1.c - l2.c) / (l2.a - l1.a);
        y = l2.a * x + l2.c;
    }
    out->x = RoundHalfAwayFromZero(x);
    out->y = RoundHalfAwayFromZero(y);
    return GEOMETRY_OK;
}

namespace {

// n / d rounded half away from zero, d != 0.
int64_t DivideRounded(int64_t n, int64_t d) {
    const bool sameSign = n == 0 || ((n > 0) == (d > 0));
    return sameSign ? (2 * n + d) / (2 * d) : (2 * n - d) / (2 * d);
}

}  // namespace

int32_t IntersectPointLinesInt(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3,
                               int32_t y3, int32_t x4, int32_t y4, Point* out) {
    // 64-bit products: frame coordinates squared times a determinant overflow
    // 32 bits quickly.
    const int64_t d = static_cast<int64_t>(y4 - y3) * (x2 - x1) -
                      static_cast<int64_t>(x4 - x3) * (y2 - y1);
    // Also zero when either pair consists of two equal points.
    if (d == 0) return GEOMETRY_DEGENERATE;
    if (!out) return GEOMETRY_OK;
    // t / d is the position of the crossing along the first line, 0 at point 1 and 1 at point 2.
    // For (0,0)-(4,4) and (0,4)-(4,0), d = -32 and t = -16, so it lies halfway, at (2,2).
    const int64_t t = static_cast<int64_t>(x3 - x1) * (y4 - y3) -
                      static_cast<int64_t>(y3 - y1) * (x4 - x3);
    out->x = static_cast<int32_t>(DivideRounded(x1 * d + t * (x2 - x1), d));
    out->y = static_cast<int32_t>(DivideRounded(y1 * d + t * (y2 - y1), d));
    return GEOMETRY_OK;
}

int32_t IntersectPointLines(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3,
                            int32_t y3, int32_t x4, int32_t y4, Point* out) {
    return IntersectPointLinesInt(x1, y1, x2, y2, x3, y3, x4, y4, out);
}
