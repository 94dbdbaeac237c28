/*
 * Reads a candidate with tiny modules at twice its size. ReadSmallModuleCandidate works on its own
 * copy of the candidate: it bounds the symbol, enlarges that part of the grey frame, binarizes it
 * and moves the finder patterns into its coordinates. Each finder is then filled again from its
 * moved centre. Only when all three succeed are module sizes and corners measured anew, since they
 * derive from the new centres. Windows made on the way belong to the copy and are released before
 * return.
 */
#include "decoders/qr/qr_small_module.h"

#include "decoders/framework/image_ops.h"
#include "decoders/qr/qr_binarize.h"
#include "decoders/qr/qr_region_fill.h"
#include "decoders/qr/qr_status.h"
#include "decoders/qr/qr_symbol_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vellum::qr {

namespace {

double Dist(Point a, Point b) {
    const double dx = a.x - b.x, dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

Point Centre(const FinderPattern& f) { return Point{f.cx, f.cy}; }

// Frame position x lands at 2 * (x - left): with left 30, a centre at 50 moves to 40.
void MoveIntoEnlargement(FinderPattern* f, int left, int top) {
    f->cx = 2 * f->cx - 2 * left;
    f->cy = 2 * f->cy - 2 * top;
    f->left = 2 * (f->left - left);
    f->right = 2 * (f->right - left);
    f->top = 2 * (f->top - top);
    f->bottom = 2 * (f->bottom - top);
    f->moduleWidth *= 2;
    f->moduleHeight *= 2;
}

}  // namespace

Region SymbolRegion(const SymbolCandidate& c, double m) {
    const Point bl = Centre(c.bl), tl = Centre(c.tl), tr = Centre(c.tr);
    const double dTop = Dist(tl, tr), dLeft = Dist(bl, tl);
    Point p4 = tr, p5 = bl;
    // p4 and p5 both estimate the corner that has no finder. A finder centre lies 3.5 modules
    // inside the symbol's edge, so 5 modules past the parallel side's length ends beyond that
    // edge.
    StepAlongDirection(tl.x, tl.y, bl.x, bl.y, dLeft + 5 * m, tr.x, tr.y, &p4);
    StepAlongDirection(tl.x, tl.y, tr.x, tr.y, dTop + 5 * m, bl.x, bl.y, &p5);
    // Margin around the points, 13 pixels for modules of 1.5. The result is not clipped to the
    // frame; the caller does that.
    const int h = static_cast<int>(8 * m + 1);
    const Point pts[5] = {bl, tl, tr, p4, p5};
    Region r{pts[0].x, pts[0].y, pts[0].x, pts[0].y};
    for (const Point& p : pts) {
        r.left = std::min(r.left, p.x);
        r.right = std::max(r.right, p.x);
        r.top = std::min(r.top, p.y);
        r.bottom = std::max(r.bottom, p.y);
    }
    r.left -= h;
    r.top -= h;
    r.right += h;
    r.bottom += h;
    return r;
}

// right and bottom are exclusive, yet the neighbours to the right and below are read, so they may
// be at most width - 1 and height - 1. A pixel 100 with 200 at its right and 60 below becomes 100,
// 150 over 80, 115.
int EnlargeRegion2x(const uint8_t* grey, int left, int top, int right, int bottom, int stride, uint8_t* out,
                    int outRowSize) {
    if (grey == nullptr || out == nullptr || left < 0 || top < 0) return -5;
    for (int y = top; y < bottom; ++y) {
        const uint8_t* row = grey + static_cast<size_t>(y) * stride;
        const uint8_t* below = row + stride;
        uint8_t* o0 = out + static_cast<size_t>(2 * (y - top)) * outRowSize;
        uint8_t* o1 = o0 + outRowSize;
        for (int x = left; x < right; ++x) {
            const int p = row[x], r = row[x + 1], d = below[x];
            const int ox = 2 * (x - left);
            o0[ox] = static_cast<uint8_t>(p);
            o0[ox + 1] = static_cast<uint8_t>((p + r) / 2);
            o1[ox] = static_cast<uint8_t>((p + d) / 2);
            o1[ox + 1] = static_cast<uint8_t>((2 * p + r + d) / 4);
        }
    }
    return 0;
}

int RelocateFinder(FinderPattern* f, const uint8_t* binarized, int width, int height, int rowSize) {
    // The old box plus three modules on each side: 14 pixels with modules of 2 give 26.
    const int ww = (f->right - f->left + 1) + static_cast<int>(6 * f->moduleWidth);
    const int wh = (f->bottom - f->top + 1) + static_cast<int>(6 * f->moduleHeight);
    if (ww <= 0 || wh <= 0) return kReadFailed;
    auto* window = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(ww) * wh));
    if (window == nullptr) return -4;
    // Offset from window to image coordinates; the fill starts at the window's middle, which is
    // the old centre.
    const int ox = f->cx - ww / 2, oy = f->cy - wh / 2;
    CopyWindowAround(window, ww, wh, f->cx, f->cy, binarized, width, height, rowSize, 255);
    DynArray pts;
    if (!DynArrayInit(&pts, sizeof(Point))) {
        std::free(window);
        return -4;
    }
    RegionSums region;
    const bool filled = FillRegionSums(window, ww, wh, ww / 2, wh / 2, 127, 255, false, &pts, &region);
    DynArrayFree(&pts);
    if (!filled) {
        std::free(window);
        return -4;
    }
    const Box& box = region.box;
    const int n = static_cast<int>(region.count);
    const int64_t sx = region.sx, sy = region.sy;
    // The finder takes over the window here. Its previous pointer is overwritten, not freed, so
    // the caller clears it first.
    f->window = window;
    f->borrowed = 0;
    f->windowWidth = ww;
    f->windowHeight = wh;
    f->left = box.minX + ox;
    f->right = box.maxX + ox;
    f->top = box.minY + oy;
    f->bottom = box.maxY + oy;
    SetFinderCentre(f, n, sx, sy, ox, oy);
    return 0;
}

