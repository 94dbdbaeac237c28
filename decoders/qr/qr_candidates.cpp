#include "decoders/qr/qr_candidates.h"

#include "decoders/framework/line_sampling.h"
#include "decoders/framework/line_walk.h"
#include "decoders/qr/qr_status.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace vellum::qr {

namespace {

constexpr uint8_t kFilled = 127;

double Dist(Point a, Point b) {
    const double dx = a.x - b.x, dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

Point Centre(const FinderPattern& f) { return Point{f.cx, f.cy}; }

// Visits the window's values along the Bresenham walk from `from` towards
// `to` (the walk of SampleAlongLineWithPoints, 255 outside), up to `count`
// points, but ending at the first point past the window's edge: a straight
// walk does not come back, so every later point would be 255 as well. The
// visitor gets each value and point and returns true to end the walk.
template <typename Visit>
void WalkWindow(const uint8_t* window, int w, int h, Point from, Point to, int count, Visit visit) {
    LineWalk walk(from, to);
    bool wasInside = false;
    for (int i = 0; i < count; ++i, walk.Advance()) {
        const int x = static_cast<int>(walk.x), y = static_cast<int>(walk.y);  // window coordinates
        const bool inside = static_cast<unsigned>(x) < static_cast<unsigned>(w) &&
                            static_cast<unsigned>(y) < static_cast<unsigned>(h);
        const uint8_t value = inside ? window[y * w + x] : 255;
        if (visit(value, Point{x, y})) return;
        if (!inside && wasInside) return;
        wasInside = wasInside || inside;
    }
}

// The last filled point of the walk (a merged record's extent); false when
// the walk meets none.
bool LastFilledAlong(const uint8_t* window, int w, int h, Point from, Point to, int count, Point* last) {
    bool found = false;
    WalkWindow(window, w, h, from, to, count, [&](uint8_t value, Point p) {
        if (value == kFilled) {
            *last = p;
            found = true;
        }
        return false;
    });
    return found;
}

// The first dark-to-light step of the walk: its dark point and its light
// point (a record's outer edge); false when the walk has none.
bool FirstRiseAlong(const uint8_t* window, int w, int h, Point from, Point to, int count, Point* dark,
                    Point* light) {
    bool found = false, first = true;
    uint8_t previous = 0;
    Point before{};
    WalkWindow(window, w, h, from, to, count, [&](uint8_t value, Point p) {
        if (!first && previous == 0 && value == 255) {
            *dark = before;
            *light = p;
            found = true;
            return true;
        }
        first = false;
        previous = value;
        before = p;
        return false;
    });
    return found;
}

}  // namespace

double FinderWidthAlong(const FinderPattern& f, Point p1, Point p2) {
    if (f.weight == 0.0 || f.window == nullptr || f.windowWidth <= 0 || f.windowHeight <= 0)
        return -5.0;
    if (p1.x == p2.x && p1.y == p2.y) return -5.0;
    const int w = f.windowWidth, h = f.windowHeight;
    const int dx = p2.x - p1.x, dy = p2.y - p1.y;
    const Point c{w / 2, h / 2};
    Segment perp{};
    PerpendicularSegmentAt(p1.x, p1.y, p2.x, p2.y, c.x, c.y, &perp);
    Point side1[3], side2[3];
    TraceLinePoints(c, Point{perp.x1, perp.y1}, side1, 3, 3);
    TraceLinePoints(c, Point{2 * c.x - perp.x1, 2 * c.y - perp.y1}, side2, 3, 3);
    const Point starts[5] = {c, side1[1], side1[2], side2[1], side2[2]};
    const int count = w + h;
    double sum = 0.0;
    int lines = 0;
    for (const Point& s : starts) {
        const Point ahead{s.x + dx, s.y + dy}, behind{s.x - dx, s.y - dy};
        if (f.merged) {
            // Each side's extent from the start to the last filled point.
            Point last{};
            if (LastFilledAlong(f.window, w, h, s, ahead, count, &last)) sum += Dist(last, s);
            if (LastFilledAlong(f.window, w, h, s, behind, count, &last)) {
                sum += Dist(last, s);
                ++lines;
            }
        } else {
            // From the light point past the outer edge ahead to the last dark
            // point before the outer edge behind.
            Point light{}, back{}, unused{};
            if (!FirstRiseAlong(f.window, w, h, s, ahead, count, &unused, &light)) continue;
            if (!FirstRiseAlong(f.window, w, h, s, behind, count, &back, &unused)) continue;
            sum += Dist(light, back);
            ++lines;
        }
    }
    if (lines == 0) return 0.0;
    return sum / lines / 7.0;
}

int CheckFinderSide(int64_t squaredDistance, double a, double b) {
    if (a <= 1.0 || b <= 1.0) return kModuleTooSmall;
    const double s = 6.0 * (a + b);
    if (s * s > static_cast<double>(squaredDistance)) return kFindersTooClose;
    return 0;
}

namespace {

// Module sizes of one assembly keyed by record and direction: a width
// depends on the record and on the direction's vector alone, and on a frame
// of evenly spaced marks many pairs of centres lie the same vector apart.
// Open addressing, grown at half load; a key of 0 is an empty slot.
class DirectionWidths {
public:
    DirectionWidths() = default;
    ~DirectionWidths() { std::free(slots_); }
    DirectionWidths(const DirectionWidths&) = delete;
    DirectionWidths& operator=(const DirectionWidths&) = delete;

