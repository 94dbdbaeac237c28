// Least-squares line fits through point sets, in both regression directions.
#include "decoders/framework/geometry.h"
#include "decoders/framework/line_fitting.h"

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

int32_t FitLineOfSolidBox(int32_t minX, int32_t minY, int32_t maxX, int32_t maxY, int32_t xOnY,
                          Line* out) {
    if (!out || minX < 0 || minY < 0 || maxX < minX || maxY < minY || maxX >= 32768 ||
        maxY >= 32768)
        return GEOMETRY_BAD_ARGUMENT;
    const int64_t w = static_cast<int64_t>(maxX) - minX + 1;
    const int64_t h = static_cast<int64_t>(maxY) - minY + 1;
    // Four times the sums of squared deviations: h w (w^2 - 1) / 3 and
    // w h (h^2 - 1) / 3, integers (three consecutive numbers have a multiple
    // of 3); kept where the point sums are exact, else the caller lists.
    const int64_t sxx4 = h * (w * (w * w - 1) / 3);
    const int64_t syy4 = w * (h * (h * h - 1) / 3);
    if (sxx4 >= (int64_t{1} << 50) || syy4 >= (int64_t{1} << 50)) return GEOMETRY_DEGENERATE;
    Moments m;
    // The sums of x and y are integers, their true means (minX + maxX) / 2
    // and (minY + maxY) / 2: the division rounds to exactly these.
    m.mx = (static_cast<double>(minX) + static_cast<double>(maxX)) / 2.0;
    m.my = (static_cast<double>(minY) + static_cast<double>(maxY)) / 2.0;
    m.sxx = static_cast<double>(sxx4) / 4.0;
    m.syy = static_cast<double>(syy4) / 4.0;
    // The deviations in x sum to 0 in every row: sxy is exactly 0 (+0, as
    // a sum that starts at +0 and comes to 0 exactly).
    m.sxy = 0.0;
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
