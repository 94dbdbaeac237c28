// Corner by edge sliding: a line through a point of the symbol's bottom (or
// right) edge is turned until it just clears the symbol; the crossing of the
// bottom and right lines is the symbol's outer bottom-right corner.
#include "decoders/framework/line_sampling.h"
#include "decoders/framework/line_walk.h"
#include "decoders/qr/qr_sampling.h"
#include "decoders/qr/qr_status.h"

#include <cstdint>
#include <cstdlib>

namespace vellum::qr {

namespace {

// The two neighbouring lines where the slide stops: clear is the first line to pass LineIsClear,
// touching the one tried just before it, or the same line if the first one passes.
struct SideLines {
    Segment clear;
    Segment touching;
};

Point Centre(const FinderPattern& f) { return Point{f.cx, f.cy}; }

Point Step(Point from, Point to, double distance, Point origin) {
    Point out = origin;
    StepAlongDirection(from.x, from.y, to.x, to.y, distance, origin.x, origin.y, &out);
    return out;
}

// Whether the digital line from start to end (the same Bresenham walk as
// SampleAlongLine, at most max points, outside pixels light) holds at most
// limit dark pixels. The walk stops at the first dark pixel over the limit:
// the answer is known then, and most tried lines cross the symbol early.
bool LineIsClear(const uint8_t* bin, int width, int height, int stride, Point start, Point end, int max,
                 double limit) {
    if (bin == nullptr || width <= 0 || height <= 0 || max <= 0) return false;
    const int64_t rowStep = stride > width ? stride : width;
    LineWalk walk(start, end);
    const int64_t n = walk.Length() < max ? walk.Length() : max;
    int dark = 0;
    for (int64_t i = 0; i < n; ++i, walk.Advance()) {
        const int64_t x = walk.x, y = walk.y;
        // The bounds test comes first, so bin is read only inside the image. With limit 3.5 the
        // fourth dark pixel ends the walk.
        if (x >= 0 && x < width && y >= 0 && y < height && bin[y * rowStep + x] == 0 && ++dark > limit)
            return false;
    }
    return true;
}

// side 1: bottom; side 2: right.
int SlideEdgeLine(Point e, const SymbolCandidate& c, const uint8_t* bin, int width, int height,
                  int stride, int side, SideLines* out) {
    const Point tl = Centre(c.tl);
    const Point nearP = side == 1 ? Centre(c.bl) : Centre(c.tr);
    const Point farP = side == 1 ? Centre(c.tr) : Centre(c.bl);
    // For the bottom line, s is the module size across the edge, f along it at the far pattern and
    // t along it at the near one; for the right line the axes swap.
    const double s = side == 1 ? c.tr.moduleHeight : c.bl.moduleWidth;
    const double f = side == 1 ? c.tr.moduleWidth : c.bl.moduleHeight;
    const double t = side == 1 ? c.bl.moduleWidth : c.tr.moduleHeight;
    if (!(s > 0) || !(f > 0) || !(t > 0)) return -2;
    const Point fp = Step(tl, farP, 4 * f, farP);
    // The search points span 12 modules across the edge, centred 4 modules past the far pattern's
    // centre, and run from the symbol's inner side outwards. That order makes the first line to
    // pass the tightest one.
    const Point from = Step(nearP, tl, 6 * s, fp);
    const Point to = Step(tl, nearP, 6 * s, fp);
    const int maxSearch = static_cast<int>(12 * s);
    if (maxSearch <= 0) return -2;
    auto* search = static_cast<Point*>(std::malloc(sizeof(Point) * static_cast<size_t>(maxSearch)));
    if (search == nullptr) return -4;
    const int count = TraceLinePoints(from, to, search, 0, maxSearch);
    const int maxSamples = width + height;
    bool havePrev = false;
    Segment prev{};
    int status = -2;
    for (int i = 0; i < count; ++i) {
        const Point sp = search[i];
        // Moves the ray from tl through sp so that it starts at e: tl (10,10), sp (90,14) and e
        // (12,95) give the end (92,99).
        const Point end{e.x + sp.x - tl.x, e.y + sp.y - tl.y};
        // Leaves out the first 4 modules from e, where the line still runs along the finder
        // pattern's own edge and could count its dark pixels.
        const Point start = Step(e, end, 4 * t, e);
        const Segment line{start.x, start.y, end.x, end.y};
        if (LineIsClear(bin, width, height, stride, start, end, maxSamples, t)) {
            out->clear = line;
            out->touching = havePrev ? prev : line;
            status = 0;
            break;
        }
        prev = line;
        havePrev = true;
    }
    std::free(search);
    return status;
}

// Looks for edge points on the ray from the base pattern's centre away from tl. Returns 0 at the
// first point that gives a clear line, -2 when none does, -4 when memory runs out.
int EdgeSide(const SymbolCandidate& c, const uint8_t* bin, int width, int height, int stride, int side,
             SideLines* lines) {
    const Point tl = Centre(c.tl);
    const Point base = side == 1 ? Centre(c.bl) : Centre(c.tr);
    const double m = side == 1 ? c.bl.moduleHeight : c.tr.moduleWidth;
    const int max = static_cast<int>(8 * m);
    if (max <= 1) return -2;
    auto* samples = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(max)));
    auto* points = static_cast<Point*>(std::malloc(sizeof(Point) * static_cast<size_t>(max)));
    if (samples == nullptr || points == nullptr) {
        std::free(samples);
        std::free(points);
        return -4;
    }
    const Point end{2 * base.x - tl.x, 2 * base.y - tl.y};
    const int n = SampleAlongLineWithPoints(bin, width, height, stride, base.x, base.y, end.x, end.y, points,
                                            samples, 0, max, 255);
    int status = -2;
    // Going inwards from the far end meets the outermost dark-to-light step first, so the
    // pattern's outer edge is tried before its inner rings. Only -2 moves on to the next step.
    for (int i = n - 2; i >= 0 && status == -2; --i) {
        if (samples[i] != 0 || samples[i + 1] != 255) continue;
        const int r = SlideEdgeLine(points[i], c, bin, width, height, stride, side, lines);
        if (r == -4) status = -4;
        else if (r == 0) status = 0;
    }
    std::free(samples);
    std::free(points);
    return status;
}