    // FinderWidthAlong(f, p1, p2) for record index fi (below 255).
    double Along(int fi, const FinderPattern& f, Point p1, Point p2) {
        const int64_t dx = static_cast<int64_t>(p2.x) - p1.x, dy = static_cast<int64_t>(p2.y) - p1.y;
        constexpr int64_t kReach = int64_t{1} << 27;
        if (fi < 0 || fi >= 255 || dx <= -kReach || dx >= kReach || dy <= -kReach || dy >= kReach ||
            !Reserve())
            return FinderWidthAlong(f, p1, p2);
        const uint64_t key = (static_cast<uint64_t>(fi + 1) << 56) | (static_cast<uint64_t>(dx + kReach) << 28) |
                             static_cast<uint64_t>(dy + kReach);
        Slot* slot = Find(key);
        if (slot->key != key) {
            slot->key = key;
            slot->value = FinderWidthAlong(f, p1, p2);
            ++used_;
        }
        return slot->value;
    }

private:
    struct Slot {
        uint64_t key;
        double value;
    };

    Slot* Find(uint64_t key) {
        size_t i = static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & (capacity_ - 1);
        while (slots_[i].key != 0 && slots_[i].key != key) i = (i + 1) & (capacity_ - 1);
        return &slots_[i];
    }

    // Room for one more entry; false when memory ran out (widths are then
    // measured without the table).
    bool Reserve() {
        if (slots_ != nullptr && 2 * (used_ + 1) <= capacity_) return true;
        const size_t capacity = capacity_ == 0 ? 1024 : 2 * capacity_;
        auto* fresh = static_cast<Slot*>(std::calloc(capacity, sizeof(Slot)));
        if (fresh == nullptr) return false;
        Slot* old = slots_;
        const size_t oldCapacity = capacity_;
        slots_ = fresh;
        capacity_ = capacity;
        for (size_t i = 0; i < oldCapacity; ++i)
            if (old[i].key != 0) *Find(old[i].key) = old[i];
        std::free(old);
        return true;
    }

    Slot* slots_ = nullptr;
    size_t capacity_ = 0;
    size_t used_ = 0;
};

// Module sizes of finder records along the directions between record
// centres, each measured once per assembly: a record takes part in many
// triples, and every triple measures it along the same few directions.
class WidthCache {
public:
    WidthCache(const FinderPattern* records, int count) : records_(records), count_(count) {
        if (records_ != nullptr && count_ > 0) {
            const size_t cells = static_cast<size_t>(count_) * count_ * count_;
            values_ = static_cast<double*>(std::malloc(sizeof(double) * cells));
            known_ = static_cast<uint8_t*>(std::calloc(cells, 1));
            if (values_ == nullptr || known_ == nullptr) {
                std::free(values_);
                std::free(known_);
                values_ = nullptr;
                known_ = nullptr;
            }
        }
    }
    ~WidthCache() {
        std::free(values_);
        std::free(known_);
    }
    WidthCache(const WidthCache&) = delete;
    WidthCache& operator=(const WidthCache&) = delete;

    // FinderWidthAlong(f, centre of a, centre of b).
    double Along(const FinderPattern& f, const FinderPattern& a, const FinderPattern& b) {
        const int fi = Index(f), ai = Index(a), bi = Index(b);
        if (known_ == nullptr || fi < 0 || ai < 0 || bi < 0) return FinderWidthAlong(f, Centre(a), Centre(b));
        const size_t cell = (static_cast<size_t>(fi) * count_ + ai) * count_ + bi;
        if (!known_[cell]) {
            values_[cell] = directions_.Along(fi, f, Centre(a), Centre(b));
            known_[cell] = 1;
        }
        return values_[cell];
    }

private:
    int Index(const FinderPattern& f) const {
        if (records_ == nullptr || &f < records_ || &f >= records_ + count_) return -1;
        return static_cast<int>(&f - records_);
    }

