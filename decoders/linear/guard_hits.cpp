// The guard search: start and stop patterns of the enabled symbologies along
// short scan lines from both boundaries towards the middle of the symbol.
#include <cstring>

#include "decoders/framework/line_sampling.h"
#include "decoders/linear/guard_search.h"
#include "decoders/linear/linear_decode.h"
#include "decoders/linear/scan_elements.h"
#include "decoders/linear/symbology.h"

namespace vellum::linear {

namespace {

struct HitCounts {
    int starts = 0;
    int stops = 0;
    int itf = 0;  // Interleaved 2 of 5 hits among them
};

// Half lines with at most this many elements may end inside a four-digit
// Interleaved 2 of 5 symbol's first or last pair (see SearchShortItf).
constexpr int kShortItfElements = 20;

// Searches one scan line. fromLeft: the left half (start hits to list 0,
// reversed stop hits to list 3); else the right half (start hits to list 1,
// forward stop hits to list 2), only for symbologies found in the left half.
// False only when memory runs out.
// only (when not null) restricts the search to that symbology. Every hit of
// one line lies at the same point; hitOffset (when not null) receives its
// index along the line.
bool SearchLine(DynArray hits[4], const int32_t* w, int n, const Point* points, int pointCount,
                bool fromLeft, HitCounts* counts, const SymbologyDescriptor* only = nullptr,
                int* hitOffset = nullptr) {
    SymbologyEntry* table = SymbologyTable();
    for (int B = 1; B < n / 6; B += 2) {
        bool any = false;
        int offset = 0;
        for (int i = 0; i < B; ++i) offset += w[i];
        if (offset >= pointCount) return true;
        const Point at = points[offset];
        for (int t = 0; t < kSymbologyCount; ++t) {
            SymbologyEntry& e = table[t];
            if (!e.enabled || (!fromLeft && !e.found)) continue;
            if (only != nullptr && e.descriptor != only) continue;
            const SymbologyDescriptor* d = e.descriptor;
            const PatternDescriptor* p = d->pattern;
            if (p->startExtraElements + p->charElements + B < n &&
                (B == 1 || w[B - 1] > p->startQuietNum * w[B] / p->startQuietDen)) {
                int32_t width = 0;
                const int v = d->matchCharacter(w + B, &width, p, kKindStart, 1);
                if (v >= 0 && d->isStartValue(v)) {
                    const GuardHit h = {d->code, fromLeft ? kForward : kReversed, kPatternStart,
                                        v,       at.x,  at.y, width};
                    if (!DynArrayPush(&hits[fromLeft ? 0 : 1], &h)) return false;
                    e.found = e.found || fromLeft;
                    ++counts->starts;
                    if (d->code == kCodeItf) ++counts->itf;
                    any = true;
                }
            }
            if (p->stopExtraElements + p->charElements + B < n &&
                (B == 1 || w[B - 1] > p->stopQuietNum * w[B] / p->stopQuietDen)) {
                int32_t width = 0;
                const int v = d->matchCharacter(w + B, &width, p, kKindStop, -1);
                if (v >= 0 && d->isStopValue(v)) {
                    const GuardHit h = {d->code, fromLeft ? kReversed : kForward, kPatternStop,
                                        v,       at.x,  at.y, width};
                    if (!DynArrayPush(&hits[fromLeft ? 3 : 2], &h)) return false;
                    e.found = e.found || fromLeft;
                    ++counts->stops;
                    if (d->code == kCodeItf) ++counts->itf;
                    any = true;
                }
            }
        }
        if (any) {
            if (hitOffset != nullptr) *hitOffset = offset;
            return true;
        }
    }
    return true;
}

// The last half line searched on one side and what its search added. The
// search of a half line depends on nothing but its widths, its length and
// the symbology table, whose flags do not change what a side's search finds
// while that side is searched (the left side sets the found flags, which
// only the right side reads); its widths depend on nothing but its samples.
// Half lines across a straight symbol or a regular texture often have
// exactly the same samples or widths: such a line adds the same hits as the
// last one, each at the line's own point.
struct LastLine {
    bool valid = false;
    int n = 0;
    int pointCount = 0;
    int offset = 0;                       // where along the line its hits lie
    int32_t from[4] = {}, to[4] = {};     // its hits in each list
    HitCounts added;

