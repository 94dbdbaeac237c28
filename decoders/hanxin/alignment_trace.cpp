// Following the staircases of the alignment pattern. Grid point G[a][b] lies
// on alignment row a and alignment column b; from each grid point a dark line
// runs one region along its row to the next grid point, then one region
// along a column, and so on. The tracer predicts each grid point, looks for
// the edges of the alignment lines near the prediction and crosses them.
#include "decoders/hanxin/alignment_trace.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "decoders/framework/containers.h"
#include "decoders/framework/geometry.h"
#include "decoders/framework/image_ops.h"
#include "decoders/framework/edge_segments.h"

namespace hx {

namespace {

// Direction matters: during the walks row segments are kept pointing left and column segments
// pointing up, whichever corner the tracing starts from.
struct Seg {
    Point a, b;
    double dx() const { return b.x - a.x; }
    double dy() const { return b.y - a.y; }
    double Length() const { return std::hypot(dx(), dy()); }
    Seg Reversed() const { return {b, a}; }
};

Point Step(const Seg& dir, double distance, Point from) {
    Point out = from;
    StepAlongDirection(dir.a.x, dir.a.y, dir.b.x, dir.b.y, distance, from.x, from.y, &out);
    return out;
}

Seg ParallelThrough(const Seg& s, Point p) { return {p, {p.x + s.b.x - s.a.x, p.y + s.b.y - s.a.y}}; }

// Turned by 90 degrees at its first point.
Seg Turned(const Seg& s) {
    Segment t;
    PerpendicularSegmentAt(s.a.x, s.a.y, s.b.x, s.b.y, s.a.x, s.a.y, &t);
    return {{t.x0, t.y0}, {t.x1, t.y1}};
}

double Cosine(const Seg& s, const Seg& t) {
    const double n = s.Length() * t.Length();
    return n == 0 ? 0 : (s.dx() * t.dx() + s.dy() * t.dy()) / n;
}

bool Cross(const Seg& s, const Seg& t, Point* out) {
    return IntersectPointLines(s.a.x, s.a.y, s.b.x, s.b.y, t.a.x, t.a.y, t.b.x, t.b.y, out) == 0;
}

double Distance(Point a, Point b) { return std::hypot(static_cast<double>(a.x - b.x), static_cast<double>(a.y - b.y)); }

// The constructor fills the grid with (-1, -1), which stands for a point not set yet.
bool Known(Point p) { return !(p.x == -1 && p.y == -1); }

// A border grid point whose place is only predicted. kind tells how: 1 for the two extrapolated
// near TR, 2 for the point after the end of a backward walk, 3 for the one after a forward walk.
// RefineBorderPoint picks its guide lines by it.
struct BorderEntry {
    int kind, a, b;
};

// Holds the grid for one attempt from one corner. Trace must come first, since it fills the inner
// points and predicts the border points that the later steps build on; BuildCells comes last. The
// image is held by reference and must outlive the tracer.
class Tracer {
public:
    // grid_ is sized with m_, which works because m_ is declared before it. A corner outside the
    // image stays unknown until BuildCells.
    Tracer(const BinaryImage& img, const HxCandidate& c, const HxVersionInfo& info)
        : img_(img), c_(c), n_(info.size), r_(info.alignR), k_(info.alignK), m_(info.alignM),
          grid_(static_cast<size_t>((m_ + 2) * (m_ + 2)), Point{-1, -1}) {
        const Point cores[4] = {c.tl, c.tr, c.br, c.bl};
        const int ca[4] = {0, 0, m_ + 1, m_ + 1}, cb[4] = {0, m_ + 1, m_ + 1, 0};
        for (int q = 0; q < 4; ++q)
            if (img.Inside(cores[q])) G(ca[q], cb[q]) = cores[q];
    }

    // There is no range check: a wrong b would reach into another row, so callers keep both
    // indices within 0 to m_ + 1.
    Point& G(int a, int b) { return grid_[static_cast<size_t>(a * (m_ + 2) + b)]; }

