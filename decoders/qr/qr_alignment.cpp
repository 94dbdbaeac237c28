/*
 * Turns a frame and its finder patterns into a matrix of modules. SampleQrSymbol picks the route:
 * version 1 goes to two readers of its own, versions 2 to 6 hang one perspective map on a single
 * alignment pattern, and larger ones predict and search a grid, fill its gaps and sample it block
 * by block. The steps share the context's grid, where a nonzero weight marks a usable cell and
 * zero a merely predicted one, so SetUpAlignmentGrid must run before k, coords or the cells are
 * read. Searches go through a memo that can span several symbols of one frame.
 */
#include "decoders/qr/qr_alignment.h"

#include "decoders/framework/image_ops.h"
#include "decoders/qr/qr_alignment_fill.h"
#include "decoders/qr/qr_region_fill.h"
#include "decoders/qr/qr_status.h"
#include "decoders/qr/qr_tables.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace vellum::qr {

namespace {

// Adding a half before the truncating cast rounds a non-negative value to the nearest integer,
// halves upwards: 2.5 becomes 3 and 2.4 becomes 2.
int Round(double v) { return static_cast<int>(v + 0.5); }

double Dist(Point a, Point b) {
    const double dx = a.x - b.x, dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}


Point Centre(const FinderPattern& f) { return Point{f.cx, f.cy}; }

// Visits the pixels of a ring at Manhattan distance d around (cx, cy), row
// by row from the top and left to right; stops when fn returns true.
template <typename Fn>
bool VisitRing(int cx, int cy, int d, int w, int h, Fn fn) {
    for (int dy = -d; dy <= d; ++dy) {
        const int y = cy + dy;
        if (y < 0 || y >= h) continue;
        const int rest = d - (dy < 0 ? -dy : dy);
        const int xs[2] = {cx - rest, cx + rest};
        // At the top and bottom tips of the ring rest is 0 and both columns coincide, so the pixel
        // is visited once; with d = 0 that is the centre alone.
        for (int i = 0; i < (rest == 0 ? 1 : 2); ++i) {
            const int x = xs[i];
            if (x < 0 || x >= w) continue;
            if (fn(x, y)) return true;
        }
    }
    return false;
}

GridCell& Cell(SamplerContext* c, int r, int col) { return c->grid[r * c->k + col]; }

Point CellPoint(const GridCell& g) { return Point{g.x, g.y}; }

// The search starts from the cell's current position. If it fails, the cell keeps that prediction
// and its weight, which is why Place, with its zero weight, comes first.
void Locate(SamplerContext* c, GridCell& cell, double mx, double my) {
    Point p{cell.x, cell.y};
    if (LocateAlignmentPatternOnce(c->alignments, c->binarized, c->width, c->height, c->stride, mx, my, &p) == 0) {
        cell.x = p.x;
        cell.y = p.y;
        cell.weight = 1.0;
    }
}

// Moves `origin` by `distance` along the direction vector `dir`.
Point StepDir(Point dir, double distance, Point origin) {
    Point out = origin;
    StepAlongDirection(0, 0, dir.x, dir.y, distance, origin.x, origin.y, &out);
    return out;
}

Point Vec(Point from, Point to) { return Point{to.x - from.x, to.y - from.y}; }

// (x, y) -> (-y, x): a quarter turn that takes the top side's direction to
// the left side's and the left side's (upwards) to the top side's.
Point Turn(Point d) { return Point{-d.y, d.x}; }

void Place(GridCell& g, Point p) {
    g.x = p.x;
    g.y = p.y;
    g.weight = 0;
}

// Grid estimation for versions 7 to 40 with all three finder patterns.
void EstimateGridBoth(SamplerContext* c, int n) {
    const SymbolCandidate& s = c->candidate;
    const Point tl = Centre(s.tl), tr = Centre(s.tr), bl = Centre(s.bl);
    const Point right = Vec(tl, tr), down = Vec(tl, bl);
    // Finder centres lie in modules 3 and n - 4, so n - 7 modules separate them: 38 for version 7,
    // where n is 45. The two sides get separate module sizes because perspective can shorten one
    // of them.
    const double mT = Dist(tl, tr) / (n - 7), mL = Dist(tl, bl) / (n - 7);
    const int k = c->k;
    for (int col = 1; col < k; ++col) {
        GridCell& g = Cell(c, 0, col);
        // The offsets count from the finder centre in module 3. For version 7 the second
        // coordinate is 22, so the prediction is 19 modules right and 3 down, in module row 6.
        Place(g, StepDir(down, 3 * mL, StepDir(right, (c->coords[col] - 3) * mT, tl)));
        // The last cell of this row falls in the top-right finder, where no alignment pattern
        // exists to search for. CompleteAlignmentGrid later replaces it with the finder's centre.
        if (col < k - 1) Locate(c, g, mT, mL);
    }
    for (int r = 1; r < k; ++r) {
        GridCell& g = Cell(c, r, 0);
        Place(g, StepDir(right, 3 * mT, StepDir(down, (c->coords[r] - 3) * mL, tl)));
        if (r < k - 1) Locate(c, g, mT, mL);
    }
    // For the walk below, the first cell stands at module (6, 6), in line with its row and column.
    // CompleteAlignmentGrid moves it back to the finder centre at (3, 3).
    Place(Cell(c, 0, 0), StepDir(down, 3 * mL, StepDir(right, 3 * mT, tl)));
    Cell(c, 0, 0).weight = 1.0;
    for (int r = 1; r < k; ++r) {
        // Row line: a point and a direction.
        Point rowP = CellPoint(Cell(c, r, 0));
        // From the second row on, the direction comes from the first two cells of the row above,
        // so the slant measured there carries down.
        Point rowD = r == 1 ? right : Vec(CellPoint(Cell(c, r - 1, 0)), CellPoint(Cell(c, r - 1, 1)));
        int lastFound = -1;
        for (int col = 1; col < k; ++col) {
            const Point colP = CellPoint(Cell(c, r - 1, col));
            Point colD;
            // The column line runs through the cell above. From row 2 its direction comes from the
            // two cells above; in row 1 it is borrowed from the last column where a pattern was
            // found, or from the left side while there is none.
            if (r >= 2) colD = Vec(CellPoint(Cell(c, r - 2, col)), CellPoint(Cell(c, r - 1, col)));
            else if (lastFound < 0) colD = down;
            else colD = Vec(CellPoint(Cell(c, 0, lastFound)), CellPoint(Cell(c, 1, lastFound)));
            GridCell& g = Cell(c, r, col);
            Point cross{g.x, g.y};
            if (IntersectPointLines(rowP.x, rowP.y, rowP.x + rowD.x, rowP.y + rowD.y, colP.x, colP.y,
                                    colP.x + colD.x, colP.y + colD.y, &cross) == 0) {
                g.x = cross.x;
                g.y = cross.y;
            }
            g.weight = 0;
            // The crossing is only a prediction; the search moves it to a real centre and sets the
            // weight that is tested next.
            Locate(c, g, mT, mL);
            if (g.weight != 0.0) {
                // A found pattern becomes the new anchor of the row line, so later predictions
                // follow the measured slant and errors do not build up from the left edge.
                rowD = Vec(CellPoint(Cell(c, r, col - 1)), CellPoint(g));
                rowP = CellPoint(g);
                if (r == 1) lastFound = col;
            }
        }
    }
}

// Grid estimation for versions 7 to 40 with one of the two outer finder
// patterns absent. `rowsFirst` (top-right absent): the left column is
// predicted along the symbol's left side, then every row is walked to the
// right from its left cell, and the top row last, upwards from row 1. With
// the bottom-left absent the same runs with rows and columns exchanged.
void EstimateGridOneSide(SamplerContext* c, int n, bool topRightAbsent) {
    const SymbolCandidate& s = c->candidate;
    const Point tl = Centre(s.tl);
    const Point other = topRightAbsent ? Centre(s.bl) : Centre(s.tr);
    double m = Dist(tl, other) / (n - 7);
    const int k = c->k;
    // along: the side that has its finder; across: the turned direction.
    const Point along = Vec(tl, other);
    // Image y grows downwards, so a top side of (100, 0) turns into (0, 100), which points down.
    // The left side has to be taken upwards, from the bottom-left finder to the top-left, for the
    // same turn to point right.
    const Point across = topRightAbsent ? Turn(Vec(other, tl)) : Turn(Vec(tl, other));
    auto cell = [&](int i, int j) -> GridCell& {  // i along the known side, j across
        return topRightAbsent ? Cell(c, i, j) : Cell(c, j, i);
    };
    for (int i = 1; i < k; ++i) {
        GridCell& g = cell(i, 0);
        Place(g, StepDir(across, 3 * m, StepDir(along, (c->coords[i] - 3) * m, tl)));
        if (i < k - 1) Locate(c, g, m, m);
    }
    Place(Cell(c, 0, 0), StepDir(along, 3 * m, StepDir(across, 3 * m, tl)));
    Cell(c, 0, 0).weight = 1.0;
    for (int i = 1; i < k; ++i) {
        // Each line starts from the side's module size and measures it again as patterns are
        // found, so one line's perspective does not leak into the next.
        double mLine = m;
        for (int j = 1; j < k; ++j) {
            const GridCell& prev = cell(i, j - 1);
            GridCell& g = cell(i, j);
            const int step = c->coords[j] - c->coords[j - 1];
            Place(g, StepDir(across, step * mLine, CellPoint(prev)));
            Locate(c, g, mLine, mLine);
            // Example: a step of 16 modules that measures 48 pixels gives 3 pixels per module for
            // the next prediction. After a miss the old size stays.
            if (g.weight != 0.0) mLine = Dist(CellPoint(g), CellPoint(prev)) / step;
        }
    }
    for (int j = 1; j < k; ++j) {
        const GridCell& below = cell(1, j);
        GridCell& g = cell(0, j);
        const int step = c->coords[1] - c->coords[0];
        Place(g, StepDir(along, -step * m, CellPoint(below)));
        // The last cell lies where the absent finder would be, so it is placed but not searched.
        // Its zero weight lets CompleteAlignmentGrid compute it from other cells.
        if (j < k - 1) {
            Locate(c, g, m, m);
            if (g.weight != 0.0) m = Dist(CellPoint(g), CellPoint(below)) / step;
        }
    }
}

// Tests module coordinates, not pixels, for a shared column, row or 45 degree diagonal. (3, 3),
// (22, 22) and (38, 38) share mx - my = 0, and a quadruple with three such points cannot fix a
// perspective map.
bool ThreeShareLine(const GridCell* a, const GridCell* b, const GridCell* d) {
    auto same = [&](int (*key)(const GridCell*)) { return key(a) == key(b) && key(b) == key(d); };
    return same([](const GridCell* g) { return g->mx; }) || same([](const GridCell* g) { return g->my; }) ||
           same([](const GridCell* g) { return g->mx + g->my; }) ||
           same([](const GridCell* g) { return g->mx - g->my; });
}

// Maps the target from module to image coordinates with the first quadruple that passes the line
// test. Cells are tried in the order given, so callers list the nearest first. A failed map ends
// the search with -2, no usable quadruple gives -5, and in both cases the target is untouched.
int Homography(const GridCell* const* cells, int count, GridCell& target) {
    for (int i = 0; i < count; ++i)
        for (int j = i + 1; j < count; ++j)
            for (int k = j + 1; k < count; ++k)
                for (int l = k + 1; l < count; ++l) {
                    const GridCell* q[4] = {cells[i], cells[j], cells[k], cells[l]};
                    if (ThreeShareLine(q[0], q[1], q[2]) || ThreeShareLine(q[0], q[1], q[3]) ||
                        ThreeShareLine(q[0], q[2], q[3]) || ThreeShareLine(q[1], q[2], q[3]))
                        continue;
                    Quad to, from;
                    for (int m = 0; m < 4; ++m) {
                        to.p[m] = Point{q[m]->x, q[m]->y};
                        from.p[m] = Point{q[m]->mx, q[m]->my};
                    }
                    Point out{};
                    if (PerspectiveMapPoint(&to, &from, target.mx, target.my, &out) != 0) return -2;
                    target.x = out.x;
                    target.y = out.y;
                    return 0;
                }
    return -5;
}

// Each block spans four neighbouring cells and gets its own map, so bending of the symbol is
// followed piecewise. The outer blocks reach to the symbol's edge: for version 7, with coordinates
// 6, 22 and 38, they cover modules 0 to 22 and 22 to 44. The shared row or column is written
// twice, and the later block wins.
void BlockSample(SamplerContext* c, int n, uint8_t* matrix) {
    const int k = c->k;
    auto* pts = reinterpret_cast<Point*>(c->points);
    for (int r = 1; r < k; ++r) {
        const int row0 = r == 1 ? 0 : c->coords[r - 1];
        const int row1 = r == k - 1 ? n - 1 : c->coords[r];
        for (int col = 1; col < k; ++col) {
            const int col0 = col == 1 ? 0 : c->coords[col - 1];
            const int col1 = col == k - 1 ? n - 1 : c->coords[col];
            const GridCell* q[4] = {&Cell(c, r - 1, col - 1), &Cell(c, r - 1, col), &Cell(c, r, col),
                                    &Cell(c, r, col - 1)};
            Point image[4], module[4];
            for (int m = 0; m < 4; ++m) {
                image[m] = Point{q[m]->x, q[m]->y};
                // Module positions are made relative to the block's first module, because the
                // sample grid counts from 0. The anchors may lie inside the block, such as a
                // finder centre at (3, 3), and the map then extends beyond them.
                module[m] = Point{q[m]->mx - col0, q[m]->my - row0};
            }
            const int cols = col1 - col0 + 1, rows = row1 - row0 + 1;
            if (MapQuadPoints(image, module, cols, rows, pts) != 0) {
                // Zero samples become 1 in the matrix below, so a block that cannot be mapped
                // reads as all dark and the rest of the symbol is still sampled.
                std::memset(c->samples, 0, static_cast<size_t>(cols) * rows);
            } else {
                SampleNearest(c->binarized, c->width, c->height, c->stride, pts, cols * rows, c->samples, 0);
            }
            for (int y = 0; y < rows; ++y)
                for (int x = 0; x < cols; ++x)
                    matrix[(row0 + y) * n + col0 + x] = c->samples[y * cols + x] == 0 ? 1 : 0;
        }
    }
}

// These versions have a 2 x 2 grid: three finder corners and one alignment pattern, at module (n -
// 7, n - 7). The grey image is sampled through one map and the result kept only if a trial decode
// succeeds; otherwise the edge corner reader takes over.
int SampleSmallVersion(SamplerContext* c, int n, uint8_t* matrix) {
    const SymbolCandidate& s = c->candidate;
    const Point tl = Centre(s.tl);
    const bool haveTr = s.tr.weight != 0.0, haveBl = s.bl.weight != 0.0;
    GridCell& a = Cell(c, 1, 1);
    GridCell& trCell = Cell(c, 0, 1);
    GridCell& blCell = Cell(c, 1, 0);
    a.weight = 0;
    if (haveTr && haveBl) {
        const Point tr = Centre(s.tr), bl = Centre(s.bl);
        const Point right = Vec(tl, tr), down = Vec(tl, bl);
        const double mL = Dist(bl, tl) / (n - 7), mT = Dist(tl, tr) / (n - 7);
        // From the top-right centre at module (n - 4, 3), 3 modules left and n - 10 down lead to
        // (n - 7, n - 7). For version 2, n is 25 and the step down is 15. The second prediction
        // mirrors this from the bottom-left finder.
        const Point p1 = StepDir(down, (n - 10) * mL, StepDir(right, -3 * mT, tr));
        const Point p2 = StepDir(right, (n - 10) * mT, StepDir(down, -3 * mL, bl));
        const Point m{Round((p1.x + p2.x) / 2.0), Round((p1.y + p2.y) / 2.0)};
        const Point tries[3] = {p1, p2, m};
        bool found = false;
        for (const Point& t : tries) {
            Point p = t;
            if (LocateAlignmentPatternOnce(c->alignments, c->binarized, c->width, c->height, c->stride, mT, mL, &p) == 0) {
                a.x = p.x;
                a.y = p.y;
                a.weight = 1.0;
                found = true;
                break;
            }
        }
        // With no pattern found, the midpoint of both predictions serves as the fourth corner of
        // the map, and its weight stays 0.
        if (!found) {
            a.x = m.x;
            a.y = m.y;
        }
    } else {
        // One outer finder: the missing corner is placed a side's length
        // along the turned direction, the alignment pattern predicted from
        // the finder that is present and searched once.
        const Point other = haveTr ? Centre(s.tr) : Centre(s.bl);
        const double mm = Dist(tl, other) / (n - 7);
        Point right, down;
        if (haveTr) {
            right = Vec(tl, other);
            down = Turn(right);
            Place(blCell, StepDir(down, Dist(tl, other), tl));
        } else {
            down = Vec(tl, other);
            right = Turn(Vec(other, tl));
            Place(trCell, StepDir(right, Dist(tl, other), tl));
        }
        Point p = haveTr ? StepDir(down, (n - 10) * mm, StepDir(right, -3 * mm, other))
                         : StepDir(right, (n - 10) * mm, StepDir(down, -3 * mm, other));
        // The prediction is stored before the search, so a miss still leaves a fourth corner for
        // the map.
        a.x = p.x;
        a.y = p.y;
        if (LocateAlignmentPatternOnce(c->alignments, c->binarized, c->width, c->height, c->stride, mm, mm, &p) == 0) {
            a.x = p.x;
            a.y = p.y;
            a.weight = 1.0;
        }
    }
    Cell(c, 0, 0).x = tl.x;
    Cell(c, 0, 0).y = tl.y;
    const double image[8] = {static_cast<double>(tl.x), static_cast<double>(tl.y),
                             static_cast<double>(trCell.x), static_cast<double>(trCell.y),
                             static_cast<double>(a.x), static_cast<double>(a.y),
                             static_cast<double>(blCell.x), static_cast<double>(blCell.y)};
    // Coordinates are doubled and count from a grid with one extra module on each side: module 3
    // becomes 2 * (3 + 1) + 1 = 9, n - 4 becomes 2n - 5 and n - 7 becomes 2n - 11. The order of
    // the corners must match the image array.
    const double module[8] = {9, 9, 2.0 * n - 5, 9, 2.0 * n - 11, 2.0 * n - 11, 9, 2.0 * n - 5};
    const int side = n + 2;
    double* xs = c->points;
    double* ys = c->points + kMatrixBytes;
    if (MapQuadGrid(image, module, side, side, xs, ys) == 0) {
        SampleGreyBilinear(c->grey, c->width, c->height, c->stride, xs, ys, side * side, c->samples, 255);
        LocalBinarize3x3(c->samples, n, n, matrix);
        if (TrialDecode(matrix, c->version)) return 0;
    }
    // The attempt above has written estimated corners and an alignment position into the grid, so
    // it is reset to the finder centres before the next reader uses it.
    SetUpAlignmentGrid(c, c->version);
    return ReadEdgeCorner(c, matrix);
}

}  // namespace

