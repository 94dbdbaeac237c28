// Guard lines from guard hits, and candidate pairs of a start and a stop
// guard line.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "decoders/linear/guard_search.h"
#include "decoders/linear/linear_decode.h"

namespace vellum::linear {

// Converting a NaN or an out-of-range double to an integer is undefined in C++, so NaN becomes 0
// and values beyond the int32_t range stop at its ends. The row and column estimates below rely on
// this when a fitted line is nearly flat.
int32_t TruncateToInt(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// The cross product of the line's direction with the offset to the point, divided by the
// direction's length. When both line points coincide there is no direction, and the plain distance
// to that point is returned.
double DistanceToLine(double px, double py, double x1, double y1, double x2, double y2) {
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    const double len = std::sqrt(dx * dx + dy * dy);
    if (len == 0) return std::sqrt((px - x1) * (px - x1) + (py - y1) * (py - y1));
    return std::fabs(dy * (px - x1) - dx * (py - y1)) / len;
}

namespace {

GuardLine* Lines(DynArray* a) { return static_cast<GuardLine*>(a->data); }

// Hits of lists 0 and 3 were read rightwards from h.x, those of lists 1 and 2 leftwards. Either
// way nearX ends as the smallest x covered and farX as the largest: x 200 and width 30 cover
// 200..230 in list 0, but 170..200 in list 2.
void GrowExtent(GuardLine& g, const GuardHit& h, int list) {
    if (list == 0 || list == 3) {
        g.nearX = std::min(g.nearX, h.x);
        g.farX = std::max(g.farX, h.x + h.width);
    } else {
        g.farX = std::max(g.farX, h.x);
        g.nearX = std::min(g.nearX, h.x - h.width);
    }
}

// Updates the running sums, then refits x = -c - b * y by least squares. Fitting x over y keeps
// upright guards well defined. Hits (100, 10) and (102, 20) give D = 100, b = -0.2 and c = -98, so
// row 30 predicts x = 104.
void AddHit(GuardLine& g, const GuardHit& h, int list) {
    g.widthSum += h.width;
    ++g.count;
    g.meanWidth = g.widthSum / g.count;
    g.minY = std::min(g.minY, h.y);
    g.maxY = std::max(g.maxY, h.y);
    g.sumX += h.x;
    g.sumY += h.y;
    g.sumXX += static_cast<double>(h.x) * h.x;
    g.sumYY += static_cast<double>(h.y) * h.y;
    g.sumXY += static_cast<double>(h.x) * h.y;
    GrowExtent(g, h, list);
    const double m = g.count;
    const double D = m * g.sumYY - static_cast<double>(g.sumY) * g.sumY;
    // D is 0 when all hits share one row; no slope exists then and the coefficients stay as they
    // were.
    if (D != 0) {
        g.a = 1;
        g.b = -(m * g.sumXY - static_cast<double>(g.sumY) * g.sumX) / D;
        g.c = -(static_cast<double>(g.sumX) * g.sumYY - static_cast<double>(g.sumY) * g.sumXY) / D;
    }
}

bool Accepts(const GuardLine& g, const GuardHit& h) {
    if (g.code != h.code || g.value != h.value) return false;
    const int32_t d = g.meanWidth;
    const int32_t c = h.width;
    // Widths may differ by a factor of about 1.5: with a mean of 30, widths 20 to 45 pass.
    if (c * 3 / 2 < d || d * 3 / 2 < c) return false;
    // One hit has no fitted line yet, so x is compared directly. The second hit must lie on
    // another row, which keeps D nonzero in AddHit.
    if (g.count == 1) {
        // sumX, sumY hold the first hit.
        return std::abs(h.x - g.sumX) <= d / 3 && h.y != g.sumY;
    }
    const int32_t X = TruncateToInt(-g.c - g.b * h.y);
    return std::abs(static_cast<int64_t>(X) - h.x) <= d / 3;
}

}  // namespace

int32_t ClusterGuardHits(DynArray lines[4], DynArray hits[4]) {
    int32_t total = 0;
    for (int list = 0; list < 4; ++list) {
        const GuardHit* h = static_cast<const GuardHit*>(hits[list].data);
        for (int32_t i = 0; i < hits[list].count; ++i) {
            bool accepted = false;
            for (int32_t j = 0; j < lines[list].count; ++j) {
                GuardLine& g = Lines(&lines[list])[j];
                // There is no break after a match: a hit joins every line that accepts it, and
                // starts a new line only when none does.
                if (!Accepts(g, h[i])) continue;
                AddHit(g, h[i], list);
                accepted = true;
            }
            if (accepted) continue;
            // a, b and c stay zero until a second hit is added, so a line with count 1 must not be
            // evaluated.
            GuardLine g{};
            g.code = h[i].code;
            g.kind = h[i].kind;
            g.pattern = h[i].pattern;
            g.value = h[i].value;
            g.widthSum = h[i].width;
            g.meanWidth = h[i].width;
            g.minY = g.maxY = h[i].y;
            g.nearX = g.farX = h[i].x;
            GrowExtent(g, h[i], list);
            g.sumX = h[i].x;
            g.sumY = h[i].y;
            g.sumXX = static_cast<double>(h[i].x) * h[i].x;
            g.sumYY = static_cast<double>(h[i].y) * h[i].y;
            g.sumXY = static_cast<double>(h[i].x) * h[i].y;
            g.count = 1;
            if (!DynArrayPush(&lines[list], &g)) return DECODER_NO_MEMORY;
        }
        total += lines[list].count;
    }
    return total < 2 ? kStatusFewGuardLines : 0;
}

int32_t PairGuardClusters(DynArray pairs[2], DynArray lines[4], int32_t width, int32_t height) {
    bool any = false;
    for (int round = 0; round < 2; ++round) {
        // Round 0 pairs the forward guards, lists 0 and 2; round 1 pairs the reversed ones, lists
        // 1 and 3.
        DynArray& starts = lines[round == 0 ? 0 : 1];
        DynArray& stops = lines[round == 0 ? 2 : 3];
        DynArray& out = pairs[round];
        for (int32_t i = 0; i < starts.count; ++i) {
            GuardLine* p = &Lines(&starts)[i];
            if (p->count < 2) continue;
            for (int32_t j = 0; j < stops.count; ++j) {
                GuardLine* q = &Lines(&stops)[j];
                if (q->count < 2 || q->code != p->code) continue;
                const int32_t m = (p->maxY + p->minY) / 2;
                const int32_t t = TruncateToInt(-p->c - p->b * m);
                const int32_t v = (q->maxY + q->minY) / 2;
                const int32_t w = TruncateToInt(-q->c - q->b * v);
                const double den = p->b * q->b + 1;
                bool keep = false;
                if (den != 0) {
                    // D is the row where the perpendicular through the start line's midpoint (t,
                    // m) meets the stop line.
                    const int32_t D = TruncateToInt((m - t * p->b - p->b * q->c) / den);
                    const int64_t hq = q->maxY - q->minY;
                    // D may miss the stop line's rows by less than their extent: for rows
                    // 100..140, 61 to 179 pass.
                    keep = std::llabs(static_cast<int64_t>(D) - q->minY) < hq ||
                           std::llabs(static_cast<int64_t>(D) - q->maxY) < hq;
                    if (!keep) {
                        // The same test from the stop line's midpoint (w, v) onto the start line;
                        // passing either one is enough.
                        const int32_t G = TruncateToInt((v - w * q->b - q->b * p->c) / den);
                        const int64_t hp = p->maxY - p->minY;
                        keep = std::llabs(static_cast<int64_t>(G) - p->minY) < hp ||
                               std::llabs(static_cast<int64_t>(G) - p->maxY) < hp;
                    }
                }
                if (!keep) continue;
                CandidatePair pair{};
                pair.code = p->code;
                pair.kind = p->kind;
                pair.score = DistanceToLine(width >> 1, height >> 1, t, m, w, v);
                // The pair points into the lines arrays, so their elements must stay in place
                // while pairs are in use.
                pair.start = p;
                pair.stop = q;
                pair.values = nullptr;
                pair.textLength = 0;
                if (!DynArrayPush(&out, &pair)) return DECODER_NO_MEMORY;
                any = true;
            }
        }
        // Most hits first; among equal hit counts the larger score first.
        auto* begin = static_cast<CandidatePair*>(out.data);
        std::stable_sort(begin, begin + out.count, [](const CandidatePair& a, const CandidatePair& b) {
            const int32_t ca = a.start->count + a.stop->count;
            const int32_t cb = b.start->count + b.stop->count;
            if (ca != cb) return ca > cb;
            return a.score > b.score;
        });
    }
    return any ? 0 : kStatusNoPairs;
}

}  // namespace vellum::linear