    bool Trace(bool fromTr);
    // New points on the edges that meet at corners outside the image.
    void ReestimateEdges();
    void RefineBorder();
    bool BuildCells(std::vector<HxCell>& cells);

private:
    bool FindLineNear(Point p, const Seg& s, double d, std::vector<Seg>& out);
    // The found edge of the alignment line near p, oriented like `like`;
    // else the parallel of `like` through p.
    Seg LineNear(Point p, const Seg& search, double d, const Seg& like);
    bool TraceStaircase(int a, int b, Point start, Seg h, double dH, Seg v, double dV);
    bool Walk(int a, int b, Seg l1, Seg l2, double dH, double dV, int sign);
    bool RefineBorderPoint(const BorderEntry& e);
    void EstimateBorderPoint(int a, int b);
    // Module position (row, column), doubled.
    Point ModulePosition(int a, int b) const;
    bool IsMarker(int a, int b) const;
    bool EstimateEdge(int edge);
    bool CornerMissing(int corner) const {
        const Point p[4] = {c_.tl, c_.tr, c_.br, c_.bl};
        return !img_.Inside(p[corner]);
    }
    // With k_ 10, r_ 9, m_ 2 and n_ 29 the rows are 0, 10, 20, 28 and the columns 0, 8, 18, 28.
    // The region of r_ modules is the last one by rows but the first one by columns, so step
    // lengths are rescaled at different places.
    int RowOf(int a) const { return a <= m_ ? a * k_ : n_ - 1; }
    int ColOf(int b) const { return b == 0 ? 0 : (b - 1) * k_ + r_ - 1; }

