/*
 * Turns a corner hypothesis into one 0 or 1 per module by locating each module centre in the image
 * and reading the pixel there. SampleHxSymbol drives the work: it takes its cells from
 * BuildTracedCells or, failing that, a single one from BuildSymbolCell, and MapCell then writes
 * each cell's centres into a shared row-major array. Pixels are read only after every cell is
 * mapped. BuildSymbolCell needs two adjacent corners at least and invents the others from the edge
 * directions.
 */
#include "decoders/hanxin/module_sampling.h"

#include <cmath>

#include "decoders/framework/geometry.h"
#include "decoders/hanxin/alignment_trace.h"

namespace hx {

namespace {

// A missing corner is marked by both coordinates being -1; a point with only one of them at -1
// still counts as present.
bool Present(Point p) { return !(p.x == -1 && p.y == -1); }

// Crossing of the line through p parallel to e1 with the line through q
// parallel to e2.
bool CrossParallels(Point p, const HxEdge& e1, Point q, const HxEdge& e2, Point* out) {
    return IntersectPointLines(p.x, p.y, p.x + e1.b.x - e1.a.x, p.y + e1.b.y - e1.a.y, q.x, q.y,
                               q.x + e2.b.x - e2.a.x, q.y + e2.b.y - e2.a.y, out) == 0;
}

double Length(Point a, Point b) { return std::sqrt(static_cast<double>(PointDistanceSquared(a.x, a.y, b.x, b.y))); }

// p moved by d along the edge turned by 90 degrees ((dx, dy) -> (-dy, dx)).
Point AlongNormal(const HxEdge& e, double d, Point p) {
    // The side to which p moves depends on the edge's direction. With y pointing down, a top edge
    // running right gives a step down into the symbol, so the two-corner cases need edges that run
    // clockwise.
    Segment s;
    PerpendicularSegmentAt(e.a.x, e.a.y, e.b.x, e.b.y, e.a.x, e.a.y, &s);
    Point out = p;
    StepAlongDirection(s.x0, s.y0, s.x1, s.y1, d, p.x, p.y, &out);
    return out;
}

// Foot of p on the line of e.
Point Foot(const HxEdge& e, Point p) {
    const double dx = e.b.x - e.a.x, dy = e.b.y - e.a.y;
    const double len2 = dx * dx + dy * dy;
    // An edge of zero length has no direction and would divide by zero below.
    if (len2 == 0) return e.a;
    const double t = ((p.x - e.a.x) * dx + (p.y - e.a.y) * dy) / len2;
    return {static_cast<int32_t>(std::lround(e.a.x + t * dx)), static_cast<int32_t>(std::lround(e.a.y + t * dy))};
}

Point Doubled(double row, double col) {
    return {static_cast<int32_t>(std::lround(2 * row)), static_cast<int32_t>(std::lround(2 * col))};
}

}  // namespace

void MapCell(const HxCell& cell, int size, std::vector<Point>& points) {
    // Projective map from module points (column, row) to image points.
    double a[64] = {}, rhs[8] = {};
    // Multiplying u = (h0 X + h1 Y + h2) / (h6 X + h7 Y + 1) by its denominator makes it linear in
    // h. Each point pair gives one such row for u and one for v, so four pairs fix the eight
    // unknowns.
    for (int i = 0; i < 4; ++i) {
        // Module points hold (row, column) in (x, y), hence the swap.
        const double X = cell.module[i].y, Y = cell.module[i].x;
        const double u = cell.image[i].x, v = cell.image[i].y;
        double* r0 = a + (2 * i) * 8;
        double* r1 = a + (2 * i + 1) * 8;
        r0[0] = X, r0[1] = Y, r0[2] = 1, r0[6] = -u * X, r0[7] = -u * Y;
        r1[3] = X, r1[4] = Y, r1[5] = 1, r1[6] = -v * X, r1[7] = -v * Y;
        rhs[2 * i] = u;
        rhs[2 * i + 1] = v;
    }
    if (SolveLinearSystem(a, rhs, 8) != 0) return;
    // The solver leaves the solution in rhs.
    const double* h = rhs;
    for (int row = cell.row0; row < cell.row1; ++row) {
        for (int col = cell.col0; col < cell.col1; ++col) {
            // Centres are odd numbers in doubled units, counted from the cell's own origin: column
            // 5 of a cell starting at 0 gives 11, the same value as Doubled(5.5, ...).
            const double X = 2.0 * (col - cell.col0) + 1, Y = 2.0 * (row - cell.row0) + 1;
            const double w = h[6] * X + h[7] * Y + 1;
            if (w == 0) continue;
            const double x = (h[0] * X + h[1] * Y + h[2]) / w, y = (h[3] * X + h[4] * Y + h[5]) / w;
            points[static_cast<size_t>(row) * static_cast<size_t>(size) + static_cast<size_t>(col)] = {
                TruncateAfterAddingHalf(x), TruncateAfterAddingHalf(y)};
        }
    }
}

bool BuildSymbolCell(const HxCandidate& c, int n, HxCell* cell) {
    cell->row0 = cell->col0 = 0;
    cell->row1 = cell->col1 = n;
    const bool tl = Present(c.tl), tr = Present(c.tr), br = Present(c.br), bl = Present(c.bl);
    Point img[4] = {c.tl, c.tr, c.br, c.bl};
    // The bottom left core lies nearer its corner than the other three. For n = 23 the points are
    // (11, 11), (11, 35), (35, 35) and (43, 3).
    Point mod[4] = {Doubled(5.5, 5.5), Doubled(5.5, n - 5.5), Doubled(n - 5.5, n - 5.5), Doubled(n - 1.5, 1.5)};
    if (tl && tr && br && bl) {
        // all four corners
    } else if (tl && tr && br) {
        // A virtual corner takes its row from one neighbour and its column from the other, so its
        // module point differs from the real core's and must be replaced together with the image
        // point.
        mod[3] = Doubled(n - 5.5, 5.5);
        if (!CrossParallels(c.br, c.topEdge, c.tl, c.rightEdge, &img[3])) return false;
    } else if (tl && tr && bl) {
        mod[2] = Doubled(n - 1.5, n - 5.5);
        if (!CrossParallels(c.bl, c.topEdge, c.tr, c.leftEdge, &img[2])) return false;
    } else if (tl && br && bl) {
        mod[1] = Doubled(5.5, n - 5.5);
        if (!CrossParallels(c.tl, c.bottomEdge, c.br, c.leftEdge, &img[1])) return false;
    } else if (tr && br && bl) {
        mod[0] = Doubled(5.5, 1.5);
        if (!CrossParallels(c.tr, c.bottomEdge, c.bl, c.rightEdge, &img[0])) return false;
    } else if (tl && tr) {
        const double d = Length(c.tl, c.tr);
        mod[2] = Doubled(n - 5.5, n - 5.5);
        mod[3] = Doubled(n - 5.5, 5.5);
        img[3] = AlongNormal(c.topEdge, d, c.tl);
        img[2] = AlongNormal(c.topEdge, d, c.tr);
    } else if (tl && bl) {
        // These cores lie in different columns, 5.5 and 1.5, so the distance is measured between
        // their feet on the edge. For n = 23 it spans 16 modules, which moves tl to column 21.5
        // and bl to 17.5.
        const Point p1 = Foot(c.leftEdge, c.tl), p2 = Foot(c.leftEdge, c.bl);
        const double d = Length(p1, p2);
        mod[1] = Doubled(5.5, n - 1.5);
        mod[2] = Doubled(n - 1.5, n - 5.5);
        img[1] = AlongNormal(c.leftEdge, d, c.tl);
        img[2] = AlongNormal(c.leftEdge, d, c.bl);
    } else if (tr && br) {
        const double d = Length(c.tr, c.br);
        mod[0] = Doubled(5.5, 5.5);
        mod[3] = Doubled(n - 5.5, 5.5);
        img[0] = AlongNormal(c.rightEdge, d, c.tr);
        img[3] = AlongNormal(c.rightEdge, d, c.br);
    } else if (br && bl) {
        const Point p1 = Foot(c.bottomEdge, c.br), p2 = Foot(c.bottomEdge, c.bl);
        const double d = Length(p1, p2);
        mod[0] = Doubled(5.5, 1.5);
        mod[1] = Doubled(1.5, n - 5.5);
        img[0] = AlongNormal(c.bottomEdge, d, c.bl);
        img[1] = AlongNormal(c.bottomEdge, d, c.br);
    } else {
        // Diagonal pairs and fewer than two corners end here.
        return false;
    }
    for (int i = 0; i < 4; ++i) {
        cell->image[i] = img[i];
        cell->module[i] = mod[i];
    }
    return true;
}

bool SampleHxSymbol(const BinaryImage& img, const HxCandidate& c, const HxVersionInfo& info,
                    std::vector<Point>& points, std::vector<uint8_t>& modules, GridSource source) {
    const int n = info.size;
    points.assign(static_cast<size_t>(n) * static_cast<size_t>(n), Point{-1, -1});
    modules.assign(points.size(), 0);
    std::vector<HxCell> cells;
    if (info.alignM == 0 || source == GridSource::kWholeSymbol || !BuildTracedCells(img, c, info, cells)) {
        // A symbol without alignment pattern, or one whose alignment
        // pattern could not be followed, is mapped as a single cell.
        HxCell whole;
        if (!BuildSymbolCell(c, n, &whole)) return false;
        // Replaces whatever a failed trace may have left in the list.
        cells.assign(1, whole);
    }
    for (const HxCell& cell : cells) MapCell(cell, n, points);
    for (size_t i = 0; i < points.size(); ++i) {
        const Point p = points[i];
        // A centre outside the image reads as light; the bounds test must come before the pixel
        // access.
        modules[i] = img.Inside(p) && img.At(p) != 255 ? 1 : 0;
    }
    return true;
}

}  // namespace hx