// Version 1 is refused because it has no alignment patterns. Cells start at zero weight with their
// module coordinates; the three corners then take the finders' positions and weights, so an absent
// finder leaves a corner of weight 0. Their module coordinates are still those of the alignment
// grid, which CompleteAlignmentGrid corrects.
int SetUpAlignmentGrid(SamplerContext* c, int version) {
    if (version < 2 || version > 40) return kVersionMismatch;
    c->k = AlignmentCoordinates(version, c->coords);
    for (int r = 0; r < c->k; ++r)
        for (int col = 0; col < c->k; ++col) {
            GridCell& g = Cell(c, r, col);
            g = GridCell{0.0, 0, 0, c->coords[col], c->coords[r]};
        }
    const SymbolCandidate& s = c->candidate;
    const FinderPattern* corners[3] = {&s.tl, &s.tr, &s.bl};
    GridCell* cells[3] = {&Cell(c, 0, 0), &Cell(c, 0, c->k - 1), &Cell(c, c->k - 1, 0)};
    for (int i = 0; i < 3; ++i) {
        cells[i]->x = corners[i]->cx;
        cells[i]->y = corners[i]->cy;
        cells[i]->weight = corners[i]->weight;
    }
    return 0;
}

// Looks for a small dark region near the point, then for a light region around that one's
// centroid, and takes the light region's centroid as the answer. Bad arguments give -5, lack of
// memory -4 and no match -2; *point changes only on success. The negated comparisons also turn
// away NaN sizes.
int LocateAlignmentPattern(const uint8_t* binarized, int width, int height, int stride, double mx,
                           double my, Point* point) {
    if (binarized == nullptr || point == nullptr || !(mx > 0) || !(my > 0)) return -5;
    const int mxw = Round(20 * mx), myw = Round(20 * my);
    // The window is 20 modules wide, but at least 40 pixels and at most a fifth of the image. At 3
    // pixels per module in a 1000 pixel image that is 60; at 1.5 it is 40.
    const int w = std::min(width / 5, std::max(40, mxw));
    const int h = std::min(height / 5, std::max(40, myw));
    if (w <= 0 || h <= 0) return -5;
    auto* dark = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(w) * h * 2));
    if (dark == nullptr) return -4;
    // One allocation holds two copies of the window, because the fills destroy what they visit:
    // dark regions are painted 255 in one and light regions 0 in the other.
    uint8_t* light = dark + static_cast<size_t>(w) * h;
    CopyWindowAround(dark, w, h, point->x, point->y, binarized, width, height, stride, 255);
    std::memcpy(light, dark, static_cast<size_t>(w) * h);
    DynArray pts, spans;
    if (!DynArrayInit(&pts, sizeof(Point))) {
        std::free(dark);
        return -4;
    }
    if (!DynArrayInit(&spans, sizeof(FillSpan))) {
        DynArrayFree(&pts);
        std::free(dark);
        return -4;
    }
    // Regions too large to be a pattern's centre or light ring are left as
    // soon as their box shows it (the marks need a window of 0 and 255).
    const bool bounded = TwoValuedWindow(dark, w * h);
    // The marks 254 and 1 differ from the seed values 0 and 255 tested below, so a region given up
    // is not seeded again.
    const BoundedFill darkFill{255, 254, 3 * mx, 3 * my};
    const BoundedFill lightFill{0, 1, 6 * mx, 6 * my};
    const int cx = w / 2, cy = h / 2;
    // Dark seeds are tried within 4 modules of the prediction and light ones within 2 of the dark
    // centroid. At 3 pixels per module the limits are 12 and 6, and a light region needs more than
    // 36 pixels, the area of 4 modules.
    const int darkLimit = Round(2 * (mx + my));
    const int lightLimit = Round(mx + my);
    const int minPoints = Round(4 * ((mx + my) / 2) * ((mx + my) / 2));
    bool done = false, failed = false;
    Point result{};
    for (int d = 0; d < darkLimit && !done && !failed; ++d) {
        VisitRing(cx, cy, d, w, h, [&](int x, int y) {
            if (dark[y * w + x] != 0) return false;
            RegionSums region;
            const int filled = bounded ? FillRegionBounded(dark, w, h, x, y, darkFill, &pts, &spans, &region)
                                       : (FillRegionSums(dark, w, h, x, y, 255, 255, false, &pts, &region) ? 1 : -4);
            if (filled < 0) {
                failed = true;
                return true;
            }
            if (filled == 0) return false;
            const Box& box = region.box;
            const int n = static_cast<int>(region.count);
            // The bounded fill has already enforced this; the test is needed for the plain fill,
            // which covers regions of any size.
            if (box.maxX - box.minX > 3 * mx || box.maxY - box.minY > 3 * my) return false;
            const int64_t sx = region.sx, sy = region.sy;
            const int scx = Round(static_cast<double>(sx) / n), scy = Round(static_cast<double>(sy) / n);
            for (int e = 0; e < lightLimit && !done && !failed; ++e) {
                VisitRing(scx, scy, e, w, h, [&](int lx, int ly) {
                    // The light copy is not restored between dark candidates, so a light region
                    // rejected for one is already painted and is not measured again for another.
                    if (light[ly * w + lx] != 255) return false;
                    RegionSums lightRegion;
                    const int lit =
                        bounded ? FillRegionBounded(light, w, h, lx, ly, lightFill, &pts, &spans, &lightRegion)
                                : (FillRegionSums(light, w, h, lx, ly, 0, 0, false, &pts, &lightRegion) ? 1 : -4);
                    if (lit < 0) {
                        failed = true;
                        return true;
                    }
                    if (lit == 0) return false;
                    const Box& lb = lightRegion.box;
                    const int ln = static_cast<int>(lightRegion.count);
                    const int bw = lb.maxX - lb.minX, bh = lb.maxY - lb.minY;
                    // A pattern's light ring covers 8 modules and is 3 wide, so these bounds
                    // accept it with room for blur and distortion while turning away specks and
                    // open background.
                    if (ln <= minPoints || bw < mx || bw > 6 * mx || bh < my || bh > 6 * my) return false;
                    const int64_t lsx = lightRegion.sx, lsy = lightRegion.sy;
                    // Window pixel w / 2 corresponds to point->x. With w = 60 and a start of 500,
                    // a centroid at 33 gives 503.
                    result = Point{Round(static_cast<double>(lsx) / ln) + point->x - w / 2,
                                   Round(static_cast<double>(lsy) / ln) + point->y - h / 2};
                    done = true;
                    return true;
                });
            }
            return done || failed;
        });
    }
    DynArrayFree(&spans);
    DynArrayFree(&pts);
    std::free(dark);
    if (failed) return -4;
    if (!done) return -2;
    *point = result;
    return 0;
}