// Run after the centres are relocated: widths are measured along TL to TR and heights along BL to
// TL, so they follow a tilted symbol.
void RemeasureCandidate(SymbolCandidate* c) {
    const Point tl = Centre(c->tl), tr = Centre(c->tr), bl = Centre(c->bl);
    FinderPattern* fs[3] = {&c->bl, &c->tl, &c->tr};
    for (FinderPattern* f : fs) {
        f->moduleWidth = FinderWidthAlong(*f, tl, tr);
        f->moduleHeight = FinderWidthAlong(*f, bl, tl);
    }
    c->corners[0] = tl;
    c->corners[1] = tr;
    c->corners[2] = bl;
    c->corners[3] = tl;
}

int ReadSmallModuleCandidate(const uint8_t* grey, int width, int height, int stride,
                             const SymbolCandidate& candidate, uint8_t* matrix, uint8_t** text, int* length,
                             AppendInfo* append, int64_t* budget) {
    if (stride < width) stride = width;
    const FinderPattern* fs[3] = {&candidate.bl, &candidate.tl, &candidate.tr};
    double m = 0;
    for (const FinderPattern* f : fs) m = std::max(m, (f->moduleWidth + f->moduleHeight) / 2);
    Region r = SymbolRegion(candidate, m);
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    // One pixel short of the frame's end, because the enlargement reads the next column and row.
    r.right = std::min(r.right, width - 1);
    r.bottom = std::min(r.bottom, height - 1);
    const int W = 2 * (r.right - r.left), H = 2 * (r.bottom - r.top);
    if (W < 2 || H < 2) return kReadFailed;
    if (budget != nullptr) {
        // A 100 x 100 region costs 40000, which stays spent even when the read then fails.
        const int64_t cost = static_cast<int64_t>(W) * H;
        if (cost > *budget) return kReadFailed;
        *budget -= cost;
    }
    // Rows are padded to a multiple of four bytes: 50 pixels take 52.
    const int rowSize = ((W * 8 + 31) / 32) * 4;
    const size_t bytes = static_cast<size_t>(rowSize) * H;
    // One block holds both planes, grey first, so a single free releases them.
    auto* big = static_cast<uint8_t*>(std::calloc(bytes, 2));
    if (big == nullptr) return -4;
    uint8_t* bin = big + bytes;
    EnlargeRegion2x(grey, r.left, r.top, r.right, r.bottom, stride, big, rowSize);

    SymbolCandidate c = candidate;
    FinderPattern* cs[3] = {&c.bl, &c.tl, &c.tr};
    for (FinderPattern* f : cs) {
        f->window = nullptr;  // new windows are made below
        f->borrowed = 1;
        MoveIntoEnlargement(f, r.left, r.top);
    }
    int status = BinarizeFrame(big, W, H, rowSize, bin) == 0 ? 0 : kReadFailed;
    for (int i = 0; i < 3 && status == 0; ++i) status = RelocateFinder(cs[i], bin, W, H, rowSize);
    if (status == 0) {
        RemeasureCandidate(&c);
        status = ReadSymbolCandidate(big, bin, W, H, rowSize, c, matrix, text, length, append) ? 0 : kReadFailed;
    }
    for (FinderPattern* f : cs) ReleaseFinderPattern(f);
    std::free(big);
    return status;
}

}  // namespace vellum::qr
