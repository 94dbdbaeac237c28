// Reading the structural information from the image around the corners of a
// hypothesis.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "decoders/framework/geometry.h"
#include "decoders/framework/line_sampling.h"
#include "decoders/hanxin/structure_info.h"

namespace hx {

namespace {

// Pixel value in the binarized image, where dark is 0; the sampled values use 1 for dark, so the
// two must not be mixed.
constexpr uint8_t kDark = 0;

Point Along(const HxEdge& dir, double distance, Point from) {
    Point out = from;
    StepAlongDirection(dir.a.x, dir.a.y, dir.b.x, dir.b.y, distance, from.x, from.y, &out);
    return out;
}

HxEdge Reversed(const HxEdge& e) { return {e.b, e.a}; }

// Turned by 90 degrees at its start.
HxEdge Turned(const HxEdge& e) {
    // The vector (dx, dy) becomes (-dy, dx): an edge along (10, 0) turns into one along (0, 10).
    return {e.a, {e.a.x + (e.a.y - e.b.y), e.a.y + (e.b.x - e.a.x)}};
}

bool Same(Point a, Point b) { return a.x == b.x && a.y == b.y; }

// Walks from p along direction d (up to `steps` points, p first).
std::vector<Point> Walk(Point p, Point d, int steps) {
    std::vector<Point> pts(static_cast<size_t>(steps));
    const int n = TraceLinePoints(p, {p.x + d.x, p.y + d.y}, pts.data(), steps, steps);
    pts.resize(static_cast<size_t>(n > 0 ? n : 0));
    return pts;
}

// Neighbouring runs may differ by about a factor of two: with next = 5, r may be 3 to 10.
bool RunsAlike(int r, int next) { return 2 * next >= r && r >= static_cast<int>(next / 2.0 + 0.5); }

}  // namespace

// Each start is a point on a short line through z along s1. From it a walk along s2 crosses the
// rest of the dark core and four runs (light, dark, light, dark), and a walk the other way finds
// the core's far end. The whole is seven modules wide, so the mean extent divided by 7 is the
// module size: end pixels 27 apart on a horizontal walk give 28 pixels and a module of 4.
double MeasureModuleAlong(const BinaryImage& img, Point z, const HxEdge& s1, const HxEdge& s2) {
    const Point d1{s1.b.x - s1.a.x, s1.b.y - s1.a.y};
    const Point d2{s2.b.x - s2.a.x, s2.b.y - s2.a.y};
    if ((d1.x == 0 && d1.y == 0) || (d2.x == 0 && d2.y == 0)) return 0.0;
    std::vector<Point> starts = Walk(z, d1, 5);
    const std::vector<Point> back = Walk(z, {-d1.x, -d1.y}, 5);
    starts.insert(starts.end(), back.begin(), back.end());
    double sum = 0.0;
    int recorded = 0, failuresInRow = 0;
    const double stepLength =
        std::hypot(static_cast<double>(d2.x), static_cast<double>(d2.y)) / std::max(std::abs(d2.x), std::abs(d2.y));
    auto dark = [&img](Point p) { return img.Inside(p) && img.At(p) == kDark; };
    for (const Point& s : starts) {
        bool ok = false;
        Point outer{}, backEnd{};
        const std::vector<Point> fwd = Walk(s, d2, 200);
        size_t i = 0;
        while (i < fwd.size() && dark(fwd[i])) ++i;
        int runs[4] = {0, 0, 0, 0};
        bool complete = true;
        for (int r = 0; r < 4; ++r) {
            const bool wantDark = r % 2 == 1;
            while (i < fwd.size() && img.Inside(fwd[i]) && dark(fwd[i]) == wantDark) {
                ++runs[r];
                outer = fwd[i];
                ++i;
            }
            if (runs[r] == 0) {
                complete = false;
                break;
            }
            if (i < fwd.size() && !img.Inside(fwd[i]) && r < 3) {
                complete = false;
                break;
            }
        }
        if (complete && RunsAlike(runs[0], runs[1]) && RunsAlike(runs[1], runs[2]) && RunsAlike(runs[2], runs[3])) {
            const std::vector<Point> rev = Walk(s, {-d2.x, -d2.y}, 61);
            size_t j = 0;
            while (j < rev.size() && j < 60 && dark(rev[j])) {
                backEnd = rev[j];
                ++j;
            }
            // The start itself must be dark, and a dark stretch of 60 pixels or more is no core.
            ok = j >= 1 && j < 60;
        }
        if (ok) {
            // Both ends are pixels of the pattern: its extent is their
            // distance plus one step of the walk.
            sum += std::sqrt(static_cast<double>(PointDistanceSquared(backEnd.x, backEnd.y, outer.x, outer.y))) + stepLength;
            ++recorded;
            failuresInRow = 0;
        } else if (++failuresInRow >= 3) {
            break;
        }
    }
    return recorded > 0 ? sum / recorded / 7.0 : 0.0;
}

void SampleCornerInfo(const BinaryImage& img, const HxCandidate& c, int corner, uint8_t values[17]) {
    // Every early return below leaves the whole corner unreadable. Its 17 values exceed the limit
    // of 8, so no word that contains it can decode.
    std::memset(values, kUnreadable, 17);
    const Point corners[4] = {c.tl, c.tr, c.br, c.bl};
    const Point z = corners[corner];
    if (!img.Inside(z)) return;
    HxEdge a, b;
    bool haveA = false, haveB = false;
    switch (corner) {
        case 0:
            haveA = img.Inside(c.bl) && c.leftEdge.Measured();
            a = Reversed(c.leftEdge);
            haveB = img.Inside(c.tr) && c.topEdge.Measured();
            b = Reversed(c.topEdge);
            break;
        case 1:
            haveA = img.Inside(c.br) && c.rightEdge.Measured();
            a = Reversed(c.rightEdge);
            haveB = img.Inside(c.tl) && c.topEdge.Measured();
            b = c.topEdge;
            break;
        case 2:
            haveA = img.Inside(c.tr) && c.rightEdge.Measured();
            a = Reversed(c.rightEdge);
            haveB = img.Inside(c.bl) && c.bottomEdge.Measured();
            b = Reversed(c.bottomEdge);
            break;
        default:
            haveA = img.Inside(c.tl) && c.leftEdge.Measured();
            a = c.leftEdge;
            haveB = img.Inside(c.br) && c.bottomEdge.Measured();
            b = Reversed(c.bottomEdge);
            break;
    }
    if (haveA && Same(a.a, a.b)) haveA = false;
    if (haveB && Same(b.a, b.b)) haveB = false;
    if (!haveA && !haveB) return;
    // b is taken as a turned by 90 degrees, so one measured edge supplies both directions; turning
    // b gives the opposite of a, hence the reversal.
    if (!haveB) b = Turned(a);
    if (!haveA) a = Reversed(Turned(b));
    // The module size is measured from the core outwards across the light and dark runs of its
    // pattern; at TL and BR these lie opposite to a.
    const HxEdge aOut = (corner == 0 || corner == 2) ? Reversed(a) : a;
    double h = MeasureModuleAlong(img, z, a, b);
    double g = MeasureModuleAlong(img, z, b, aOut);
    if (h == 0.0 && g == 0.0) return;
    if (h == 0.0) h = g;
    if (g == 0.0) g = h;
    auto sample = [&img](Point p) -> uint8_t {
        if (!img.Inside(p)) return kUnreadable;
        return img.At(p) == kDark ? 1 : 0;
    };
    Point p, q;
    int k = 0;
    switch (corner) {
        case 0:
        case 2:
            // Nine values on the line three modules from the core centre along a, then eight on
            // the line three modules back along b. The lines meet at (3, -3), which the first one
            // takes, so the second starts at 2 and the total is 17.
            p = Along(a, 3 * g, z);
            for (int n = 5; n >= -3; --n) values[k++] = sample(Along(b, n * h, p));
            q = Along(b, -3 * h, z);
            for (int n = 2; n >= -5; --n) values[k++] = sample(Along(a, n * g, q));
            break;
        case 1:
            // Here both lines lie at -3, so their shared corner is (-3, -3) and the second line
            // starts at -2.
            p = Along(b, -3 * h, z);
            for (int n = 5; n >= -3; --n) values[k++] = sample(Along(a, n * g, p));
            q = Along(a, -3 * g, z);
            for (int n = -2; n <= 5; ++n) values[k++] = sample(Along(b, n * h, q));
            break;
        default:
            // The lines lie seven modules from this core centre in both directions; the first
            // takes the shared corner at 7, so the second starts at 6.
            p = Along(b, 7 * h, z);
            for (int n = -1; n <= 7; ++n) values[k++] = sample(Along(a, n * g, p));
            q = Along(a, 7 * g, z);
            for (int n = 6; n >= -1; --n) values[k++] = sample(Along(b, n * h, q));
            break;
    }
}

bool ReadStructureInfo(const BinaryImage& img, const HxCandidate& c, StructureInfo* info) {
    if (img.width <= 0 || img.height <= 0) return false;
    // Each pairing needs one of TL or BR and one of TR or BL.
    if (!img.Inside(c.tl) && !img.Inside(c.br)) return false;
    if (!img.Inside(c.tr) && !img.Inside(c.bl)) return false;
    const struct {
        Point p, q;
        const HxEdge& e;
    } pairs[4] = {{c.tl, c.tr, c.topEdge}, {c.tr, c.br, c.rightEdge}, {c.br, c.bl, c.bottomEdge}, {c.bl, c.tl, c.leftEdge}};
    for (const auto& pr : pairs)
        if (img.Inside(pr.p) && img.Inside(pr.q) && Same(pr.e.a, pr.e.b)) return false;
    uint8_t groups[4][17];
    auto tryPair = [&](int first, int second) {
        uint8_t word[34];
        std::memcpy(word, groups[first], 17);
        std::memcpy(word + 17, groups[second], 17);
        return DecodeStructureWord(word, info) == 0;
    };
    // The first pairing that decodes ends the read, unlike the matrix path, where a later one can
    // win. Each group must be filled before tryPair copies it.
    SampleCornerInfo(img, c, 0, groups[0]);
    SampleCornerInfo(img, c, 1, groups[1]);
    if (tryPair(0, 1)) return true;
    SampleCornerInfo(img, c, 2, groups[2]);
    if (tryPair(2, 1)) return true;
    SampleCornerInfo(img, c, 3, groups[3]);
    return tryPair(0, 3) || tryPair(2, 3);
}

}  // namespace hx