// The memo matches by buffer address and dimensions, not by pixels, so it must be reset if a
// buffer is reused for another image. A memo that does not match, or is null, leads to a plain
// search; a full one is still consulted, but new results are not kept.
int LocateAlignmentPatternOnce(AlignmentMemo* memo, const uint8_t* binarized, int width, int height, int stride,
                               double mx, double my, Point* point) {
    const bool usable = memo != nullptr && point != nullptr && memo->binarized == binarized &&
                        memo->width == width && memo->height == height && memo->stride == stride;
    if (!usable) return LocateAlignmentPattern(binarized, width, height, stride, mx, my, point);
    for (int i = 0; i < memo->count; ++i) {
        const AlignmentMemo::Entry& e = memo->entries[i];
        // Exact comparison of the doubles is intended: the same finders produce identical values,
        // while a nearby start could lead to another pattern.
        if (e.mx == mx && e.my == my && e.from.x == point->x && e.from.y == point->y) {
            if (e.status == 0) *point = e.found;
            return e.status;
        }
    }
    // The start has to be saved first, since a successful search overwrites *point and the entry
    // is keyed by where it began.
    const Point from = *point;
    const int status = LocateAlignmentPattern(binarized, width, height, stride, mx, my, point);
    // Memory failures are not kept: a later search may succeed.
    if ((status == 0 || status == -2) && memo->count < AlignmentMemo::kEntries)
        memo->entries[memo->count++] = AlignmentMemo::Entry{mx, my, from, *point, status};
    return status;
}