    // Whether the line just sampled (pointCount samples in s.samples) has
    // the last line's samples.
    bool SameSamples(const GuardScratch& s, int count) const {
        return valid && count == pointCount &&
               std::memcmp(s.lastSamples, s.samples, static_cast<size_t>(count)) == 0;
    }
};

// Searches the half line in s (n widths of pointCount samples, or, when
// sameSamples, the last line's samples again) and remembers it in last.
bool SearchHalfLine(DynArray hits[4], const GuardScratch& s, int n, int pointCount, bool fromLeft,
                    bool sameSamples, HitCounts* counts, LastLine* last) {
    const size_t bytes = static_cast<size_t>(n) * sizeof(int32_t);
    if (sameSamples || (last->valid && last->n == n && last->pointCount == pointCount &&
                        std::memcmp(s.lastWidths, s.widths, bytes) == 0)) {
        if (!sameSamples)
            std::memcpy(s.lastSamples, s.samples, static_cast<size_t>(pointCount));
        const Point at = s.points[last->offset];
        for (int l = 0; l < 4; ++l) {
            for (int32_t i = last->from[l]; i < last->to[l]; ++i) {
                GuardHit h = static_cast<const GuardHit*>(hits[l].data)[i];
                h.x = at.x;
                h.y = at.y;
                if (!DynArrayPush(&hits[l], &h)) return false;
            }
        }
        counts->starts += last->added.starts;
        counts->stops += last->added.stops;
        counts->itf += last->added.itf;
        return true;
    }
    last->valid = false;
    int32_t before[4];
    for (int l = 0; l < 4; ++l) before[l] = hits[l].count;
    const HitCounts was = *counts;
    int offset = 0;
    if (!SearchLine(hits, s.widths, n, s.points, pointCount, fromLeft, counts, nullptr, &offset))
        return false;
    last->valid = true;
    last->n = n;
    last->pointCount = pointCount;
    last->offset = offset;
    for (int l = 0; l < 4; ++l) {
        last->from[l] = before[l];
        last->to[l] = hits[l].count;
    }
    last->added.starts = counts->starts - was.starts;
    last->added.stops = counts->stops - was.stops;
    last->added.itf = counts->itf - was.itf;
    std::memcpy(s.lastWidths, s.widths, bytes);
    std::memcpy(s.lastSamples, s.samples, static_cast<size_t>(pointCount));
    return true;
}

int ToWidths(int pass, const uint8_t* samples, int count, const GuardScratch& s, int* n) {
    if (pass == 0) return ProfileToWidthsGlobal(samples, count, s.widths, n, s.edges);
    return ProfileToWidthsBinary(samples, count, s.widths, n, nullptr);
}

// Interleaved 2 of 5 of four digits: its start pattern with the first pair
// covers nearly half of the symbol and the last pair with the stop pattern
// a little more than half, so a half line from a boundary to the middle
// ends inside (or just after) them and never holds the pattern. A half line
// without any hit is therefore searched once more for this symbology alone,
// sampled on to a third of its length past the middle. Only short half lines
// without an Interleaved 2 of 5 hit take this second search.
bool SearchShortItf(DynArray hits[4], const uint8_t* image, int32_t width, int32_t height,
                    int32_t stride, int pass, const Point& from, const Point& middle,
                    const GuardScratch& s, bool fromLeft, HitCounts* counts) {
    const SymbologyEntry* itf = FindSymbology(kCodeItf);
    if (itf == nullptr || !itf->enabled || (!fromLeft && !itf->found)) return true;
    const int32_t toX = middle.x + (middle.x - from.x) / 3;
    const int32_t toY = middle.y + (middle.y - from.y) / 3;
    const int c = SampleAlongLineWithPoints(image, width, height, stride, from.x, from.y, toX, toY,
                                            s.points, s.samples, 0, width + height, 255);
    int n = 0;
    if (c <= 0 || ToWidths(pass, s.samples, c, s, &n) != 0) return true;
    return SearchLine(hits, s.widths, n, s.points, c, fromLeft, counts, itf->descriptor);
}

}  // namespace

int32_t FindGuardHits(DynArray hits[4], const uint8_t* image, int32_t width, int32_t height,
                      int32_t stride, int pass, const Boundary& left, const Boundary& right,
                      const GuardScratch& s) {
    SymbologyEntry* table = SymbologyTable();
    for (int t = 0; t < kSymbologyCount; ++t) table[t].found = false;
    const int32_t maxSamples = width + height;
    const int nLeft = SampleAlongLineWithPoints(image, width, height, stride, left.bottomX,
                                                left.bottomY, left.topX, left.topY, s.left,
                                                s.lineSamples, 0, maxSamples, 255);
    const int32_t midBottomX = left.bottomX + (right.bottomX - left.bottomX) / 2;
    const int32_t midBottomY = left.bottomY + (right.bottomY - left.bottomY) / 2;
    const int32_t midTopX = left.topX + (right.topX - left.topX) / 2;
    const int32_t midTopY = left.topY + (right.topY - left.topY) / 2;
    const int nMid = SampleAlongLineWithPoints(image, width, height, stride, midBottomX, midBottomY,
                                               midTopX, midTopY, s.middle, s.lineSamples, 0,
                                               maxSamples, 255);
    if (nLeft <= 0 || nMid <= 0) return kStatusUpcRejected;
    HitCounts counts;
    LastLine last;
    const int leftLimit = nLeft < nMid ? nLeft : nMid;
    for (int v = 0; v < leftLimit; v += 6) {
        const int c = SampleAlongLineWithPoints(image, width, height, stride, s.left[v].x,
                                                s.left[v].y, s.middle[v].x, s.middle[v].y,
                                                s.points, s.samples, 0, maxSamples, 255);
        if (c <= 0) continue;
        const bool same = last.SameSamples(s, c);
        int n = last.n;
        if (!same && ToWidths(pass, s.samples, c, s, &n) != 0) continue;
        const HitCounts before = counts;
        if (!SearchHalfLine(hits, s, n, c, true, same, &counts, &last)) break;
        if (n <= kShortItfElements && counts.itf == before.itf &&
            !SearchShortItf(hits, image, width, height, stride, pass, s.left[v], s.middle[v], s,
                            true, &counts))
            break;
    }
    const int nRight = SampleAlongLineWithPoints(image, width, height, stride, right.bottomX,
                                                 right.bottomY, right.topX, right.topY, s.right,
                                                 s.lineSamples, 0, maxSamples, 255);
    if (nRight <= 0) return kStatusUpcRejected;
    last = LastLine{};  // the right side's search differs from the left side's
    const int rightLimit = nRight < nMid ? nRight : nMid;
    for (int v = 0; v < rightLimit; v += 6) {
        const int c = SampleAlongLineWithPoints(image, width, height, stride, s.right[v].x,
                                                s.right[v].y, s.middle[v].x, s.middle[v].y,
                                                s.points, s.samples, 0, maxSamples, 255);
        if (c <= 0) continue;
        const bool same = last.SameSamples(s, c);
        int n = last.n;
        if (!same && ToWidths(pass, s.samples, c, s, &n) != 0) continue;
        const HitCounts before = counts;
        if (!SearchHalfLine(hits, s, n, c, false, same, &counts, &last)) break;
        if (n <= kShortItfElements && counts.itf == before.itf &&
            !SearchShortItf(hits, image, width, height, stride, pass, s.right[v], s.middle[v], s,
                            false, &counts))
            break;
    }
    if (counts.starts > 0 && counts.stops > 0) return 0;
    if (counts.starts > 0) return kStatusStartOnly;
    if (counts.stops > 0) return kStatusStopOnly;
    return kStatusNoGuards;
}

}  // namespace vellum::linear
