// Version-1 corner by fitted edge lines: edge pixels along the symbol's four
// sides are collected from edge maps of the binarized frame and fitted; the
// bottom and right lines cross at the symbol's bottom-right corner (its outer
// corner in mode 1, one module further in for mode 2).
#include "decoders/framework/line_sampling.h"
#include "decoders/qr/qr_sampling.h"
#include "decoders/qr/qr_status.h"

#include <cstdlib>
#include <cstring>

namespace vellum::qr {

namespace {

// The edge maps of the binarized frame, read where a side's segments pass
// (a few hundred pixels per candidate) instead of made for the whole frame:
// the vertical map marks the light pixel of each horizontal neighbour pair
// that differs, the horizontal map that of each vertical pair, for pairs
// whose first pixel lies in rows and columns 1 .. size - 3.
struct EdgeMaps {
    const uint8_t* bin;
    int w, h, stride;

    uint8_t At(int x, int y) const { return bin[static_cast<size_t>(y) * stride + x]; }
    bool InRange(int x, int y) const { return x >= 1 && x + 2 < w && y >= 1 && y + 2 < h; }
    // (x, y) is in the frame. Marked: light, and either the first of a pair
    // whose second differs or the second of a pair whose first is dark.
    bool Marked(bool horizontalMap, int x, int y) const {
        const uint8_t p = At(x, y);
        if (p == 0) return false;
        if (horizontalMap) {
            if (InRange(x, y) && At(x, y + 1) != p) return true;
            return InRange(x, y - 1) && At(x, y - 1) == 0;
        }
        if (InRange(x, y) && At(x + 1, y) != p) return true;
        return InRange(x - 1, y) && At(x - 1, y) == 0;
    }
};

Point Centre(const FinderPattern& f) { return Point{f.cx, f.cy}; }

// The reach of an edge scan from a finder pattern of the given module size,
// 8 module sizes + 4 pixels; 0 when it is below 8 or above 4096 pixels (a
// size the candidate could not measure, or a huge one): no scan is made.
int ScanReach(double module) {
    if (!(module >= 0.5 && module < 511.625)) return 0;
    return static_cast<int>(8 * module) + 4;
}

// Five points around the chosen edge of a scan from `from` along from->to.
bool EdgeScan(const SamplerContext* c, Point from, Point dirFrom, Point dirTo, double module, int mode,
              Point out[5]) {
    const int max = ScanReach(module);
    if (max == 0) return false;
    Point pts[4096];
    uint8_t samples[4096];
    const Point end{from.x + dirTo.x - dirFrom.x, from.y + dirTo.y - dirFrom.y};
    if (end.x == from.x && end.y == from.y) return false;
    const int n = SampleAlongLineWithPoints(c->binarized, c->width, c->height, c->stride, from.x, from.y, end.x,
                                            end.y, pts, samples, max, max, 0);
    if (n <= 0) return false;
    int changes[10];
    int count = 0;
    for (int i = 1; i < n && count < 10; ++i)
        if ((samples[i] == 0) != (samples[i - 1] == 0)) changes[count++] = i;
    for (int p = 0; p + 1 < count; p += 2) {
        if (changes[p + 1] - changes[p] <= 1) continue;
        int edge;
        if (mode == 2) edge = changes[p + 1];
        else if (p + 2 < count) edge = changes[p + 2];
        else return false;
        if (edge < 2 || edge > n - 3) return false;
        for (int k = 0; k < 5; ++k) out[k] = pts[edge - 2 + k];
        return true;
    }
    return false;
}

// Collects the marked pixels of the map along a segment.
bool Collect(const SamplerContext* c, const EdgeMaps& maps, Point a, Point b, DynArray* pts) {
    const int dx = b.x - a.x, dy = b.y - a.y;
    const bool horizontalMap = (dx < 0 ? -dx : dx) > (dy < 0 ? -dy : dy);
    const int max = c->width + c->height;
    auto* line = static_cast<Point*>(std::malloc(sizeof(Point) * static_cast<size_t>(max)));
    if (line == nullptr) return false;
    const int n = TraceLinePoints(a, b, line, 0, max);
    bool ok = true;
    for (int i = 0; i < n && ok; ++i) {
        const Point p = line[i];
        if (p.x < 0 || p.y < 0 || p.x >= c->width || p.y >= c->height) continue;
        if (maps.Marked(horizontalMap, p.x, p.y)) ok = DynArrayPush(pts, &p);
    }
    std::free(line);
    return ok;
}

bool Fit(const DynArray& pts, Line* line) {
    if (pts.count < 2) return false;
    return FitLineBest(static_cast<const Point*>(pts.data), pts.count, line) == 0;
}

// A side between two finder patterns: five pairs of scan points joined.
bool PairSide(const SamplerContext* c, const EdgeMaps& maps, Point a, Point b, Point dirFrom, Point dirTo,
              double ma, double mb, int mode, Line* line) {
    Point pa[5], pb[5];
    if (!EdgeScan(c, a, dirFrom, dirTo, ma, mode, pa) || !EdgeScan(c, b, dirFrom, dirTo, mb, mode, pb)) return false;
    DynArray pts;
    if (!DynArrayInit(&pts, sizeof(Point))) return false;
    bool ok = true;
    for (int k = 0; k < 5 && ok; ++k) ok = Collect(c, maps, pa[k], pb[k], &pts);
    ok = ok && Fit(pts, line);
    DynArrayFree(&pts);
    return ok;
}

// The far side (bottom or right): scan points beside one finder pattern,
// segments parallel to `along` from the crossing with `side` through each
// point and on to seven times as far beyond it.
bool FarSide(const SamplerContext* c, const EdgeMaps& maps, Point start, Point dirFrom, Point dirTo, double m,
             Point along, const Line& side, int mode, Line* line) {
    Point p[5];
    if (!EdgeScan(c, start, dirFrom, dirTo, m, mode, p)) return false;
    DynArray pts;
    if (!DynArrayInit(&pts, sizeof(Point))) return false;
    bool ok = true;
    for (int k = 0; k < 5 && ok; ++k) {
        Line through{};
        if (LineFromPoints(p[k].x, p[k].y, p[k].x + along.x, p[k].y + along.y, &through) != 0) continue;
        Point x{};
        if (IntersectLines(through.a, through.b, through.c, side.a, side.b, side.c, &x) != 0) continue;
        // Nearly parallel lines cross far off the frame (the crossing may be
        // clamped to the integer range); such a crossing is no side of a symbol
        // in view, and seven times it would not fit in an int.
        const int reach = c->width + c->height;
        if (x.x < -reach || x.x > 2 * reach || x.y < -reach || x.y > 2 * reach) continue;
        const Point far{8 * p[k].x - 7 * x.x, 8 * p[k].y - 7 * x.y};
        ok = Collect(c, maps, x, far, &pts);
    }
    ok = ok && Fit(pts, line);
    DynArrayFree(&pts);
    return ok;
}

int FitCornerLines(const SamplerContext* c, const EdgeMaps& maps, int mode, Line* bottom, Line* right) {
    const SymbolCandidate& s = c->candidate;
    const Point tl = Centre(s.tl), tr = Centre(s.tr), bl = Centre(s.bl);
    Line top{}, left{};
    if (!PairSide(c, maps, tl, tr, bl, tl, s.tl.moduleHeight, s.tr.moduleHeight, mode, &top)) return -2;
    if (!PairSide(c, maps, tl, bl, tr, tl, s.tl.moduleWidth, s.bl.moduleWidth, mode, &left)) return -2;
    const Point alongTop{tr.x - tl.x, tr.y - tl.y};
    const Point alongLeft{bl.x - tl.x, bl.y - tl.y};
    if (!FarSide(c, maps, bl, tl, bl, s.bl.moduleHeight, alongTop, left, mode, bottom)) return -2;
    if (!FarSide(c, maps, tr, tl, tr, s.tr.moduleWidth, alongLeft, top, mode, right)) return -2;
    return 0;
}

}  // namespace

int ReadVersionOne(SamplerContext* c, uint8_t* matrix) {
    // Every side needs the scans from its finder patterns: one module size
    // that allows no scan fails both modes, known before any side is traced.
    const SymbolCandidate& s = c->candidate;
    const double sizes[6] = {s.tl.moduleHeight, s.tr.moduleHeight, s.tl.moduleWidth,
                             s.bl.moduleWidth,  s.bl.moduleHeight, s.tr.moduleWidth};
    for (double m : sizes)
        if (ScanReach(m) == 0) return -1;
    const EdgeMaps maps{c->binarized, c->width, c->height, c->stride};
    int status = -1;
    static constexpr int kModes[2] = {2, 1};
    static constexpr int kCorner[2] = {42, 44};
    for (int i = 0; i < 2 && status != 0; ++i) {
        Line bottom{}, right{};
        if (FitCornerLines(c, maps, kModes[i], &bottom, &right) != 0) continue;
        Point corner{};
        if (IntersectLines(bottom.a, bottom.b, bottom.c, right.a, right.b, right.c, &corner) != 0) continue;
        if (ReadVersionOneWithCorner(c, matrix, corner.x, corner.y, kCorner[i]) == 0) status = 0;
    }
    return status;
}

}  // namespace vellum::qr
