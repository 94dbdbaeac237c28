/*
 * Turns candidate finder centres into guesses about which symbol corner each one is.
 * BuildHypotheses drops points on light pixels, then tries groups of four, three and two. Each
 * group is filtered by size and by RayFailures, whose single failing ray marks the bottom-left
 * corner. The surviving assignments have their outer edges measured by MeasureNormalEdge,
 * MeasureBottomEdge and MeasureLeftEdge. Those rest on MeasureFinderRay and MeasureDarkRun, which
 * read pixels along a Walk. A candidate is appended only when its edge measurements succeed, and
 * the order of appending is the order of trial.
 */
#include "decoders/hanxin/corner_hypotheses.h"

#include <cstdlib>
#include <vector>

#include "decoders/framework/geometry.h"

namespace hx {

namespace {

constexpr uint8_t kDark = 0;

// Since y grows downwards, a positive result is a clockwise turn on screen: (10,0) then (0,10)
// gives 100. Widening to 64 bits before multiplying keeps large coordinates from overflowing.
int64_t Cross(Point a, Point b) { return static_cast<int64_t>(a.x) * b.y - static_cast<int64_t>(a.y) * b.x; }
Point Sub(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
Point Add(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
int64_t Dist2(Point a, Point b) {
    const int64_t dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}
// The arguments are squared lengths, so factor 4 here lets the lengths themselves differ by a
// factor of two.
bool WithinFactor4(int64_t a, int64_t b) { return a <= 4 * b && b <= 4 * a; }

// The digital line of the line sampler (a Bresenham walk from a start point
// towards a target, continuing past it), walked one point at a time.
struct Walk {
    // The target sets only the slope; no end is stored, which is why a walk can run on past it.
    // From (0,0) to (4,2) the points are (1,1), (2,1), (3,2), (4,2).
    int64_t x, y, stepX, stepY, major, minor, error;
    bool xMajor;
    Walk(Point from, Point to) : x(from.x), y(from.y) {
        const int64_t dx = static_cast<int64_t>(to.x) - from.x, dy = static_cast<int64_t>(to.y) - from.y;
        stepX = dx < 0 ? -1 : 1;
        stepY = dy < 0 ? -1 : 1;
        const int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
        xMajor = adx >= ady;
        major = xMajor ? adx : ady;
        minor = xMajor ? ady : adx;
        error = 2 * minor - major;
    }
    void Advance() {
        // With equal start and target there is no direction, so the walk stays put. Loops over a
        // walk therefore need their own count limit.
        if (major == 0) return;
        if (error >= 0) {
            if (xMajor) y += stepY; else x += stepX;
            error -= 2 * major;
        }
        error += 2 * minor;
        if (xMajor) x += stepX; else y += stepY;
    }
};

// Number of leading dark points from centre towards target (centre first, at
// most max), and in end the point after them: the samples of the whole line
// stop mattering at the first light one.
int LeadingDark(const BinaryImage& img, Point centre, Point target, int max, Point* end) {
    // The bounds tests must come before the pixel read in the loop condition. If centre is light
    // the result is 0 and end is centre itself.
    Walk w(centre, target);
    int i = 0;
    while (i < max && w.x >= 0 && w.y >= 0 && w.x < img.width && w.y < img.height &&
           img.pixels[static_cast<size_t>(w.y) * static_cast<size_t>(img.stride) + static_cast<size_t>(w.x)] == kDark) {
        w.Advance();
        ++i;
    }
    *end = Point{static_cast<int32_t>(w.x), static_cast<int32_t>(w.y)};
    return i;
}

// The first five runs of equal value among the n samples of the walk from
// `from` towards `to` (points outside the image are light), after the
// leading light samples; a last run reaching the end of the samples counts
// only when it is light. Later runs are never looked at, so the walk stops
// after the fifth. Returns how many were found (at most 5).
int FirstRuns(const BinaryImage& img, Point from, Point to, int n, int runs[5]) {
    Walk w(from, to);
    auto sample = [&]() -> uint8_t {
        const bool inside = w.x >= 0 && w.y >= 0 && w.x < img.width && w.y < img.height;
        return inside ? img.pixels[static_cast<size_t>(w.y) * static_cast<size_t>(img.stride) + static_cast<size_t>(w.x)]
                      : uint8_t{255};
    };
    int i = 0;
    uint8_t v = 0;
    // On leaving this loop v holds the first dark value, or i has reached n and no run is
    // recorded.
    while (i < n && (v = sample()) != kDark) {
        w.Advance();
        ++i;
    }
    int found = 0;
    while (i < n && found < 5) {
        // The inner loop stops on the first differing sample and leaves it in v, so v already
        // carries the value of the next run here.
        const uint8_t runValue = v;
        int j = i;
        while (j < n && (v = sample()) == runValue) {
            w.Advance();
            ++j;
        }
        // A dark run cut off by the sample limit has an unknown length and is dropped; a caller
        // needing five runs then fails.
        if (j < n || runValue != kDark) runs[found++] = j - i;
        i = j;
    }
    return found;
}

Point PointAtIndex(Point from, Point to, int index) {
    Walk w(from, to);
    for (int k = 0; k < index; ++k) w.Advance();
    return Point{static_cast<int32_t>(w.x), static_cast<int32_t>(w.y)};
}

}  // namespace

// Walks both ways from centre and adds the counts, so the centre pixel is counted twice: seven
// dark pixels with the centre in the middle give 4 + 4 = 8. The two ends are the first points past
// the run, which may lie outside the image. On -2 they are not written.
int MeasureDarkRun(const BinaryImage& img, Point centre, Point from, Point to, Point* innerEnd, Point* outerEnd) {
    if (!img.Inside(centre) || img.At(centre) != kDark) return -2;
    const Point d = Sub(to, from);
    if (d.x == 0 && d.y == 0) return -2;
    const Point back = Sub(centre, d), fwd = Add(centre, d);
    const int max = img.width + img.height;
    const int i = LeadingDark(img, centre, back, max, innerEnd);
    const int j = LeadingDark(img, centre, fwd, max, outerEnd);
    return i + j;
}

// Measures the core run first, then samples from its inner end outwards for five runs: dark,
// light, dark, light, dark. The unit of module is walk steps along the longer axis, not Euclidean
// pixels. Index 0 is the light point before the core, so with one leading light sample index L is
// the last dark sample of the pattern. The outputs are written only on success.
int MeasureFinderRay(const BinaryImage& img, Point centre, Point from, Point to, Point* innerEnd,
                     Point* outerEnd, double* module) {
    Point inner, outer;
    const int run = MeasureDarkRun(img, centre, from, to, &inner, &outer);
    if (run <= 6) return -2;
    // The core is nominally 3 of 7 modules, so the pattern spans about 2.3 core runs; four leave
    // room for distortion and for seeing the last dark run end.
    const int count = 4 * run;
    // From the inner end through the outer end and beyond.
    const Point target = outer.x == inner.x && outer.y == inner.y ? Add(inner, Sub(to, from)) : outer;
    const int n = count;
    int r[5];
    if (FirstRuns(img, inner, target, n, r) < 5) return -2;
    const int64_t L = r[0] + r[1] + r[2] + r[3] + r[4];
    // With a module of L / 7, the core must span 2 to 4 modules and the other runs 1/3 to 1.5
    // modules. Runs 12, 4, 4, 4, 4 give L = 28: 56 <= 84 <= 112 for the core, and 84 >= 28 and 56
    // <= 84 for the rest.
    if (!(2 * L <= 7 * r[0] && 7 * r[0] <= 4 * L)) return -2;
    for (int k = 1; k <= 4; ++k)
        if (!(21 * r[k] >= L && 14 * r[k] <= 3 * L)) return -2;
    if (L >= n) return -2;
    *outerEnd = PointAtIndex(inner, target, static_cast<int>(L));
    *innerEnd = inner;
    *module = static_cast<double>(L) / 7.0;
    return 0;
}

int FinderRayFails(const BinaryImage& img, Point centre, Point other) {
    Point inner, outer;
    double module;
    // Passing other as the start and centre as the end makes the direction centre - other, which
    // points away from other.
    return MeasureFinderRay(img, centre, other, centre, &inner, &outer, &module) != 0 ? 1 : 0;
}

int MeasureNormalEdge(const BinaryImage& img, Point a, Point b, HxEdge* edge, double* module) {
    // Perpendicular to a-b and outward when a, b follow clockwise order: TL (0,0) and TR (10,0)
    // give (0,-10), upwards. Swapping a and b measures the opposite side.
    const Point out{b.y - a.y, a.x - b.x};
    Point inner, ea, eb;
    double ma = -1.0, mb = -1.0;
    // With {0, 0} as the start point, out is itself the direction.
    if (MeasureFinderRay(img, a, {0, 0}, out, &inner, &ea, &ma) != 0) return -2;
    if (MeasureFinderRay(img, b, {0, 0}, out, &inner, &eb, &mb) != 0) return -2;
    edge->a = ea;
    edge->b = eb;
    *module = (ma + mb) / 2.0;
    return 0;
}

// BR must show the full finder pattern, while BL needs only a dark run, because its outward ray is
// the one expected to fail.
int MeasureBottomEdge(const BinaryImage& img, Point br, Point bl, HxEdge* edge, double* module) {
    const Point out{bl.y - br.y, br.x - bl.x};
    Point inner, eBr, eBl;
    double m = -1.0;
    if (MeasureFinderRay(img, br, {0, 0}, out, &inner, &eBr, &m) != 0) return -2;
    if (MeasureDarkRun(img, bl, {0, 0}, out, &inner, &eBl) <= 0) return -2;
    edge->a = eBr;
    edge->b = eBl;
    // The line through the two measured ends can be tilted against the line of centres, so BR is
    // measured again at right angles to that line. The second measurement supplies the module.
    const Point perp{eBl.y - eBr.y, eBr.x - eBl.x};
    if (perp.x == 0 && perp.y == 0) return -2;
    Point unused;
    if (MeasureFinderRay(img, br, {0, 0}, perp, &inner, &unused, &m) != 0) return -2;
    *module = m;
    return 0;
}

// Counterpart of MeasureBottomEdge with the corners in the other order: BL comes first and gives
// only its core run, and TL carries both finder measurements.
int MeasureLeftEdge(const BinaryImage& img, Point bl, Point tl, HxEdge* edge, double* module) {
    const Point out{tl.y - bl.y, bl.x - tl.x};
    Point inner, eBl, eTl;
    double m = -1.0;
    if (MeasureDarkRun(img, bl, {0, 0}, out, &inner, &eBl) <= 0) return -2;
    if (MeasureFinderRay(img, tl, {0, 0}, out, &inner, &eTl, &m) != 0) return -2;
    edge->a = eBl;
    edge->b = eTl;
    const Point perp{eTl.y - eBl.y, eBl.x - eTl.x};
    if (perp.x == 0 && perp.y == 0) return -2;
    Point unused;
    if (MeasureFinderRay(img, tl, {0, 0}, perp, &inner, &unused, &m) != 0) return -2;
    *module = m;
    return 0;
}

namespace {

// FinderRayFails of every ordered pair of the points, measured once: the
// hypotheses over four, three and two points ask for the same pairs many
// times.
class RayFailures {
public:
    // Holds references, so the image and the point vector must outlive this object, and the points
    // must not change once entries are cached. An entry of -1 means not measured yet.
    RayFailures(const BinaryImage& img, const std::vector<Point>& points)
        : img_(img), points_(points), known_(points.size() * points.size(), -1) {}
    int operator()(Point centre, Point other) {
        const size_t i = IndexOf(centre), j = IndexOf(other);
        if (i == points_.size() || j == points_.size()) return FinderRayFails(img_, centre, other);
        int8_t& k = known_[i * points_.size() + j];
        if (k < 0) k = static_cast<int8_t>(FinderRayFails(img_, centre, other));
        return k;
    }

private:
    // Equal points share the first one's index, which is harmless because the result depends only
    // on coordinates. A point not in the list returns size(), and the caller then measures
    // directly.
    size_t IndexOf(Point p) const {
        size_t i = 0;
        while (i < points_.size() && !(points_[i].x == p.x && points_[i].y == p.y)) ++i;
        return i;
    }
    const BinaryImage& img_;
    const std::vector<Point>& points_;
    std::vector<int8_t> known_;
};

// Sorts the points clockwise, finds BL as the single corner whose ray fails, then checks shape
// before measuring the four edges. The array p is reordered in place.
void FourPoints(const BinaryImage& img, RayFailures& rayFails, Point p[4], std::vector<HxCandidate>& out) {
    // Signs of the triangles 012, 023 and 123 decide which swap gives clockwise order. For (0,0),
    // (100,100), (100,0), (0,100) they are -, +, -, so p[1] and p[2] are swapped. The two sign
    // patterns that return have p[2] inside the triangle of the others.
    const int64_t s1 = Cross(Sub(p[1], p[0]), Sub(p[2], p[1]));
    const int64_t s2 = Cross(Sub(p[2], p[0]), Sub(p[3], p[2]));
    const int64_t s3 = Cross(Sub(p[2], p[1]), Sub(p[3], p[2]));
    if (s1 == 0 || s2 == 0 || s3 == 0) return;
    const bool a = s1 > 0, b = s2 > 0, c = s3 > 0;
    if (!a && !b && !c) std::swap(p[0], p[2]);
    else if (!a && b && !c) std::swap(p[1], p[2]);
    else if (!a && b && c) std::swap(p[0], p[1]);
    else if (a && !b && !c) std::swap(p[2], p[3]);
    else if (a && !b && c) std::swap(p[0], p[3]);
    else if (a && b && c) { /* already in order */ }
    else return;
    // Every turn must be strictly clockwise, which leaves only convex quadrilaterals.
    for (int i = 0; i < 4; ++i)
        if (Cross(Sub(p[(i + 1) % 4], p[i]), Sub(p[(i + 2) % 4], p[(i + 1) % 4])) <= 0) return;
    // Each ray points away from the next clockwise corner: left at TL, up at TR, right at BR, down
    // at BL. The one failure names BL, and the rest follow clockwise.
    int failing = -1, failures = 0;
    for (int i = 0; i < 4; ++i)
        if (rayFails(p[i], p[(i + 1) % 4])) {
            failing = i;
            ++failures;
        }
    if (failures != 1) return;
    HxCandidate h;
    h.bl = p[failing];
    h.tl = p[(failing + 1) % 4];
    h.tr = p[(failing + 2) % 4];
    h.br = p[(failing + 3) % 4];
    const int64_t left = Dist2(h.bl, h.tl), top = Dist2(h.tl, h.tr), right = Dist2(h.tr, h.br),
                  bottom = Dist2(h.br, h.bl);
    // Squared lengths again: 900 means sides of at least 30 pixels, and the factors 4 and 9 below
    // are length ratios of 2 and 3. The sides meeting at BL get the wider limit against the top
    // and right sides.
    if (left < 900 || top < 900 || right < 900 || bottom < 900) return;
    if (left > 9 * top || top > 4 * left || left > 9 * right || right > 4 * left) return;
    if (!WithinFactor4(bottom, left) || !WithinFactor4(right, top)) return;
    if (top > 4 * bottom || bottom > 9 * top || right > 4 * bottom || bottom > 9 * right) return;
    auto cos2 = [](Point u, Point v) { return CosSquaredBetween(u.x, u.y, v.x, v.y); };
    // A squared cosine of at most 1/2 keeps the angle between 45 and 135 degrees. The last test,
    // at BL, allows 3/4, which is 30 to 150 degrees.
    if (2 * cos2(Sub(h.tl, h.bl), Sub(h.tr, h.tl)) > 1) return;
    if (2 * cos2(Sub(h.tr, h.tl), Sub(h.br, h.tr)) > 1) return;
    if (2 * cos2(Sub(h.br, h.tr), Sub(h.bl, h.br)) > 1) return;
    if (4 * cos2(Sub(h.bl, h.br), Sub(h.tl, h.bl)) > 3) return;
    double unused;
    if (MeasureNormalEdge(img, h.tl, h.tr, &h.topEdge, &h.moduleH) != 0) return;
    if (MeasureNormalEdge(img, h.tr, h.br, &h.rightEdge, &h.moduleV) != 0) return;
    if (MeasureBottomEdge(img, h.br, h.bl, &h.bottomEdge, &unused) != 0) return;
    if (MeasureLeftEdge(img, h.bl, h.tl, &h.leftEdge, &unused) != 0) return;
    out.push_back(h);
}

// Fills moduleV / moduleH from the edges measured (one edge: both).
void SetModules(HxCandidate& h, double right, double left, double top, double bottom) {
    // Values of zero or below mean not measured. Right and top come first; their modules average
    // two finder rays, whereas left and bottom use one.
    const double v = right > 0 ? right : left;
    const double hz = top > 0 ? top : bottom;
    h.moduleV = v > 0 ? v : hz;
    h.moduleH = hz > 0 ? hz : v;
}

// Leaves bl and the bottom and left edges at their unmeasured defaults. On failure h may be partly
// filled, so callers discard it.
bool ThreeCornerNoBl(const BinaryImage& img, Point tl, Point tr, Point br, HxCandidate* h) {
    if (!WithinFactor4(Dist2(tl, tr), Dist2(tr, br))) return false;
    h->tl = tl;
    h->tr = tr;
    h->br = br;
    double top, right;
    if (MeasureNormalEdge(img, tl, tr, &h->topEdge, &top) != 0) return false;
    if (MeasureNormalEdge(img, tr, br, &h->rightEdge, &right) != 0) return false;
    SetModules(*h, right, -1, top, -1);
    return true;
}

// Hypothesis `kind` (0..2) of three points with BL and X, Y clockwise after it.
bool ThreeCornerWithBl(const BinaryImage& img, int kind, Point bl, Point x, Point y, HxCandidate* h) {
    h->bl = bl;
    double a = -1, b = -1;
    // The kinds differ in the absent corner: TL for 0, BR for 1, TR for 2. The length limits
    // repeat those of FourPoints for the sides that exist.
    if (kind == 0) {  // TR = X, BR = Y
        const int64_t right = Dist2(x, y), bottom = Dist2(y, bl);
        if (!(right <= 4 * bottom && bottom <= 9 * right)) return false;
        h->tr = x;
        h->br = y;
        if (MeasureNormalEdge(img, x, y, &h->rightEdge, &a) != 0) return false;
        if (MeasureBottomEdge(img, y, bl, &h->bottomEdge, &b) != 0) return false;
        SetModules(*h, a, -1, -1, b);
    } else if (kind == 1) {  // TL = X, TR = Y
        const int64_t top = Dist2(x, y), left = Dist2(bl, x);
        if (!(top <= 4 * left && left <= 9 * top)) return false;
        h->tl = x;
        h->tr = y;
        if (MeasureNormalEdge(img, x, y, &h->topEdge, &a) != 0) return false;
        if (MeasureLeftEdge(img, bl, x, &h->leftEdge, &b) != 0) return false;
        SetModules(*h, -1, b, a, -1);
    } else {  // TL = X, BR = Y
        if (!WithinFactor4(Dist2(bl, x), Dist2(y, bl))) return false;
        h->tl = x;
        h->br = y;
        if (MeasureBottomEdge(img, y, bl, &h->bottomEdge, &a) != 0) return false;
        if (MeasureLeftEdge(img, bl, x, &h->leftEdge, &b) != 0) return false;
        SetModules(*h, -1, b, -1, a);
    }
    return true;
}

void ThreePoints(const BinaryImage& img, RayFailures& rayFails, Point p[3], std::vector<HxCandidate>& out) {
    if (Dist2(p[0], p[1]) < 900 || Dist2(p[1], p[2]) < 900 || Dist2(p[2], p[0]) < 900) return;
    const int64_t turn = Cross(Sub(p[1], p[0]), Sub(p[2], p[1]));
    if (turn == 0) return;
    // Swapping two points reverses the turn, so from here on p runs clockwise.
    if (turn < 0) std::swap(p[1], p[2]);
    const int f0 = rayFails(p[0], p[1]);
    const int f1 = rayFails(p[1], p[2]);
    const int f2 = rayFails(p[2], p[0]);
    const int failures = f0 + f1 + f2;
    if (failures == 0) {
        // No failing ray means BL is not among the points, but not which of them is TR, so all
        // three rotations are tried.
        const int order[3][3] = {{0, 1, 2}, {2, 0, 1}, {1, 2, 0}};
        for (const auto& o : order) {
            HxCandidate h;
            if (ThreeCornerNoBl(img, p[o[0]], p[o[1]], p[o[2]], &h)) out.push_back(h);
        }
    } else if (failures == 1) {
        // Exactly one flag is set here. With two or three failures the group yields nothing.
        const int blIndex = f2 ? 2 : f1 ? 1 : 0;
        const Point bl = p[blIndex], x = p[(blIndex + 1) % 3], y = p[(blIndex + 2) % 3];
        const int orders[3][3] = {{1, 2, 0}, {2, 0, 1}, {0, 1, 2}};  // by BL index 0, 1, 2
        for (int kind : orders[blIndex]) {
            HxCandidate h;
            if (ThreeCornerWithBl(img, kind, bl, x, y, &h)) out.push_back(h);
        }
    }
}

void TwoPoints(const BinaryImage& img, RayFailures& rayFails, Point p0, Point p1, std::vector<HxCandidate>& out) {
    // This also drops coincident points, for which the ray would have no direction.
    if (Dist2(p0, p1) < 900) return;
    const int g0 = rayFails(p0, p1), g1 = rayFails(p1, p0);
    double m;
    if (!g0 && !g1) {
        // Either point may come first, and the order decides which side counts as outward. One
        // measured edge fits both a top and a right side, so a pair gives up to four candidates.
        const Point pairs[2][2] = {{p0, p1}, {p1, p0}};
        for (const auto& pr : pairs) {
            HxCandidate top;
            top.tl = pr[0];
            top.tr = pr[1];
            if (MeasureNormalEdge(img, pr[0], pr[1], &top.topEdge, &m) == 0) {
                top.moduleH = top.moduleV = m;
                out.push_back(top);
            }
            HxCandidate right;
            right.tr = pr[0];
            right.br = pr[1];
            if (MeasureNormalEdge(img, pr[0], pr[1], &right.rightEdge, &m) == 0) {
                right.moduleH = right.moduleV = m;
                out.push_back(right);
            }
        }
    } else if (g0 + g1 == 1) {
        // The point whose ray fails is taken as BL, and its partner is tried as TL and then as BR.
        const Point bl = g0 ? p0 : p1, x = g0 ? p1 : p0;
        HxCandidate left;
        left.tl = x;
        left.bl = bl;
        if (MeasureLeftEdge(img, bl, x, &left.leftEdge, &m) == 0) {
            left.moduleH = left.moduleV = m;
            out.push_back(left);
        }
        HxCandidate bottom;
        bottom.br = x;
        bottom.bl = bl;
        if (MeasureBottomEdge(img, x, bl, &bottom.bottomEdge, &m) == 0) {
            bottom.moduleH = bottom.moduleV = m;
            out.push_back(bottom);
        }
    }
}

}  // namespace

int BuildHypotheses(const BinaryImage& img, std::vector<Point> points, std::vector<HxCandidate>& out) {
    for (size_t i = 0; i < points.size();) {
        if (img.Inside(points[i]) && img.At(points[i]) != kDark) {
            // Removal by swapping in the last point changes the order of points and so of the
            // hypotheses; i stays put because the moved point is still unchecked. Points outside
            // the image are kept here, but their edge measurements fail later.
            points[i] = points.back();
            points.pop_back();
        } else {
            ++i;
        }
    }
    const size_t before = out.size();
    const size_t n = points.size();
    // Must be created after the filtering above, since it sizes its table from points and refers
    // to it.
    RayFailures rayFails(img, points);
    // Fuller groups come first, so they are tried first. Five points give 5 + 10 + 10 = 25 groups,
    // and the four-point part grows with the fourth power of n.
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j)
            for (size_t k = j + 1; k < n; ++k)
                for (size_t l = k + 1; l < n; ++l) {
                    Point p[4] = {points[i], points[j], points[k], points[l]};
                    FourPoints(img, rayFails, p, out);
                }
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j)
            for (size_t k = j + 1; k < n; ++k) {
                Point p[3] = {points[i], points[j], points[k]};
                ThreePoints(img, rayFails, p, out);
            }
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j) TwoPoints(img, rayFails, points[i], points[j], out);
    return static_cast<int>(out.size() - before);
}

}  // namespace hx