bool Cross(const Segment& a, const Segment& b, Point* out) {
    return IntersectPointLines(a.x0, a.y0, a.x1, a.y1, b.x0, b.y0, b.x1, b.y1, out) == 0;
}

}  // namespace

int FindCornerByEdges(const SymbolCandidate& c, const uint8_t* binarized, int width, int height, int stride,
                      Point* p, Point* q) {
    // InitFinderPattern leaves weight 0 and module sizes -1, so unset patterns and unmeasured
    // modules stop here.
    if (c.tl.weight == 0.0 || c.tr.weight == 0.0 || c.bl.weight == 0.0) return -2;
    if (!(c.bl.moduleHeight > 0) || !(c.bl.moduleWidth > 0) || !(c.tr.moduleWidth > 0) ||
        !(c.tr.moduleHeight > 0))
        return -2;
    SideLines bottom{}, right{};
    int status = EdgeSide(c, binarized, width, height, stride, 1, &bottom);
    if (status != 0) return status;
    status = EdgeSide(c, binarized, width, height, stride, 2, &right);
    if (status != 0) return status;
    if (!Cross(bottom.clear, right.clear, p)) return -2;
    // The touching lines cross slightly nearer the symbol, which gives a second guess; when they
    // do not cross, q repeats p.
    if (!Cross(bottom.touching, right.touching, q)) *q = *p;
    return 0;
}

// Reads with the clear lines' corner first, then with the touching lines'; if both fail, the
// status is the second read's.
int ReadEdgeCorner(SamplerContext* c, uint8_t* matrix) {
    Point p{}, q{};
    const int status = FindCornerByEdges(c->candidate, c->binarized, c->width, c->height, c->stride, &p, &q);
    if (status != 0) return status;
    if (ReadWithCorner(c, matrix, p.x, p.y) == 0) return 0;
    return ReadWithCorner(c, matrix, q.x, q.y);
}

// Any failure to find the corner, out of memory included, becomes kReadFailed here, whereas
// ReadEdgeCorner passes the status on.
int ReadVersionOneByEdgeSlide(SamplerContext* c, uint8_t* matrix) {
    Point p{}, q{};
    if (FindCornerByEdges(c->candidate, c->binarized, c->width, c->height, c->stride, &p, &q) != 0)
        return kReadFailed;
    if (ReadVersionOneWithCorner(c, matrix, p.x, p.y, 44) == 0) return 0;
    return ReadVersionOneWithCorner(c, matrix, q.x, q.y, 44);
}

}  // namespace vellum::qr