    const BinaryImage& img_;
    HxCandidate c_;  // a copy: the edges at missing corners are re-estimated
    int n_, r_, k_, m_;
    std::vector<Point> grid_;
    std::vector<BorderEntry> border_;
};

// Searches a strip that starts at p and runs d along s for edge segments nearly parallel to s.
// They come back in image coordinates, pointing either way. False means that none was found or
// that the strip misses the image.
bool Tracer::FindLineNear(Point p, const Seg& s, double d, std::vector<Seg>& out) {
    out.clear();
    const double len = s.Length();
    if (len == 0 || d <= 0) return false;
    const double ux = s.dx() / len, uy = s.dy() / len;
    const double wx = -uy, wy = ux;
    // For d 40 the strip runs from -2 to 42 along s and 8 pixels to each side; the side reach
    // stops growing at 10 pixels.
    const double f = std::min(std::floor(d / 5), 10.0);
    double minX = 1e18, minY = 1e18, maxX = -1e18, maxY = -1e18;
    for (double t : {-0.05 * d, 1.05 * d})
        for (double sgn : {-1.0, 1.0}) {
            const double x = p.x + t * ux + sgn * f * wx, y = p.y + t * uy + sgn * f * wy;
            minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
        }
    // The upright box around the strip is cut to the image. A strip wholly outside collapses to a
    // single column or row and is refused below.
    const int x0 = std::clamp(static_cast<int>(minX), 0, img_.width - 1);
    const int x1 = std::clamp(static_cast<int>(maxX), 0, img_.width - 1);
    const int y0 = std::clamp(static_cast<int>(minY), 0, img_.height - 1);
    const int y1 = std::clamp(static_cast<int>(maxY), 0, img_.height - 1);
    if (x0 >= x1 || y0 >= y1) return false;
    const int ww = x1 - x0 + 1, wh = y1 - y0 + 1;
    std::vector<uint8_t> window(static_cast<size_t>(ww) * static_cast<size_t>(wh));
    for (int y = 0; y < wh; ++y)
        std::copy_n(img_.pixels + static_cast<size_t>(y0 + y) * static_cast<size_t>(img_.stride) + x0, ww,
                    window.begin() + static_cast<ptrdiff_t>(y) * ww);
    std::vector<uint8_t> edges(window.size());
    DynArray lists[4];
    bool ok = true;
    // The call stands before `&& ok` so that each list is initialised even after a failure, as the
    // loop that frees them expects.
    for (DynArray& l : lists) ok = DynArrayInit(&l, sizeof(Segment)) && ok;
    const int minLen = static_cast<int>(d / 2);
    if (ok) {
        ok = FindDirectionalSegments(window.data(), ww, wh, ww, edges.data(), 8, minLen, 5, 0, minLen, &lists[0],
                                     &lists[1], &lists[2], &lists[3]) == 0;
    }
    if (ok) {
        for (const DynArray& l : lists)
            for (int i = 0; i < l.count; ++i) {
                // The squared cosine ignores direction, so both edges of a dark line pass; 0.883
                // allows about 20 degrees.
                const Segment sg = *static_cast<const Segment*>(DynArrayAt(&l, i));
                if (CosSquaredBetween(sg.x1 - sg.x0, sg.y1 - sg.y0, s.dx(), s.dy()) >= 0.883)
                    out.push_back({{sg.x0 + x0, sg.y0 + y0}, {sg.x1 + x0, sg.y1 + y0}});
            }
    }
    for (DynArray& l : lists) DynArrayFree(&l);
    return !out.empty();
}

Seg Tracer::LineNear(Point p, const Seg& search, double d, const Seg& like) {
    std::vector<Seg> found;
    const Seg* best = nullptr;
    double bestDistance = 0;
    if (FindLineNear(p, search, d, found)) {
        // The grid point lies where the lower edge of the alignment row
        // (dark above, light below) meets the left edge of the alignment
        // column (light left, dark right); the edge segments of that
        // polarity point against the row and column directions (`like`).
        // The other edge of each line borders data modules. Of the edges
        // with the right polarity the one passing closest to the prediction
        // is taken: a data edge beside the line may come first in the lists.
        for (const Seg& s : found) {
            if (-Cosine(s, like) <= 0.7071) continue;
            const double dist = PointLineDistanceSquared(s.a.x, s.a.y, s.b.x, s.b.y, p.x, p.y);
            if (best == nullptr || dist < bestDistance) {
                best = &s;
                bestDistance = dist;
            }
        }
    }
    // Without a measured edge the walk goes on in its old direction through the predicted point.
    if (best == nullptr) return ParallelThrough(like, p);
    // The edges kept above point against `like`, so this turn gives the caller a line pointing the
    // way it had before.
    return Cosine(*best, like) >= 0 ? *best : best->Reversed();
}

// Follows one staircase from G(a, b) to the border: left and up in turn for sign -1, down and
// right for +1. Each round measures the line leaving the predicted point q and crosses it with the
// line it arrived on. dH and dV carry the expected length of the coming steps, updated from the
// last step measured. False means that two lines did not cross.
bool Tracer::Walk(int a, int b, Seg l1, Seg l2, double dH, double dV, int sign) {
    const bool backward = sign < 0;
    const int first = backward ? 0 : m_ + 1;  // the border the walk ends on
    // First prediction.
    const double scale = (a == m_ && b == 1) ? static_cast<double>(r_ - 1) / r_ : 1.0;
    // At (m_, 1) dH and dV stand for r_ modules while both first steps cover r_ - 1, hence the
    // scale.
    Point q = backward ? Step(l1, dH * scale, G(a, b)) : Step(l2, -dV * scale, G(a, b));
    bool columnMove = backward;
    for (;;) {
        const int pa = a, pb = b;
        if (columnMove) b += sign; else a += sign;
        const bool last = backward ? (b == 0 || a == 0) : (a == m_ + 1 || b == m_ + 1);
        const bool cornerEnd = backward ? ((a == 1 && b == 0) || (a == 0 && b == 1))
                                        : ((a == m_ + 1 && b == m_) || (a == m_ && b == m_ + 1));
        // One step further would be the corner itself, so the search covers half the length there.
        const double shrink = last && cornerEnd ? 0.5 : 1.0;
        // The search runs onwards from q in the direction of the walk, while l1 and l2 keep
        // pointing left and up.
        const Seg dir1 = backward ? l1 : l1.Reversed();
        const Seg dir2 = backward ? l2 : l2.Reversed();
        if (columnMove) {
            l2 = LineNear(q, dir2, dV * shrink, l2);
        } else {
            l1 = LineNear(q, dir1, dH * shrink, l1);
        }
        Point g;
        if (!Cross(l2, l1, &g)) return false;
        G(a, b) = g;
        if (columnMove) {
            dH = Distance(g, G(pa, pb));
            // The next step, from column 1 to 0, has r_ - 1 modules where the one just measured
            // had k_: with k_ 10 and r_ 9, 100 pixels predict 80.
            if (b == 1) dH *= static_cast<double>(r_ - 1) / k_;
            // The seed at (m_, 1) came with dV for r_ modules, but the step up from row m_ has k_.
            if (b == 0 && a == m_) dV *= static_cast<double>(k_) / r_;
            q = Step(l2, backward ? dV : -dV, g);
        } else {
            dV = Distance(g, G(pa, pb));
            // The same correction going forward: dH from the seed stood for r_ modules, and the
            // step right from column 1 has k_.
            if (b == 1 && a == m_ + 1) dH *= static_cast<double>(k_) / r_;
            // The step down from row m_ to the bottom border has r_ - 1 modules.
            if (a == m_) dV *= static_cast<double>(r_ - 1) / k_;
            q = Step(l1, backward ? dH : -dH, g);
        }
        if (last) {
            // The point after the last one is not measured; q is stored as its prediction and
            // noted for RefineBorder. A backward walk ending at (3, 0) adds (2, 0) this way.
            // Beside a corner the next point is a core, so nothing is added.
            if (!cornerEnd) {
                if (backward) {
                    if (b == 0) { G(a - 1, 0) = q; border_.push_back({2, a - 1, 0}); }
                    else { G(0, b - 1) = q; border_.push_back({2, 0, b - 1}); }
                } else {
                    if (b == m_ + 1) { G(a + 1, m_ + 1) = q; border_.push_back({3, a + 1, m_ + 1}); }
                    else { G(m_ + 1, b + 1) = q; border_.push_back({3, m_ + 1, b + 1}); }
                }
            }
            (void)first;
            return true;
        }
        columnMove = !columnMove;
    }
}

// From a seed the dark lines run left along the row and down along the column, so those two
// stretches are searched. Their crossing is the grid point, and both walks start from the same
// lines and lengths.
bool Tracer::TraceStaircase(int a, int b, Point start, Seg h, double dH, Seg v, double dV) {
    const Seg l1 = LineNear(start, h, dH, h);
    const Seg l2 = LineNear(start, v.Reversed(), dV, v);
    Point g;
    if (!Cross(l1, l2, &g)) return false;
    G(a, b) = g;
    return Walk(a, b, l1, l2, dH, dV, -1) && Walk(a, b, l1, l2, dH, dV, +1);
}

// Seeds run along the antidiagonal, from (1, m_) to (m_, 1) when starting at TR and the other way
// from BL. Each staircase covers two neighbouring diagonals, so together they reach the whole grid
// except the corners and the two points beside TR, which are extrapolated at the end.
bool Tracer::Trace(bool fromTr) {
    const double N = n_, k = k_, r = r_;
    Seg h{}, v{};
    double dH = 0, dV = 0;
    bool haveH = false, haveV = false;
    const bool tlIn = img_.Inside(c_.tl), trIn = img_.Inside(c_.tr), brIn = img_.Inside(c_.br), blIn = img_.Inside(c_.bl);
    // dH and dV become the pixel length of k_ modules. Core centres are n_ - 11 modules apart
    // along the top and right, n_ - 7 along the bottom and left: 360 pixels at the top with n_ 29
    // are 20 per module, so dH is 200 for k_ 10. When the neighbouring corner is missing, the
    // opposite side serves if both its cores are inside.
    if (fromTr) {
        if (tlIn) { h = {c_.topEdge.b, c_.topEdge.a}; dH = Distance(c_.tr, c_.tl) * k / (N - 11); haveH = true; }
        else if (blIn && brIn) { h = {c_.bottomEdge.a, c_.bottomEdge.b}; dH = Distance(c_.bl, c_.br) * k / (N - 7); haveH = true; }
        if (brIn) { v = {c_.rightEdge.b, c_.rightEdge.a}; dV = Distance(c_.tr, c_.br) * k / (N - 11); haveV = true; }
        else if (tlIn && blIn) { v = {c_.leftEdge.a, c_.leftEdge.b}; dV = Distance(c_.tl, c_.bl) * k / (N - 7); haveV = true; }
    } else {
        // The first seed from BL borders the region of r_ modules, so the lengths are for r_ here.
        if (brIn) { h = {c_.bottomEdge.a, c_.bottomEdge.b}; dH = Distance(c_.bl, c_.br) * r / (N - 7); haveH = true; }
        else if (tlIn && trIn) { h = {c_.topEdge.b, c_.topEdge.a}; dH = Distance(c_.tl, c_.tr) * r / (N - 11); haveH = true; }
        if (tlIn) { v = {c_.leftEdge.a, c_.leftEdge.b}; dV = Distance(c_.bl, c_.tl) * r / (N - 7); haveV = true; }
        else if (trIn && brIn) { v = {c_.rightEdge.b, c_.rightEdge.a}; dV = Distance(c_.tr, c_.br) * r / (N - 11); haveV = true; }
    }
    if (!haveH && !haveV) return false;
    if (!haveV) { v = Turned(h); dV = dH; }
    // Two quarter turns reverse a direction, so the turn of v has to be flipped to point left.
    if (!haveH) { h = Turned(v).Reversed(); dH = dV; }
    if (h.Length() == 0 || v.Length() == 0) return false;
    Point start;
    if (fromTr) {
        // The TR core is 5.5 modules from both edges and G(1, m_) is k_ + 1, which leaves k_ - 4.5
        // to go left and down. The minus is there because v points up.
        start = Step(v, -(k - 4.5) * dV / k, Step(h, (k - 4.5) * dH / k, c_.tr));
        // The only seed is (m_, 1) here, and its walks expect lengths for r_ modules. start needs
        // the k_ lengths, so it is computed first.
        if (m_ == 1) { dH *= r / k; dV *= r / k; }
    } else {
        start = Step(v, (r - 2.5) * dV / r, Step(h, -(r - 2.5) * dH / r, c_.bl));
    }
    for (int step = 0; step < m_; ++step) {
        const int i = fromTr ? 1 + step : m_ - step;
        const int j = m_ + 1 - i;
        if (!TraceStaircase(i, j, start, h, dH, v, dV)) return false;
        if (step + 1 == m_) break;
        // Steps measured at this seed replace the estimate, so the next seed follows the local
        // scale and slant.
        h = {G(i, j), G(i, j - 1)};
        dH = h.Length();
        v = {G(i + 1, j), G(i, j)};
        dV = v.Length();
        // These two steps had r_ - 1 modules, while the move to the next seed has k_.
        if (!fromTr && i == m_) { dH *= k / (r - 1); dV *= k / (r - 1); }
        start = fromTr ? Step(v, -dV, Step(h, dH, start)) : Step(v, dV, Step(h, -dH, start));
        // The next seed is (m_, 1), which expects r_ modules. This has to come after start has
        // moved by k_ modules.
        if (fromTr && i == m_ - 1) { dH *= r / k; dV *= r / k; }
    }
    // Extrapolated points near TR.
    const double scale = m_ == 1 ? k / (r - 1) : 1.0;
    const Seg row{G(1, m_ - 1), G(1, m_)};
    G(1, m_ + 1) = Step(row, row.Length() * scale, G(1, m_));
    border_.push_back({1, 1, m_ + 1});
    const Seg col{G(2, m_), G(1, m_)};
    G(0, m_) = Step(col, col.Length() * scale, G(1, m_));
    border_.push_back({1, 0, m_});
    return true;
}

// Tells which border points are marker centres; these are also the points that Trace puts into
// border_. With m_ 3 they are (0, 1), (0, 3), (1, 4), (3, 4), (2, 0) and (4, 2).
bool Tracer::IsMarker(int a, int b) const {
    if (a == 0 && b >= 0 && b <= m_ && (m_ - b) % 2 == 0) return b >= 1;
    if (b == m_ + 1 && a >= 1 && a <= m_ && (a - 1) % 2 == 0) return true;
    if (b == 0 && a >= 0 && a <= m_ - 1 && (m_ - 1 - a) % 2 == 0) return a >= 1;
    if (a == m_ + 1 && b >= 2 && b <= m_ && (b - 2) % 2 == 0) return true;
    return false;
}

// x holds the row and y the column, doubled so that module centres stay whole numbers. A point off
// the markers lies on the lower edge of its row and the left edge of its column: with k_ 10, r_ 9
// and m_ 2, G(1, 1) is row 11, column 8, returned as {22, 16}.
Point Tracer::ModulePosition(int a, int b) const {
    const int last = m_ + 1;
    if (a == 0 && b == 0) return {11, 11};
    if (a == 0 && b == last) return {11, 2 * n_ - 11};
    if (a == last && b == last) return {2 * n_ - 11, 2 * n_ - 11};
    if (a == last && b == 0) return {2 * n_ - 3, 3};
    if (IsMarker(a, b)) {
        if (a == 0) return {1, 2 * ColOf(b) + 1};
        if (b == last) return {2 * RowOf(a) + 1, 2 * n_ - 1};
        if (b == 0) return {2 * RowOf(a) + 1, 1};
        return {2 * n_ - 1, 2 * ColOf(b) + 1};
    }
    const int row = a <= m_ ? RowOf(a) + 1 : n_;
    return {2 * row, 2 * ColOf(b)};
}

// Crosses two guide lines near the expected place, then looks around the crossing for a region of
// zero pixels about one module in size and takes its centre. False asks RefineBorder for an
// estimate instead; true can also mean that the prediction was kept.
bool Tracer::RefineBorderPoint(const BorderEntry& e) {
    const int a = e.a, b = e.b, last = m_ + 1;
    Seg ab{}, cd{};
    bool moduleFromCd = false;
    auto g = [this](int x, int y) { return G(x, y); };
    // With m_ up to 2 the second guide point would be a corner core or fall outside the grid, so
    // the symbol's edge serves as the line.
    if (e.kind == 1 && a == 0 && b == m_ && m_ <= 2) {
        ab = {c_.topEdge.a, c_.topEdge.b};
        cd = {g(2, b), g(1, b)};
        // A whole edge is longer than one region, so ab cannot give the module size here.
        moduleFromCd = true;
    } else if (e.kind == 1 && a == 1 && b == last && m_ <= 2) {
        ab = {g(a, b - 2), g(a, b - 1)};
        cd = {c_.rightEdge.b, c_.rightEdge.a};
    } else if (e.kind == 1) {
        ab = {g(a, b - 2), g(a, b - 1)};
        cd = {g(a + 2, b), g(a + 1, b)};
    } else if (e.kind == 2 && b == 0) {
        ab = {g(a, 2), g(a, 1)};
        cd = {g(a + 1, 0), g(a, 0)};
    } else if (e.kind == 2) {
        ab = {g(0, b + 1), g(0, b)};
        cd = {g(2, b), g(1, b)};
    } else if (a == last) {
        ab = {g(last, b - 1), g(last, b)};
        cd = {g(m_ - 1, b), g(m_, b)};
    } else {
        ab = {g(a, m_ - 1), g(a, m_)};
        cd = {g(a - 1, last), g(a, last)};
    }
    if (!Known(ab.a) || !Known(ab.b) || !Known(cd.a) || !Known(cd.b)) return false;
    const int gsz = static_cast<int>(std::lround((moduleFromCd ? cd.Length() : ab.Length()) / k_));
    if (gsz < 2) return true;
    Point p;
    if (!Cross(ab, cd, &p) || !img_.Inside(p)) return true;
    // Stored before the search, so the crossing remains if neither the search nor the estimate
    // yields a point.
    G(a, b) = p;
    const int win = 6 * gsz;
    std::vector<uint8_t> window(static_cast<size_t>(win) * static_cast<size_t>(win));
    // The flood fill works on this copy and leaves the image alone. Outside the image the copy is
    // 255, which the search for zero pixels skips.
    CopyWindowAround(window.data(), win, win, p.x, p.y, img_.pixels, img_.width, img_.height, img_.stride, 255);
    const int cx = win / 2, cy = win / 2;
    DynArray pts;
    if (!DynArrayInit(&pts, sizeof(Point))) return false;
    bool accepted = false;
    // Rings of growing city-block distance, so the nearest fitting region wins. The x step visits
    // just the two ends of a row: for dist 3 and dy 1 these are cx - 2 and cx + 2.
    for (int dist = 0; dist < 2 * gsz && !accepted; ++dist) {
        for (int y = cy - dist; y <= cy + dist && !accepted; ++y) {
            const int dy = std::abs(y - cy);
            for (int x = cx - (dist - dy); x <= cx + (dist - dy) && !accepted; x += std::max(1, 2 * (dist - dy))) {
                if (x < 0 || y < 0 || x >= win || y >= win) continue;
                if (window[static_cast<size_t>(y * win + x)] != 0) continue;
                DynArrayClear(&pts);
                Box box;
                const int count = FloodFillRegion(window.data(), win, win, win, x, y, 255, 255, &pts, &box);
                if (count <= 0) continue;
                const int bw = box.maxX - box.minX + 1, bh = box.maxY - box.minY + 1;
                // With 16 pixels per module, a region from 9 to 31 pixels in both directions
                // passes, which leaves out specks and long lines.
                if (bw > gsz / 2 && bh > gsz / 2 && bw < 2 * gsz && bh < 2 * gsz) {
                    double sx = 0, sy = 0;
                    for (int i = 0; i < pts.count; ++i) {
                        const Point q = *static_cast<const Point*>(DynArrayAt(&pts, i));
                        sx += q.x;
                        sy += q.y;
                    }
                    G(a, b) = {RoundHalfAwayFromZero(sx / pts.count) + p.x - win / 2,
                               RoundHalfAwayFromZero(sy / pts.count) + p.y - win / 2};
                    accepted = true;
                }
            }
        }
    }
    DynArrayFree(&pts);
    return accepted;
}

// Maps the module position through the perspective given by four nearby grid points. The point
// stays as it is when one of them is unknown or outside the grid, or when the mapping fails.
void Tracer::EstimateBorderPoint(int a, int b) {
    const int last = m_ + 1;
    int off[4][2];
    if (a == 0) {
        const int o[4][2] = {{0, -1}, {1, -1}, {1, 0}, {2, 0}};
        std::copy(&o[0][0], &o[0][0] + 8, &off[0][0]);
        if (b == 1 && m_ != 1) off[0][0] = 0, off[0][1] = 1;
    } else if (b == last) {
        const int o[4][2] = {{1, 0}, {1, -1}, {0, -1}, {0, -2}};
        std::copy(&o[0][0], &o[0][0] + 8, &off[0][0]);
        if (a == m_ && m_ != 1) off[0][0] = -1, off[0][1] = 0;
    } else if (a == last) {
        const int o[4][2] = {{0, -1}, {-1, -1}, {-1, 0}, {-2, 0}};
        std::copy(&o[0][0], &o[0][0] + 8, &off[0][0]);
    } else {
        const int o[4][2] = {{1, 0}, {1, 1}, {0, 1}, {0, 2}};
        std::copy(&o[0][0], &o[0][0] + 8, &off[0][0]);
    }
    Quad to{}, from{};
    for (int i = 0; i < 4; ++i) {
        const int na = a + off[i][0], nb = b + off[i][1];
        if (na < 0 || nb < 0 || na > last || nb > last) return;
        const Point img = G(na, nb), mod = ModulePosition(na, nb);
        if (!Known(img)) return;
        to.p[i] = {2 * img.x, 2 * img.y};
        // The quads take column before row, hence the swap. The image side is doubled like the
        // module side and halved again after the mapping.
        from.p[i] = {mod.y, mod.x};
    }
    if (m_ == 1) {
        const Point cores[3] = {c_.tl, c_.tr, c_.br};
        const Point mods[3] = {{11, 11}, {2 * n_ - 11, 11}, {2 * n_ - 11, 2 * n_ - 11}};
        for (int i = 0; i < 3; ++i)
            if (img_.Inside(cores[i])) {
                to.p[0] = {2 * cores[i].x, 2 * cores[i].y};
                from.p[0] = mods[i];
                break;
            }
    }
    const Point pos = ModulePosition(a, b);
    Point out;
    if (PerspectiveMapPoint(&to, &from, pos.y, pos.x, &out) == 0) G(a, b) = {out.x / 2, out.y / 2};
}

// The order of border_ matters: the two points beside TR come last, and with m_ above 2 they are
// guided by the markers (0, m_ - 2) and (3, m_ + 1), which have been handled by then.
void Tracer::RefineBorder() {
    for (const BorderEntry& e : border_)
        if (!RefineBorderPoint(e)) EstimateBorderPoint(e.a, e.b);
}

namespace {

// P + (Q - P) * f, the scaled difference rounded before it is added.
Point Extrapolate(Point p, Point q, double f) {
    return {p.x + TruncateAfterAddingHalf((q.x - p.x) * f), p.y + TruncateAfterAddingHalf((q.y - p.y) * f)};
}

// P plus the vector A -> B.
Point AddVector(Point p, Point a, Point b) { return Step({a, b}, Distance(a, b), p); }

}  // namespace

// Sets one edge in c_ to a line through two points on the symbol's outer boundary, in clockwise
// order. Returns false and keeps the old edge when a point it needs is unknown.
bool Tracer::EstimateEdge(int edge) {
    const int m = m_, last = m_ + 1;
    const double k = k_, r = r_;
    auto g = [this](int a, int b) { return G(a, b); };
    Point p1, p2;
    std::vector<Point> needed;
    if (m >= 2) {
        switch (edge) {
            case 0:
                needed = {g(1, 1), g(0, 1), g(1, m), g(0, m)};
                // G(1, 1) is k_ + 1 modules below the top boundary but only k_ from G(0, 1), or k_
                // + 0.5 if that is a marker centre. For k_ 10 the line is therefore stretched by
                // 11 / 10 or 11 / 10.5.
                p1 = Extrapolate(g(1, 1), g(0, 1), (k + 1) / (IsMarker(0, 1) ? k + 0.5 : k));
                p2 = Extrapolate(g(1, m), g(0, m), (k + 1) / (k + 0.5));
                break;
            case 1:
                needed = {g(1, m), g(1, last), g(m, m), g(m, last)};
                p1 = Extrapolate(g(1, m), g(1, last), (k + 1) / (k + 0.5));
                p2 = Extrapolate(g(m, m), g(m, last), (k + 1) / (IsMarker(m, last) ? k + 0.5 : k));
                break;
            case 2:
                needed = {g(m, m), g(last, m), g(last, 1)};
                // Off the markers a bottom point is already on the boundary; a marker centre is
                // half a module short of it.
                p1 = IsMarker(last, m) ? Extrapolate(g(m, m), g(last, m), (r - 1) / (r - 1.5)) : g(last, m);
                p2 = g(last, 1);
                break;
            default:
                needed = {g(m, 0), g(1, 1), g(1, 0)};
                p1 = g(m, 0);
                p2 = IsMarker(1, 0) ? Step({g(1, 1), g(1, 0)}, (r - 1) / (r - 1.5) * Distance(g(1, 1), g(1, 0)), g(1, 1))
                                    : g(1, 0);
                break;
        }
    } else {
        // With one inner point there are only its steps left and down. The negative factor runs
        // such a step of r_ - 1 modules backwards over k_ + 1 modules, to the right or top
        // boundary.
        needed = {g(1, 1), g(2, 1), g(1, 0)};
        switch (edge) {
            case 0:
                p1 = Extrapolate(g(1, 1), g(2, 1), -(k + 1) / (r - 1));
                p2 = AddVector(p1, g(1, 0), g(1, 1));
                break;
            case 1:
                p1 = Extrapolate(g(1, 1), g(1, 0), -(k + 1) / (r - 1));
                p2 = AddVector(p1, g(1, 1), g(2, 1));
                break;
            case 2:
                p1 = g(2, 1);
                p2 = AddVector(p1, g(1, 1), g(1, 0));
                break;
            default:
                p1 = g(1, 0);
                p2 = AddVector(p1, g(2, 1), g(1, 1));
                break;
        }
    }
    // Unknown points may have entered the arithmetic above, so the result is stored only after
    // this check.
    for (const Point& q : needed)
        if (!Known(q)) return false;
    HxEdge* edges[4] = {&c_.topEdge, &c_.rightEdge, &c_.bottomEdge, &c_.leftEdge};
    edges[edge]->a = p1;
    edges[edge]->b = p2;
    return true;
}

void Tracer::ReestimateEdges() {
    // Per corner: the edge ending there in clockwise order, then the one
    // starting there (0 top, 1 right, 2 bottom, 3 left).
    constexpr int kEdgesAt[4][2] = {{3, 0}, {0, 1}, {1, 2}, {2, 3}};
    // A failed estimate is ignored here; BuildCells refuses an edge that is still unmeasured when
    // it needs one.
    for (int corner = 0; corner < 4; ++corner)
        if (CornerMissing(corner))
            for (int e : kEdgesAt[corner]) EstimateEdge(e);
}

// Turns the grid into (m_ + 1) * (m_ + 1) cells, row by row. It fails as a whole if a missing
// corner cannot be rebuilt or a grid point is unknown.
bool Tracer::BuildCells(std::vector<HxCell>& cells) {
    const int last = m_ + 1;
    const Point cores[4] = {c_.tl, c_.tr, c_.br, c_.bl};
    const int ca[4] = {0, 0, last, last}, cb[4] = {0, last, last, 0};
    // A missing corner cell uses the symbol's outer corner, where the two
    // edges meeting there cross.
    const HxEdge* before[4] = {&c_.leftEdge, &c_.topEdge, &c_.rightEdge, &c_.bottomEdge};
    const HxEdge* after[4] = {&c_.topEdge, &c_.rightEdge, &c_.bottomEdge, &c_.leftEdge};
    Point outer[4];
    for (int q = 0; q < 4; ++q) {
        outer[q] = cores[q];
        if (!CornerMissing(q)) continue;
        const HxEdge& e1 = *before[q];
        const HxEdge& e2 = *after[q];
        if (!e1.Measured() || !e2.Measured()) return false;
        if (!Cross({e1.a, e1.b}, {e2.a, e2.b}, &outer[q])) return false;
    }
    const Point outerModule[4] = {{0, 0}, {0, 2 * n_}, {2 * n_, 2 * n_}, {2 * n_, 0}};
    for (int q = 0; q < 4; ++q) G(ca[q], cb[q]) = outer[q];
    cells.clear();
    for (int i = 0; i <= m_; ++i)
        for (int j = 0; j <= m_; ++j) {
            HxCell cell;
            cell.row0 = i * k_;
            cell.row1 = i < m_ ? (i + 1) * k_ : n_;
            cell.col0 = j == 0 ? 0 : (j - 1) * k_ + r_;
            cell.col1 = j == 0 ? r_ : j * k_ + r_;
            const int ga[4] = {i, i, i + 1, i + 1}, gb[4] = {j, j + 1, j + 1, j};
            for (int q = 0; q < 4; ++q) {
                cell.image[q] = G(ga[q], gb[q]);
                Point mod = ModulePosition(ga[q], gb[q]);
                // A rebuilt corner is the symbol's outer corner and not a core, so its module
                // position has to change with it.
                for (int corner = 0; corner < 4; ++corner)
                    if (ga[q] == ca[corner] && gb[q] == cb[corner] && CornerMissing(corner)) mod = outerModule[corner];
                // Relative to the cell's first module, and negative where the line lies before it:
                // with k_ 10, r_ 9 and m_ 2, G(0, 1) in cell (0, 1) is {2, 16} less {0, 18},
                // giving {2, -2}.
                cell.module[q] = {mod.x - 2 * cell.row0, mod.y - 2 * cell.col0};
                if (!Known(cell.image[q])) return false;
            }
            cells.push_back(cell);
        }
    return true;
}

}  // namespace

// Tries TR first and BL if that fails at some stage, with a fresh Tracer so that no half-built
// grid carries over. On false, cells is empty.
bool BuildTracedCells(const BinaryImage& img, const HxCandidate& c, const HxVersionInfo& info,
                      std::vector<HxCell>& cells) {
    cells.clear();
    if (info.alignM < 1) return false;
    for (bool fromTr : {true, false}) {
        if (!img.Inside(fromTr ? c.tr : c.bl)) continue;
        Tracer t(img, c, info);
        if (!t.Trace(fromTr)) continue;
        // This pass gives RefineBorder edges at missing corners; the second one rebuilds them from
        // the corrected border points before the cells are made.
        t.ReestimateEdges();
        t.RefineBorder();
        t.ReestimateEdges();
        if (t.BuildCells(cells)) return true;
        cells.clear();
    }
    return false;
}

}  // namespace hx