int CompleteAlignmentGrid(SamplerContext* c) {
    const int k = c->k;
    const int n = 4 * c->version + 17;
    const SymbolCandidate& s = c->candidate;
    GridCell& c00 = Cell(c, 0, 0);
    c00 = GridCell{1.0, s.tl.cx, s.tl.cy, 3, 3};
    GridCell& c0k = Cell(c, 0, k - 1);
    // A present finder anchors the corner at its own centre, in module n - 4. An absent one leaves
    // the predicted position with the alignment coordinates n - 7 and 6 and zero weight, so the
    // loop below can compute it.
    if (s.tr.weight != 0.0) c0k = GridCell{1.0, s.tr.cx, s.tr.cy, n - 4, 3};
    else c0k = GridCell{0.0, c0k.x, c0k.y, n - 7, 6};
    GridCell& ck0 = Cell(c, k - 1, 0);
    if (s.bl.weight != 0.0) ck0 = GridCell{1.0, s.bl.cx, s.bl.cy, 3, n - 4};
    else ck0 = GridCell{0.0, ck0.x, ck0.y, 6, n - 7};
    int weighted = 0;
    for (int i = 0; i < k * k; ++i)
        if (c->grid[i].weight != 0.0) ++weighted;
    // A perspective map needs four point pairs, so with fewer weighted cells nothing could be
    // completed.
    if (weighted < 4) return kTooFewGridCells;

    bool progress = true;
    // A cell filled in one pass can supply neighbours to others, so passes repeat until one adds
    // nothing. This ends because each gain turns a zero weight into 1 for good.
    while (progress) {
        progress = false;
        for (int r = 0; r < k; ++r)
            for (int col = 0; col < k; ++col) {
                GridCell& g = Cell(c, r, col);
                if (g.weight != 0.0) continue;
                const bool interior = r > 0 && col > 0 && r < k - 1 && col < k - 1;
                // A grid has at most 7 x 7 cells, reached by the largest versions, so 49 entries
                // hold whatever is gathered.
                const GridCell* gathered[49];
                int count = 0;
                // Interior cells use just their eight neighbours; border cells have fewer, so they
                // gather over the whole grid, ring by ring, which puts the nearest first for
                // Homography.
                const int maxRing = interior ? 1 : k;
                for (int ring = 1; ring <= maxRing; ++ring)
                    for (int rr = r - ring; rr <= r + ring; ++rr)
                        for (int cc = col - ring; cc <= col + ring; ++cc) {
                            if (rr < 0 || cc < 0 || rr >= k || cc >= k) continue;
                            const int dr = rr > r ? rr - r : r - rr, dc = cc > col ? cc - col : col - cc;
                            if ((dr > dc ? dr : dc) != ring) continue;
                            const GridCell& nb = Cell(c, rr, cc);
                            if (nb.weight != 0.0) gathered[count++] = &nb;
                        }
                if (interior) {
                    if (count < 4) continue;
                    const GridCell &up = Cell(c, r - 1, col), &dn = Cell(c, r + 1, col);
                    const GridCell &lf = Cell(c, r, col - 1), &rt = Cell(c, r, col + 1);
                    const GridCell &ul = Cell(c, r - 1, col - 1), &ur = Cell(c, r - 1, col + 1);
                    const GridCell &dl = Cell(c, r + 1, col - 1), &dr = Cell(c, r + 1, col + 1);
                    Point p{};
                    bool placed = false;
                    if (up.weight != 0 && dn.weight != 0 && lf.weight != 0 && rt.weight != 0) {
                        // Straight lines stay straight in perspective, so the line from upper to
                        // lower neighbour crosses the one from left to right at the missing
                        // centre, even where the spacing is uneven.
                        placed = IntersectPointLines(up.x, up.y, dn.x, dn.y, lf.x, lf.y, rt.x, rt.y, &p) == 0;
                    } else if (ul.weight != 0 && ur.weight != 0 && dl.weight != 0 && dr.weight != 0) {
                        placed = IntersectPointLines(ul.x, ul.y, dr.x, dr.y, ur.x, ur.y, dl.x, dl.y, &p) == 0;
                    } else {
                        GridCell t = g;
                        placed = Homography(gathered, count, t) == 0;
                        p = Point{t.x, t.y};
                    }
                    if (!placed) continue;
                    g.x = p.x;
                    g.y = p.y;
                } else {
                    if (count <= 3) continue;
                    if (Homography(gathered, count, g) != 0) continue;
                }
                g.weight = 1.0;
                progress = true;
            }
    }
    // Cells that could not be computed keep their predicted position and zero weight; this is not
    // an error, and BlockSample uses them as they are.
    return 0;
}

