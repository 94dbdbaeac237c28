#include "decoders/qr/qr_nested_finder.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vellum::qr {

namespace {

struct Component {
    int64_t sx = 0, sy = 0;
    int32_t area = 0;
    int32_t minX = 0x7fffffff, minY = 0x7fffffff, maxX = -1, maxY = -1;
    int32_t nb[2] = {-1, -1};  // the first two neighbouring components
    bool dark = false;
    bool border = false;  // touches the image edge
    bool many = false;    // more than two neighbours
};

void AddNeighbour(Component& c, int32_t other) {
    if (c.nb[0] == other || c.nb[1] == other) return;
    if (c.nb[0] < 0) c.nb[0] = other;
    else if (c.nb[1] < 0) c.nb[1] = other;
    else c.many = true;
}

// Stone and ring proportions: the light ring and the stone together cover
// 25 module squares, the stone 9; binarization moves both edges by a part of
// a pixel, which matters most at two pixels per module.
constexpr double kMinRingToStone = 1.4;
constexpr double kMaxRingToStone = 6.0;
constexpr int kMinStonePixels = 4;
// Pixels of a region over the area of the quadrilateral through its corners:
// a square seen in perspective fills it; a disc fills 0.64 of its corners'
// square, a ring-shaped letter less.
constexpr double kMinFill = 0.8;
constexpr double kMaxFill = 1.2;

struct Run {
    int32_t x0, x1;  // inclusive
    int32_t id;      // union-find parent, then the component
    bool dark;
};

// The runs of every row of the binarization, row y's from rowStart[y] to
// rowStart[y + 1].
struct Runs {
    std::vector<Run> runs;
    std::vector<int32_t> rowStart;
};

double Cross(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

// Calls visit(x, y) at both ends of every run of components a or b in the
// rows of box: the extremes of a convex function over the region lie there.
template <typename Visit>
void ForRunEnds(const Runs& r, const Component& box, int32_t a, int32_t b, Visit visit) {
    for (int y = box.minY; y <= box.maxY; ++y)
        for (int32_t i = r.rowStart[y]; i < r.rowStart[y + 1]; ++i) {
            const Run& run = r.runs[i];
            if (run.x1 < box.minX) continue;
            if (run.x0 > box.maxX) break;
            if (run.id != a && run.id != b) continue;
            visit(run.x0, y);
            if (run.x1 != run.x0) visit(run.x1, y);
        }
}

// The four corners of the region made of components a and b inside box, in
// turning order (clockwise on screen), pushed half a pixel outwards to the
// region's edge; false when degenerate.
bool QuadCorners(const Runs& r, const Component& box, int32_t a, int32_t b, double cx, double cy, Corner out[4]) {
    double best = -1;
    int ax = 0, ay = 0;
    ForRunEnds(r, box, a, b, [&](int x, int y) {
        const double d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
        if (d > best) {
            best = d;
            ax = x;
            ay = y;
        }
    });
    if (best <= 0) return false;
    best = -1;
    int qx = 0, qy = 0;
    ForRunEnds(r, box, a, b, [&](int x, int y) {
        const double d = static_cast<double>(x - ax) * (x - ax) + static_cast<double>(y - ay) * (y - ay);
        if (d > best) {
            best = d;
            qx = x;
            qy = y;
        }
    });
    if (best <= 0) return false;
    double most = 0, least = 0;
    int px = ax, py = ay, rx = ax, ry = ay;
    ForRunEnds(r, box, a, b, [&](int x, int y) {
        const double s = Cross(qx - ax, qy - ay, x - ax, y - ay);
        if (s > most) {
            most = s;
            px = x;
            py = y;
        } else if (s < least) {
            least = s;
            rx = x;
            ry = y;
        }
    });
    if (most <= 0 || least >= 0) return false;
    // P lies on the positive side of A -> Q, which in image coordinates (y
    // down) is to the right of an observer walking from A to Q: A, R, Q, P
    // turn clockwise on screen, as the module square's corners do.
    const int xs[4] = {ax, rx, qx, px}, ys[4] = {ay, ry, qy, py};
    for (int k = 0; k < 4; ++k) {
        out[k].x = xs[k] + (xs[k] > cx ? 0.5 : -0.5);
        out[k].y = ys[k] + (ys[k] > cy ? 0.5 : -0.5);
    }
    return true;
}

double QuadArea(const Corner q[4]) {
    double s = 0;
    for (int k = 0; k < 4; ++k) s += Cross(q[k].x, q[k].y, q[(k + 1) % 4].x, q[(k + 1) % 4].y);
    return s / 2;
}

bool Filled(double pixels, const Corner q[4]) {
    const double area = QuadArea(q);
    return area > 0 && pixels >= kMinFill * area && pixels <= kMaxFill * area;
}

// Rotates the stone's corners so that corner k lies towards ring corner k.
void AlignCorners(const Corner ring[4], double cx, double cy, Corner stone[4]) {
    int shift = 0;
    double best = -1e300;
    for (int s = 0; s < 4; ++s) {
        double score = 0;
        for (int k = 0; k < 4; ++k) {
            const Corner& r = ring[k];
            const Corner& t = stone[(k + s) % 4];
            score += (r.x - cx) * (t.x - cx) + (r.y - cy) * (t.y - cy);
        }
        if (score > best) {
            best = score;
            shift = s;
        }
    }
    Corner copy[4];
    for (int k = 0; k < 4; ++k) copy[k] = stone[(k + shift) % 4];
    std::copy(copy, copy + 4, stone);
}

}  // namespace

namespace {

// Run-length labelling: runs of one row joined with the runs of the row
// above that touch them (dark ones also diagonally).
void LabelRuns(const uint8_t* binarized, int width, int height, int stride, Runs* r) {
    r->rowStart.assign(static_cast<size_t>(height) + 1, 0);
    std::vector<Run>& runs = r->runs;
    runs.clear();
    runs.reserve(static_cast<size_t>(width) * height / 8 + 16);
    auto root = [&](int32_t a) {
        while (runs[a].id != a) {
            runs[a].id = runs[runs[a].id].id;
            a = runs[a].id;
        }
        return a;
    };
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = binarized + static_cast<size_t>(y) * stride;
        r->rowStart[y] = static_cast<int32_t>(runs.size());
        for (int x = 0; x < width;) {
            const bool d = row[x] == 0;
            int e = x + 1;
            while (e < width && (row[e] == 0) == d) ++e;
            const int32_t id = static_cast<int32_t>(runs.size());
            runs.push_back(Run{x, e - 1, id, d});
            x = e;
        }
        if (y == 0) continue;
        int32_t j = r->rowStart[y - 1];
        const int32_t prevEnd = r->rowStart[y];
        for (int32_t i = r->rowStart[y]; i < static_cast<int32_t>(runs.size()); ++i) {
            const Run cur = runs[i];
            const int reach = cur.dark ? 1 : 0;
            while (j < prevEnd && runs[j].x1 < cur.x0 - 1) ++j;
            for (int32_t k = j; k < prevEnd && runs[k].x0 <= cur.x1 + 1; ++k) {
                const Run& p = runs[k];
                if (p.dark != cur.dark || p.x0 > cur.x1 + reach || p.x1 < cur.x0 - reach) continue;
                const int32_t a = root(i), b = root(k);
                if (a < b) runs[b].id = a;
                else if (b < a) runs[a].id = b;
            }
        }
    }
    r->rowStart[height] = static_cast<int32_t>(runs.size());
    for (size_t i = 0; i < runs.size(); ++i) runs[i].id = root(static_cast<int32_t>(i));
}

}  // namespace

