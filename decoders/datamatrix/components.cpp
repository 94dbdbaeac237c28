#include "decoders/datamatrix/components.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace dm {

namespace {

constexpr int kMinPixels = 16;
constexpr int kMinSide = 6;
constexpr double kMaxFill = 0.9;

double Cross(const Vec2& o, const Vec2& a, const Vec2& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Convex hull (counter-clockwise in a y-up sense) by the monotone chain.
std::vector<Vec2> ConvexHull(std::vector<Vec2> pts) {
    std::sort(pts.begin(), pts.end(), [](const Vec2& a, const Vec2& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    pts.erase(std::unique(pts.begin(), pts.end(), [](const Vec2& a, const Vec2& b) { return a.x == b.x && a.y == b.y; }), pts.end());
    if (pts.size() < 3) return pts;
    std::vector<Vec2> hull(2 * pts.size());
    size_t k = 0;
    for (const Vec2& p : pts) {
        while (k >= 2 && Cross(hull[k - 2], hull[k - 1], p) <= 0) --k;
        hull[k++] = p;
    }
    for (size_t i = pts.size() - 1, t = k + 1; i-- > 0;) {
        while (k >= t && Cross(hull[k - 2], hull[k - 1], pts[i]) <= 0) --k;
        hull[k++] = pts[i];
    }
    hull.resize(k - 1);
    return hull;
}

// Minimum-area rectangle: one side lies on a hull edge.
bool MinAreaRectangle(const std::vector<Vec2>& hull, Vec2 corner[4]) {
    if (hull.size() < 3) return false;
    double best = -1;
    for (size_t i = 0; i < hull.size(); ++i) {
        const Vec2& a = hull[i];
        const Vec2& b = hull[(i + 1) % hull.size()];
        double ux = b.x - a.x, uy = b.y - a.y;
        const double len = std::hypot(ux, uy);
        if (len == 0) continue;
        ux /= len;
        uy /= len;
        double minU = 1e18, maxU = -1e18, minV = 1e18, maxV = -1e18;
        for (const Vec2& p : hull) {
            const double u = (p.x - a.x) * ux + (p.y - a.y) * uy;
            const double v = -(p.x - a.x) * uy + (p.y - a.y) * ux;
            minU = std::min(minU, u);
            maxU = std::max(maxU, u);
            minV = std::min(minV, v);
            maxV = std::max(maxV, v);
        }
        const double area = (maxU - minU) * (maxV - minV);
        if (best < 0 || area < best) {
            best = area;
            auto at = [&](double u, double v) { return Vec2{a.x + u * ux - v * uy, a.y + u * uy + v * ux}; };
            corner[0] = at(minU, minV);
            corner[1] = at(maxU, minV);
            corner[2] = at(maxU, maxV);
            corner[3] = at(minU, maxV);
        }
    }
    return best > 0;
}

}  // namespace

std::vector<Candidate> FindCandidates(const BinaryImage& image, int maxCount) {
    const int w = image.width, h = image.height;
    std::vector<int32_t> label(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    struct Found {
        int pixels;
        std::vector<Vec2> hull;
    };
    std::vector<Vec2> outline;
    int floor = 0;
    std::vector<Found> found;
    std::vector<int32_t> stack;
    // Per row of a component: its leftmost and rightmost pixel.
    std::vector<int> rowMin(static_cast<size_t>(h)), rowMax(static_cast<size_t>(h));
    int next = 0;
    for (int sy = 0; sy < h; ++sy) {
        for (int sx = 0; sx < w; ++sx) {
            const size_t s = static_cast<size_t>(sy) * static_cast<size_t>(w) + static_cast<size_t>(sx);
            if (!image.dark[s] || label[s] != 0) continue;
            ++next;
            // Span fill: whole runs of a row at a time, 8-connected to the
            // rows above and below.
            int count = 0, minY = sy, maxY = sy, minX = sx, maxX = sx;
            rowMin[static_cast<size_t>(sy)] = w;
            rowMax[static_cast<size_t>(sy)] = -1;
            stack.assign(1, static_cast<int32_t>(s));
            while (!stack.empty()) {
                const int32_t p = stack.back();
                stack.pop_back();
                const int y = p / w;
                int x0 = p % w;
                const size_t row = static_cast<size_t>(y) * static_cast<size_t>(w);
                if (label[row + static_cast<size_t>(x0)] != 0) continue;
                int x1 = x0;
                while (x0 > 0 && image.dark[row + static_cast<size_t>(x0) - 1] && label[row + static_cast<size_t>(x0) - 1] == 0) --x0;
                while (x1 + 1 < w && image.dark[row + static_cast<size_t>(x1) + 1] && label[row + static_cast<size_t>(x1) + 1] == 0) ++x1;
                for (int x = x0; x <= x1; ++x) label[row + static_cast<size_t>(x)] = next;
                count += x1 - x0 + 1;
                if (y < minY) {
                    for (int r = y; r < minY; ++r) rowMin[static_cast<size_t>(r)] = w, rowMax[static_cast<size_t>(r)] = -1;
                    minY = y;
                }
                if (y > maxY) {
                    for (int r = maxY + 1; r <= y; ++r) rowMin[static_cast<size_t>(r)] = w, rowMax[static_cast<size_t>(r)] = -1;
                    maxY = y;
                }
                rowMin[static_cast<size_t>(y)] = std::min(rowMin[static_cast<size_t>(y)], x0);
                rowMax[static_cast<size_t>(y)] = std::max(rowMax[static_cast<size_t>(y)], x1);
                minX = std::min(minX, x0);
                maxX = std::max(maxX, x1);
                for (int ny = y - 1; ny <= y + 1; ny += 2) {
                    if (ny < 0 || ny >= h) continue;
                    const size_t nrow = static_cast<size_t>(ny) * static_cast<size_t>(w);
                    bool inRun = false;
                    for (int x = std::max(0, x0 - 1); x <= std::min(w - 1, x1 + 1); ++x) {
                        const bool open = image.dark[nrow + static_cast<size_t>(x)] && label[nrow + static_cast<size_t>(x)] == 0;
                        if (open && !inRun) stack.push_back(static_cast<int32_t>(nrow + static_cast<size_t>(x)));
                        inRun = open;
                    }
                }
            }
            if (count < kMinPixels || std::max(maxX - minX, maxY - minY) + 1 < kMinSide ||
                std::min(maxX - minX, maxY - minY) + 1 < 3)
                continue;
            // Only a component that can still be among the largest pays for
            // its outline.
            if (count <= floor) continue;
            outline.clear();
            for (int r = minY; r <= maxY; ++r) {
                if (rowMax[static_cast<size_t>(r)] < 0) continue;
                // Pixel corners, so that the rectangle encloses whole pixels.
                const double l = rowMin[static_cast<size_t>(r)], rr = rowMax[static_cast<size_t>(r)] + 1.0;
                outline.push_back(Vec2{l, static_cast<double>(r)});
                outline.push_back(Vec2{l, r + 1.0});
                outline.push_back(Vec2{rr, static_cast<double>(r)});
                outline.push_back(Vec2{rr, r + 1.0});
            }
            found.push_back(Found{count, ConvexHull(outline)});
            if (found.size() >= 2 * static_cast<size_t>(maxCount)) {
                std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.pixels > b.pixels; });
                found.resize(static_cast<size_t>(maxCount));
                floor = found.back().pixels;
            }
        }
    }
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.pixels > b.pixels; });
    std::vector<Candidate> out;
    for (const Found& f : found) {
        if (static_cast<int>(out.size()) >= maxCount) break;
        Candidate c;
        c.pixels = f.pixels;
        if (!MinAreaRectangle(f.hull, c.corner)) continue;
        // A symbol is about half dark; a solid blob (the background of an
        // inverted blank frame, a dark border) is none.
        const double area = std::hypot(c.corner[1].x - c.corner[0].x, c.corner[1].y - c.corner[0].y) *
                            std::hypot(c.corner[2].x - c.corner[1].x, c.corner[2].y - c.corner[1].y);
        if (area > 0 && f.pixels > kMaxFill * area) continue;
        out.push_back(c);
    }
    return out;
}

}  // namespace dm