// The top-left finder is required throughout and at least one of the others too; version 1 needs
// all three. The order for larger versions is fixed: set up the grid, estimate it, complete it,
// then sample, as each step reads the cells left by the one before.
int SampleQrSymbol(SamplerContext* c, int version, uint8_t* matrix) {
    if (version < 1 || version > 40) return kVersionMismatch;
    if (c->points == nullptr || c->samples == nullptr) return -4;
    c->version = version;
    const SymbolCandidate& s = c->candidate;
    if (s.tl.weight == 0.0) return kTopLeftAbsent;
    const int n = 4 * version + 17;
    if (version == 1) {
        if (s.bl.weight == 0.0 || s.tr.weight == 0.0) return kTooFewFinders;
        if (ReadVersionOne(c, matrix) == 0) return 0;
        return ReadVersionOneByEdgeSlide(c, matrix);
    }
    if (s.bl.weight == 0.0 && s.tr.weight == 0.0) return kTooFewFinders;
    if (SetUpAlignmentGrid(c, version) != 0) return kVersionMismatch;
    if (version <= 6) return SampleSmallVersion(c, n, matrix);
    if (s.bl.weight != 0.0 && s.tr.weight != 0.0) EstimateGridBoth(c, n);
    else EstimateGridOneSide(c, n, s.tr.weight == 0.0);
    const int status = CompleteAlignmentGrid(c);
    if (status != 0) return status;
    BlockSample(c, n, matrix);
    return 0;
}

}  // namespace vellum::qr
