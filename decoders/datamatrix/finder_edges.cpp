#include "decoders/datamatrix/finder_edges.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace dm {

namespace {

constexpr double kStep = 0.25;

struct Hit {
    double t;
    double depth;
};

// Least-squares depth = a * t + b over the hits.
bool FitDepth(const std::vector<Hit>& hits, double* a, double* b) {
    double n = 0, st = 0, sd = 0, stt = 0, std_ = 0;
    for (const Hit& h : hits) {
        n += 1;
        st += h.t;
        sd += h.depth;
        stt += h.t * h.t;
        std_ += h.t * h.depth;
    }
    if (n < 2) return false;
    const double den = n * stt - st * st;
    if (std::fabs(den) < 1e-9) return false;
    *a = (n * std_ - st * sd) / den;
    *b = (sd - *a * st) / n;
    return true;
}

}  // namespace

EdgeLine FitSideEdge(const BinaryImage& image, const Candidate& cand, int k) {
    EdgeLine out{};
    const Vec2 A = cand.corner[k % 4], B = cand.corner[(k + 1) % 4];
    const Vec2 C = cand.corner[(k + 2) % 4];
    double ux = B.x - A.x, uy = B.y - A.y;
    const double len = std::hypot(ux, uy);
    const double across = std::hypot(C.x - B.x, C.y - B.y);
    if (len < 3 || across < 3) return out;
    ux /= len;
    uy /= len;
    // Outward normal: away from the opposite side.
    double nx = -uy, ny = ux;
    if ((C.x - B.x) * nx + (C.y - B.y) * ny > 0) {
        nx = -nx;
        ny = -ny;
    }
    // The rectangle encloses the finder and, nearly always, the timing modules;
    // a small margin keeps neighbouring print out of the scans.
    const double margin = std::max(2.0, 0.03 * across);
    const double maxDepth = margin + 0.6 * across;
    const int samples = std::clamp(static_cast<int>(len / 1.5), 12, 160);

    std::vector<Hit> hits;
    hits.reserve(static_cast<size_t>(samples));
    for (int i = 0; i < samples; ++i) {
        const double t = len * (0.04 + 0.92 * (i + 0.5) / samples);
        const double sx = A.x + ux * t + nx * margin, sy = A.y + uy * t + ny * margin;
        // A scan that starts on dark print (a frame close around the quiet
        // zone) first walks to the light of the quiet zone.
        double d = 0;
        while (d <= 2 * margin && image.At(sx - nx * d, sy - ny * d)) d += kStep;
        if (d > 2 * margin) continue;
        double prev = d;
        for (; d <= maxDepth; d += kStep) {
            if (image.At(sx - nx * d, sy - ny * d)) {
                hits.push_back(Hit{t, (prev + d) / 2});
                break;
            }
            prev = d;
        }
    }
    if (static_cast<int>(hits.size()) < samples / 3) return out;

    // The outer envelope: fit, drop the hits that lie deeper, refit.
    double a = 0, b = 0;
    std::vector<Hit> kept = hits;
    const double tolerances[] = {0.0, 0.0, 1.0, 1.0, 1.0};
    for (double tol : tolerances) {
        if (!FitDepth(kept, &a, &b)) return out;
        std::vector<Hit> next;
        for (const Hit& h : hits)
            if (h.depth <= a * h.t + b + tol + 0.5) next.push_back(h);
        if (next.size() < 3) break;
        kept.swap(next);
    }
    if (!FitDepth(kept, &a, &b)) return out;
    int on = 0;
    for (const Hit& h : hits)
        if (std::fabs(h.depth - (a * h.t + b)) <= 1.5) ++on;
    out.solidity = static_cast<double>(on) / samples;
    const Vec2 p0{A.x + nx * (margin - b), A.y + ny * (margin - b)};
    const Vec2 p1{A.x + ux * len + nx * (margin - (a * len + b)), A.y + uy * len + ny * (margin - (a * len + b))};
    const double dl = std::hypot(p1.x - p0.x, p1.y - p0.y);
    if (dl < 1e-6) return out;
    out.point = p0;
    out.direction = Vec2{(p1.x - p0.x) / dl, (p1.y - p0.y) / dl};
    out.valid = true;
    return out;
}

bool IntersectEdges(const EdgeLine& a, const EdgeLine& b, Vec2* out) {
    const double den = a.direction.x * b.direction.y - a.direction.y * b.direction.x;
    if (std::fabs(den) < 0.2) return false;  // closer than about 12 degrees to parallel
    const double dx = b.point.x - a.point.x, dy = b.point.y - a.point.y;
    const double t = (dx * b.direction.y - dy * b.direction.x) / den;
    out->x = a.point.x + a.direction.x * t;
    out->y = a.point.y + a.direction.y * t;
    return true;
}

}  // namespace dm
