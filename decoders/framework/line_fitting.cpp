// Least-squares line fits through point sets, in both regression directions.
#include "decoders/framework/geometry.h"

#include <cmath>

namespace {

struct Moments {
    double mx = 0, my = 0;
    double sxx = 0, syy = 0, sxy = 0;
};

Moments ComputeMoments(const Point* points, int32_t n) {
    Moments m;
    for (int32_t i = 0; i < n; ++i) {
        m.mx += points[i].x;
        m.my += points[i].y;
    }
    m.mx /= n;
    m.my /= n;
    for (int32_t i = 0; i < n; ++i) {
        const double dx = points[i].x - m.mx;
        const double dy = points[i].y - m.my;
        m.sxx += dx * dx;
        m.syy += dy * dy;
        m.sxy += dx * dy;
    }
    return m;
}

// y = k*x + c (or the vertical fallback x = mx).
Line FitYOnX(const Moments& m) {
    if (m.sxx == 0.0) return Line{1.0, 0.0, -m.mx};
    const double k = m.sxy / m.sxx;
    return Line{k, -1.0, m.my - k * m.mx};
}

// x = k*y + c, returned in normal form (or the horizontal fallback y = my).
Line FitXOnY(const Moments& m) {
    if (m.syy == 0.0) return Line{0.0, -1.0, m.my};
    const double k = m.sxy / m.syy;
    Line l{-1.0, k, m.mx - k * m.my};
    NormalizeLine(&l);
    return l;
}

}  // namespace

int32_t FitLineLeastSquares(const Point* points, int32_t n, int32_t xOnY, Line* out) {
    if (!points || !out || n <= 0) return GEOMETRY_BAD_ARGUMENT;
    const Moments m = ComputeMoments(points, n);
    *out = xOnY ? FitXOnY(m) : FitYOnX(m);
    return GEOMETRY_OK;
}

int32_t FitLineBest(const Point* points, int32_t n, Line* out) {
    if (!points || !out || n <= 0) return GEOMETRY_BAD_ARGUMENT;
    const Moments m = ComputeMoments(points, n);

    double scoreYOnX = 0;
    if (m.sxx == 0.0) {
        for (int32_t i = 0; i < n; ++i) scoreYOnX += std::fabs(points[i].x - m.mx);
    } else {
        const double k = m.sxy / m.sxx;
        const double c = m.my - k * m.mx;
        for (int32_t i = 0; i < n; ++i) scoreYOnX += std::fabs(points[i].y - k * points[i].x - c);
    }

    double scoreXOnY = 0;
    if (m.syy == 0.0) {
        for (int32_t i = 0; i < n; ++i) scoreXOnY += std::fabs(points[i].y - m.my);
    } else {
        const double k = m.sxy / m.syy;
        const double c = m.mx - k * m.my;
        for (int32_t i = 0; i < n; ++i) scoreXOnY += std::fabs(points[i].x - k * points[i].y - c);
    }

    *out = scoreXOnY < scoreYOnX ? FitXOnY(m) : FitYOnX(m);
    return GEOMETRY_OK;
}
