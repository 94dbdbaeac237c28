// Projective map between two quadrilaterals, applied to one point.
#include "decoders/framework/geometry.h"

#include <cmath>

// Finds the map that takes the corners of quadFrom to those of quadTo, then applies it to (x, y).
// The ninth coefficient is fixed at 1, leaving eight unknowns for four corner pairs. The system is
// built and solved anew on each call.
int32_t PerspectiveMapPoint(const Quad* quadTo, const Quad* quadFrom, double x, double y,
                            Point* out) {
    if (!quadTo || !quadFrom || !out) return GEOMETRY_BAD_ARGUMENT;
    double m[64];
    double h[8];
    for (int i = 0; i < 4; ++i) {
        const double fx = quadFrom->p[i].x;
        const double fy = quadFrom->p[i].y;
        const double u = quadTo->p[i].x;
        const double v = quadTo->p[i].y;
        double* r0 = m + (2 * i) * 8;
        double* r1 = r0 + 8;
        // Comes from u = (h0 fx + h1 fy + h2) / (h6 fx + h7 fy + 1), multiplied out so that it is
        // linear in h; row1 does the same for v.
        const double row0[8] = {fx, fy, 1, 0, 0, 0, -u * fx, -u * fy};
        const double row1[8] = {0, 0, 0, fx, fy, 1, -v * fx, -v * fy};
        for (int j = 0; j < 8; ++j) {
            r0[j] = row0[j];
            r1[j] = row1[j];
        }
        h[2 * i] = u;
        h[2 * i + 1] = v;
    }
    // h enters as the right-hand side and leaves as the coefficients.
    const int32_t status = SolveLinearSystem(m, h, 8);
    if (status != GEOMETRY_OK) return status;
    const double w = h[6] * x + h[7] * y + 1.0;
    // A zero denominator sends the point to infinity; out is then left untouched.
    if (w == 0.0 || !std::isfinite(w)) return GEOMETRY_DEGENERATE;
    out->x = TruncateAfterAddingHalf((h[0] * x + h[1] * y + h[2]) / w);
    out->y = TruncateAfterAddingHalf((h[3] * x + h[4] * y + h[5]) / w);
    return GEOMETRY_OK;
}
