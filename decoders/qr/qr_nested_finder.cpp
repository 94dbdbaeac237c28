#include "decoders/qr/qr_nested_finder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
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
// Runs per pixel beyond which the binarization is texture or noise (about
// one in two): a frame filled by a symbol of 1.5 px modules has under one in
// four.
constexpr int kPixelsPerRun = 4;
// Pixels of a region over the area of the quadrilateral through its corners
// (its four extreme points): a square seen in perspective fills it; a disc
// covers half as much again as the square through four of its edge points.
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

// True when one of the eight bytes is zero.
bool HasZeroByte(uint64_t w) { return ((w - 0x0101010101010101ULL) & ~w & 0x8080808080808080ULL) != 0; }

// One past the end of the run that starts at x: eight pixels at a time
// while they all have the run's colour.
int RunEnd(const uint8_t* row, int x, int width, bool dark) {
    int e = x + 1;
    while (e + 8 <= width) {
        uint64_t w;
        std::memcpy(&w, row + e, 8);
        if (dark ? w != 0 : HasZeroByte(w)) break;
        e += 8;
    }
    while (e < width && (row[e] == 0) == dark) ++e;
    return e;
}

// Run-length labelling: runs of one row joined with the runs of the row
// above that touch them (dark ones also diagonally); every run's id ends as
// its component's number, components numbered by their first runs. False,
// and stopped, when the runs exceed one in kPixelsPerRun pixels.
bool LabelRuns(const uint8_t* binarized, int width, int height, int stride, Runs* r, int32_t* components) {
    r->rowStart.assign(static_cast<size_t>(height) + 1, 0);
    std::vector<Run>& runs = r->runs;
    runs.clear();
    const size_t limit = static_cast<size_t>(width) * height / kPixelsPerRun + static_cast<size_t>(height);
    runs.reserve(static_cast<size_t>(width) * height / 32 + 2 * static_cast<size_t>(height));
    // Every link points to a smaller index, so a root is the first run of
    // its component.
    auto root = [&](int32_t a) {
        while (runs[a].id != a) {
            runs[a].id = runs[runs[a].id].id;
            a = runs[a].id;
        }
        return a;
    };
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = binarized + static_cast<size_t>(y) * stride;
        const int32_t first = static_cast<int32_t>(runs.size());
        r->rowStart[y] = first;
        for (int x = 0; x < width;) {
            const bool d = row[x] == 0;
            const int e = RunEnd(row, x, width, d);
            const int32_t id = static_cast<int32_t>(runs.size());
            runs.push_back(Run{x, e - 1, id, d});
            x = e;
        }
        if (runs.size() > limit) return false;
        if (y == 0) continue;
        int32_t j = r->rowStart[y - 1];
        const int32_t end = static_cast<int32_t>(runs.size());
        for (int32_t i = first; i < end; ++i) {
            const Run cur = runs[i];
            const int reach = cur.dark ? 1 : 0;
            while (j < first && runs[j].x1 < cur.x0 - 1) ++j;
            for (int32_t k = j; k < first && runs[k].x0 <= cur.x1 + 1; ++k) {
                const Run& p = runs[k];
                if (p.dark != cur.dark || p.x0 > cur.x1 + reach || p.x1 < cur.x0 - reach) continue;
                const int32_t a = root(i), b = root(k);
                if (a < b) runs[b].id = a;
                else if (b < a) runs[a].id = b;
            }
        }
    }
    r->rowStart[height] = static_cast<int32_t>(runs.size());
    // In index order a run's link points to a run already numbered.
    int32_t count = 0;
    for (size_t i = 0; i < runs.size(); ++i) {
        Run& run = runs[i];
        run.id = run.id == static_cast<int32_t>(i) ? count++ : runs[run.id].id;
    }
    *components = count;
    return true;
}

}  // namespace

int FindNestedFinders(const uint8_t* grey, const uint8_t* binarized, int width, int height, int stride,
                      NestedFinder* out, int capacity) {
    if (grey == nullptr || binarized == nullptr || width < 7 || height < 7 || capacity <= 0) return 0;
    Runs r;
    int32_t components = 0;
    if (!LabelRuns(binarized, width, height, stride, &r, &components)) return 0;
    const std::vector<Run>& runs = r.runs;
    std::vector<Component> comps(static_cast<size_t>(components));
    for (int y = 0; y < height; ++y) {
        const int32_t first = r.rowStart[y], end = r.rowStart[y + 1];
        for (int32_t i = first; i < end; ++i) {
            const Run& run = runs[i];
            Component& c = comps[run.id];
            const int32_t length = run.x1 - run.x0 + 1;
            c.dark = run.dark;
            c.area += length;
            c.sx += static_cast<int64_t>(run.x0 + run.x1) * length / 2;
            c.sy += static_cast<int64_t>(y) * length;
            c.minX = std::min(c.minX, run.x0);
            c.maxX = std::max(c.maxX, run.x1);
            c.minY = std::min(c.minY, y);
            c.maxY = y;
            // Neighbours: the next run of the row, and the runs of the other
            // colour in the row above that share a column.
            if (i + 1 < end) {
                AddNeighbour(c, runs[i + 1].id);
                AddNeighbour(comps[runs[i + 1].id], run.id);
            }
        }
        comps[runs[first].id].border = true;
        comps[runs[end - 1].id].border = true;
        if (y == 0 || y == height - 1)
            for (int32_t i = first; i < end; ++i) comps[runs[i].id].border = true;
        if (y == 0) continue;
        int32_t j = r.rowStart[y - 1];
        for (int32_t i = first; i < end; ++i) {
            const Run& cur = runs[i];
            while (j < first && runs[j].x1 < cur.x0) ++j;
            for (int32_t k = j; k < first && runs[k].x0 <= cur.x1; ++k) {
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
