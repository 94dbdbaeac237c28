#include "decoders/datamatrix/components.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace dm {

namespace {

constexpr int kMinPixels = 16;
constexpr int kMinSide = 6;
constexpr double kMaxFill = 0.9;

uint64_t Load8(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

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
    // Runs of dark pixels, row by row; runs are joined into 8-connected
    // components by union-find, each component's root being its first run in
    // raster order (the order in which a pixel scan meets the components).
    struct Run {
        int x0, x1, y;
    };
    std::vector<Run> runs;
    std::vector<int32_t> rowStart(static_cast<size_t>(h) + 1, 0);
    for (int y = 0; y < h; ++y) {
        rowStart[static_cast<size_t>(y)] = static_cast<int32_t>(runs.size());
        const uint8_t* row = image.dark.data() + static_cast<size_t>(y) * static_cast<size_t>(w);
        // Eight pixels at a time through light stretches and dark runs.
        constexpr uint64_t kAllDark = 0x0101010101010101ull;
        int x = 0;
        while (x < w) {
            while (x + 8 <= w && Load8(row + x) == 0) x += 8;
            while (x < w && !row[x]) ++x;
            if (x == w) break;
            const int x0 = x;
            while (x + 8 <= w && Load8(row + x) == kAllDark) x += 8;
            while (x < w && row[x]) ++x;
            runs.push_back(Run{x0, x - 1, y});
        }
    }
    rowStart[static_cast<size_t>(h)] = static_cast<int32_t>(runs.size());
    const size_t n = runs.size();
    std::vector<int32_t> parent(n);
    for (size_t i = 0; i < n; ++i) parent[i] = static_cast<int32_t>(i);
    auto find = [&](int32_t i) {
        while (parent[static_cast<size_t>(i)] != i) {
            parent[static_cast<size_t>(i)] = parent[static_cast<size_t>(parent[static_cast<size_t>(i)])];
            i = parent[static_cast<size_t>(i)];
        }
        return i;
    };
    for (int y = 1; y < h; ++y) {
        int32_t a = rowStart[static_cast<size_t>(y) - 1];
        const int32_t aEnd = rowStart[static_cast<size_t>(y)];
        const int32_t bEnd = rowStart[static_cast<size_t>(y) + 1];
        for (int32_t b = aEnd; b < bEnd; ++b) {
            const Run& rb = runs[static_cast<size_t>(b)];
            // Runs above that end before this one's left neighbour touch
            // neither it nor any later run of the row.
            while (a < aEnd && runs[static_cast<size_t>(a)].x1 + 1 < rb.x0) ++a;
            for (int32_t k = a; k < aEnd && runs[static_cast<size_t>(k)].x0 <= rb.x1 + 1; ++k) {
                const int32_t ra = find(k), rr = find(b);
                if (ra < rr) parent[static_cast<size_t>(rr)] = ra;
                else if (rr < ra) parent[static_cast<size_t>(ra)] = rr;
            }
        }
    }
    struct Stats {
        int count = 0, minX = 0, maxX = 0, minY = 0, maxY = 0;
    };
    // Component statistics, indexed by root run; from here on every run's
    // parent is its root.
    std::vector<Stats> stats(n);
    for (size_t i = 0; i < n; ++i) {
        const int32_t r = find(static_cast<int32_t>(i));
        parent[i] = r;
        const Run& run = runs[i];
        Stats& st = stats[static_cast<size_t>(r)];
        if (st.count == 0) {
            st.minX = run.x0, st.maxX = run.x1, st.minY = run.y, st.maxY = run.y;
        } else {
            st.minX = std::min(st.minX, run.x0);
            st.maxX = std::max(st.maxX, run.x1);
            st.maxY = run.y;  // runs come in raster order
        }
        st.count += run.x1 - run.x0 + 1;
    }
    struct Found {
        int pixels;
        std::vector<Vec2> hull;
    };
    std::vector<Vec2> outline;
    int floor = 0;
    std::vector<Found> found;
    // The runs of each component, in raster order, for the outlines that are
    // needed: gathered lazily by a linked list through the runs.
    std::vector<int32_t> firstRun, nextRun;
    std::vector<int> rowMin(static_cast<size_t>(h)), rowMax(static_cast<size_t>(h));
    for (size_t r = 0; r < n; ++r) {
        if (parent[r] != static_cast<int32_t>(r)) continue;
        const Stats& st = stats[r];
        const int count = st.count, minX = st.minX, maxX = st.maxX, minY = st.minY, maxY = st.maxY;
        if (count < kMinPixels || std::max(maxX - minX, maxY - minY) + 1 < kMinSide ||
            std::min(maxX - minX, maxY - minY) + 1 < 3)
            continue;
        // Only a component that can still be among the largest pays for
        // its outline.
        if (count <= floor) continue;
        if (firstRun.empty()) {
            firstRun.assign(n, -1);
            nextRun.assign(n, -1);
            for (size_t i = n; i-- > 0;) {
                nextRun[i] = firstRun[static_cast<size_t>(parent[i])];
                firstRun[static_cast<size_t>(parent[i])] = static_cast<int32_t>(i);
            }
        }
        for (int y = minY; y <= maxY; ++y) rowMin[static_cast<size_t>(y)] = w, rowMax[static_cast<size_t>(y)] = -1;
        for (int32_t i = firstRun[r]; i >= 0; i = nextRun[static_cast<size_t>(i)]) {
            const Run& run = runs[static_cast<size_t>(i)];
            rowMin[static_cast<size_t>(run.y)] = std::min(rowMin[static_cast<size_t>(run.y)], run.x0);
            rowMax[static_cast<size_t>(run.y)] = std::max(rowMax[static_cast<size_t>(run.y)], run.x1);
        }
        outline.clear();
        for (int y = minY; y <= maxY; ++y) {
            if (rowMax[static_cast<size_t>(y)] < 0) continue;
            // Pixel corners, so that the rectangle encloses whole pixels.
            const double l = rowMin[static_cast<size_t>(y)], rr = rowMax[static_cast<size_t>(y)] + 1.0;
            outline.push_back(Vec2{l, static_cast<double>(y)});
            outline.push_back(Vec2{l, y + 1.0});
            outline.push_back(Vec2{rr, static_cast<double>(y)});
            outline.push_back(Vec2{rr, y + 1.0});
        }
        found.push_back(Found{count, ConvexHull(outline)});
        if (found.size() >= 2 * static_cast<size_t>(maxCount)) {
            std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.pixels > b.pixels; });
            found.resize(static_cast<size_t>(maxCount));
            floor = found.back().pixels;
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