    const FinderPattern* records_;
    int count_;
    double* values_ = nullptr;
    uint8_t* known_ = nullptr;
    DirectionWidths directions_;
};

int BuildCandidate(const FinderPattern& a, const FinderPattern& b, const FinderPattern& c, WidthCache& widths,
                   SymbolCandidate* out) {
    const FinderPattern* f0 = &a;
    const FinderPattern* f1 = &b;
    const FinderPattern* f2 = &c;
    const int64_t d01 = PointDistanceSquared(f0->cx, f0->cy, f1->cx, f1->cy);
    const int64_t d12 = PointDistanceSquared(f1->cx, f1->cy, f2->cx, f2->cy);
    const int64_t d02 = PointDistanceSquared(f0->cx, f0->cy, f2->cx, f2->cy);
    if (d12 < d01 && d02 < d01) std::swap(f1, f2);
    else if (d12 > d01 && d02 < d12) std::swap(f0, f1);
    const int64_t e = static_cast<int64_t>(f1->cx - f0->cx) * (f2->cy - f1->cy) -
                      static_cast<int64_t>(f1->cy - f0->cy) * (f2->cx - f1->cx);
    if (e == 0) return kCollinear;
    if (e < 0) std::swap(f0, f2);
    const Point p0 = Centre(*f0), p1 = Centre(*f1), p2 = Centre(*f2);

    const double h0 = widths.Along(*f0, *f0, *f1), h1 = widths.Along(*f1, *f0, *f1);
    int status = CheckFinderSide(PointDistanceSquared(p0.x, p0.y, p1.x, p1.y), h0, h1);
    if (status != 0) return status;
    const double w1 = widths.Along(*f1, *f1, *f2), w2 = widths.Along(*f2, *f1, *f2);
    status = CheckFinderSide(PointDistanceSquared(p1.x, p1.y, p2.x, p2.y), w1, w2);
    if (status != 0) return status;
    status = CheckFinderSide(PointDistanceSquared(p2.x, p2.y, p0.x, p0.y), widths.Along(*f2, *f2, *f0),
                             widths.Along(*f0, *f2, *f0));
    if (status != 0) return status;

    CopyFinderPattern(&out->bl, *f0);
    CopyFinderPattern(&out->tl, *f1);
    CopyFinderPattern(&out->tr, *f2);
    out->bl.moduleWidth = widths.Along(*f0, *f1, *f2);
    out->bl.moduleHeight = h0;
    out->tl.moduleWidth = w1;
    out->tl.moduleHeight = h1;
    out->tr.moduleWidth = w2;
    out->tr.moduleHeight = widths.Along(*f2, *f0, *f1);
    out->corners[0] = p1;
    out->corners[1] = p2;
    out->corners[2] = p0;
    out->corners[3] = p1;
    return 1;
}

}  // namespace

int BuildCandidateFromTriple(const FinderPattern& a, const FinderPattern& b, const FinderPattern& c,
                             SymbolCandidate* out) {
    WidthCache none(nullptr, 0);
    return BuildCandidate(a, b, c, none, out);
}

int EstimateVersion(const SymbolCandidate& c) {
    auto side = [](const FinderPattern& x, const FinderPattern& y, double mx, double my) {
        if (x.weight == 0.0 || y.weight == 0.0) return 0;
        const double m = (mx + my) / 2.0;
        if (m <= 0.0) return 41;
        const double d = std::sqrt(static_cast<double>(PointDistanceSquared(x.cx, x.cy, y.cx, y.cy)));
        return static_cast<int>((d / m - 10.0) * 0.25 + 0.5);
    };
    const int vLeft = side(c.bl, c.tl, c.tl.moduleHeight, c.bl.moduleHeight);
    const int vTop = side(c.tl, c.tr, c.tl.moduleWidth, c.tr.moduleWidth);
    return vLeft < vTop ? vLeft : vTop;
}

void ReleaseCandidates(FinderLocator* l) {
    std::free(l->candidates);
    l->candidates = nullptr;
    l->candidateCount = 0;
}

int AssembleSymbolCandidates(FinderLocator* l) {
    ReleaseCandidates(l);
    if (l->finderCount < 2) return -5;
    // Every triple is a candidate, so the work grows with the cube of the
    // records; a frame crowded with finder-like marks is limited to the
    // first records found (crossings first) to keep the call bounded.
    const int n = l->finderCount < kMaxCandidateFinders ? l->finderCount : kMaxCandidateFinders;
    const int64_t room = static_cast<int64_t>(n) * (n - 1) * (n - 2) / 6;
    if (room > 0) {
        l->candidates = static_cast<SymbolCandidate*>(std::malloc(sizeof(SymbolCandidate) * static_cast<size_t>(room)));
        if (l->candidates == nullptr) return -4;
    }
    WidthCache widths(l->finders, n);
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            for (int k = j + 1; k < n; ++k) {
                SymbolCandidate cand;
                if (BuildCandidate(l->finders[i], l->finders[j], l->finders[k], widths, &cand) == 1)
                    l->candidates[l->candidateCount++] = cand;
            }
    return l->candidateCount;
}

}  // namespace vellum::qr