int FindNestedFinders(const uint8_t* grey, const uint8_t* binarized, int width, int height, int stride,
                      NestedFinder* out, int capacity) {
    if (grey == nullptr || binarized == nullptr || width < 7 || height < 7 || capacity <= 0) return 0;
    Runs r;
    LabelRuns(binarized, width, height, stride, &r);
    std::vector<Run>& runs = r.runs;
    // Components numbered by their first run; every run's id is its root,
    // the component's first run, so the numbers follow in one pass.
    std::vector<int32_t> number(runs.size(), -1);
    std::vector<Component> comps;
    for (size_t i = 0; i < runs.size(); ++i) {
        const int32_t root = runs[i].id;
        if (number[root] < 0) {
            number[root] = static_cast<int32_t>(comps.size());
            comps.emplace_back();
        }
    }
    for (int y = 0; y < height; ++y)
        for (int32_t i = r.rowStart[y]; i < r.rowStart[y + 1]; ++i) {
            Run& run = runs[i];
            run.id = number[run.id];
            Component& c = comps[run.id];
            const int32_t length = run.x1 - run.x0 + 1;
            c.dark = run.dark;
            c.area += length;
            c.sx += static_cast<int64_t>(run.x0 + run.x1) * length / 2;
            c.sy += static_cast<int64_t>(y) * length;
            c.minX = std::min(c.minX, run.x0);
            c.maxX = std::max(c.maxX, run.x1);
            c.minY = std::min(c.minY, y);
            c.maxY = std::max(c.maxY, y);
            if (run.x0 == 0 || run.x1 == width - 1 || y == 0 || y == height - 1) c.border = true;
        }
    number.clear();
    number.shrink_to_fit();
    // Neighbours: the next run of a row, and the runs of the other colour in
    // the row above that share a column.
    for (int y = 0; y < height; ++y) {
        for (int32_t i = r.rowStart[y]; i + 1 < r.rowStart[y + 1]; ++i) {
            AddNeighbour(comps[runs[i].id], runs[i + 1].id);
            AddNeighbour(comps[runs[i + 1].id], runs[i].id);
        }
        if (y == 0) continue;
        int32_t j = r.rowStart[y - 1];
        const int32_t prevEnd = r.rowStart[y];
        for (int32_t i = r.rowStart[y]; i < r.rowStart[y + 1]; ++i) {
            const Run& cur = runs[i];
            while (j < prevEnd && runs[j].x1 < cur.x0) ++j;
            for (int32_t k = j; k < prevEnd && runs[k].x0 <= cur.x1; ++k) {
                if (runs[k].dark == cur.dark) continue;
                AddNeighbour(comps[cur.id], runs[k].id);
                AddNeighbour(comps[runs[k].id], cur.id);
            }
        }
    }

    std::vector<NestedFinder> found;
    for (size_t s = 0; s < comps.size(); ++s) {
        const Component& stone = comps[s];
        if (!stone.dark || stone.border || stone.many || stone.nb[1] >= 0 || stone.nb[0] < 0) continue;
        if (stone.area < kMinStonePixels) continue;
        const int32_t stoneId = static_cast<int32_t>(s);
        const int32_t ringId = stone.nb[0];
        const Component& ring = comps[ringId];
        if (ring.dark || ring.border || ring.many || ring.nb[1] < 0) continue;
        const int32_t outerId = ring.nb[0] == stoneId ? ring.nb[1] : ring.nb[0];
        if (outerId < 0 || !comps[outerId].dark) continue;
        const double inside = static_cast<double>(ring.area) + stone.area;
        const double ratio = inside / stone.area;
        if (ratio < kMinRingToStone || ratio > kMaxRingToStone) continue;
        const double cx = static_cast<double>(stone.sx) / stone.area, cy = static_cast<double>(stone.sy) / stone.area;
        const double ix = (static_cast<double>(stone.sx) + ring.sx) / inside;
        const double iy = (static_cast<double>(stone.sy) + ring.sy) / inside;
        NestedFinder f{};
        if (!QuadCorners(r, ring, ringId, stoneId, ix, iy, f.outer)) continue;
        if (!Filled(inside, f.outer)) continue;
        if (!QuadCorners(r, stone, stoneId, stoneId, cx, cy, f.inner)) continue;
        if (stone.area >= 16 && !Filled(stone.area, f.inner)) continue;
        AlignCorners(f.outer, cx, cy, f.inner);
        f.cx = cx;
        f.cy = cy;
        f.side = std::sqrt(inside);
        int64_t darkSum = 0, lightSum = 0;
        for (int y = ring.minY; y <= ring.maxY; ++y)
            for (int32_t i = r.rowStart[y]; i < r.rowStart[y + 1]; ++i) {
                const Run& run = runs[i];
                if (run.id != stoneId && run.id != ringId) continue;
                int64_t sum = 0;
                const uint8_t* g = grey + static_cast<size_t>(y) * stride;
                for (int x = run.x0; x <= run.x1; ++x) sum += g[x];
                (run.id == stoneId ? darkSum : lightSum) += sum;
            }
        f.darkGrey = static_cast<int>(darkSum / stone.area);
        f.lightGrey = static_cast<int>(lightSum / ring.area);
        found.push_back(f);
    }
    std::sort(found.begin(), found.end(), [](const NestedFinder& a, const NestedFinder& b) { return a.side > b.side; });
    const int count = std::min(capacity, static_cast<int>(found.size()));
    std::copy(found.begin(), found.begin() + count, out);
    return count;
}

}  // namespace vellum::qr
