// Symbol location: vertical bar edges, a Hough vote over their midpoints and
// the widened boundary segments.
#include "decoders/linear/locate.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "decoders/framework/avx2_clones.h"
#include "decoders/framework/edge_segments.h"
#include "decoders/linear/linear_decode.h"
#include "decoders/linear/locate_reach.h"


namespace vellum::linear {

void BuildDirectionTable(DirectionTable* table) {
    for (int k = 0; k < 90; ++k) {
        const double angle = (2.0 * k / 180.0) * 3.1415927410125732;
        table->cosine[k] = static_cast<int32_t>(std::cos(angle) * 1024);
        table->sine[k] = static_cast<int32_t>(std::sin(angle) * 1024);
    }
}

// The vertical-edge map (1 = edge pixel) of a width x height image into map
// (stride width; rows without a candidate are left unwritten) and as rows
// of bits (bit x of row y set at an edge pixel); rows is room for one row
// of 32-bit energies, two rows of 16-bit column sums, five rows of bytes
// and height bytes. Returns the number of rows that may hold an edge pixel
// (none: the map is clear). The row loops work on whole rows of small
// integers so that they vectorize; on x86-64 they also have AVX2 versions,
// chosen at run time.
namespace {

VELLUM_AVX2_CLONES
int32_t BuildVerticalEdgeMap(const uint8_t* image, int32_t width, int32_t height, int32_t stride,
                             int32_t level, uint8_t* map, EdgeBitRows* bits, uint8_t* rows) {
    const size_t w = static_cast<size_t>(width);
    const size_t rowStep = static_cast<size_t>(stride > width ? stride : width);
    int32_t* __restrict eRow = reinterpret_cast<int32_t*>(rows);
    int16_t* __restrict columnSum = reinterpret_cast<int16_t*>(rows + w * 4);
    int16_t* __restrict columnDiff = reinterpret_cast<int16_t*>(rows + w * 6);
    uint8_t* diff[3];
    for (int k = 0; k < 3; ++k) diff[k] = rows + w * 8 + k * w;
    uint8_t* __restrict candidate = rows + w * 11;
    uint8_t* __restrict vertical = rows + w * 12;
    uint8_t* __restrict rowUsed = rows + w * 13;  // rows of the map that may hold an edge pixel
    std::memset(rowUsed, 0, static_cast<size_t>(height));
    const int32_t threshold = 64 * level * level;
    // An edge pixel has e > threshold and gx^2 >= gy^2, so 2 gx^2 > threshold;
    // |gx| is at most twice the middle row's difference |I(x-1) - I(x+1)|
    // plus those of the rows above and below. Where that bound stays below
    // the least |gx| allowed no pixel needs its gradient.
    int32_t least = 0;
    while (2 * least * least <= threshold) ++least;
    const auto rowDiff = [&](int32_t y, uint8_t* __restrict d) {
        const uint8_t* __restrict p = image + static_cast<size_t>(y) * rowStep;
        d[0] = d[w - 1] = 0;
        for (int32_t x = 1; x + 1 < width; ++x) {
            const uint8_t a = p[x - 1], b = p[x + 1];
            const uint8_t ab = static_cast<uint8_t>(a > b ? a - b : 0);
            const uint8_t ba = static_cast<uint8_t>(b > a ? b - a : 0);
            d[x] = static_cast<uint8_t>(ab | ba);
        }
    };
    // |gx| <= 2 x (the middle difference + the mean of the other two,
    // rounded up), so that sum must reach half of least.
    const uint8_t halfLeast = static_cast<uint8_t>((least + 1) / 2);
    const auto energy = [&](const uint8_t* up, const uint8_t* mid, const uint8_t* down, int32_t x,
                            bool* isVertical) {
        const int32_t l = x - 1, r = x + 1;
        const int32_t sx = 2 * (mid[l] - mid[r]) + up[l] + down[l] - up[r] - down[r];
        const int32_t sy = 2 * (up[x] - down[x]) + up[l] + up[r] - down[l] - down[r];
        *isVertical = sx * sx >= sy * sy;
        return sx * sx + sy * sy;
    };
    // Row k's differences are kept in diff[k % 3]; diffRow says which row each holds.
    int32_t diffRow[3] = {-1, -1, -1};
    const auto diffOf = [&](int32_t k) -> const uint8_t* {
        if (diffRow[k % 3] != k) {
            rowDiff(k, diff[k % 3]);
            diffRow[k % 3] = k;
        }
        return diff[k % 3];
    };
    // Rows full of candidates (noise, texture) go straight to the whole
    // row's gradients for a while, without the bound.
    int32_t denseUntil = 0;
    for (int32_t y = 1; y + 1 < height; ++y) {
        const uint8_t* __restrict up = image + static_cast<size_t>(y - 1) * rowStep;
        const uint8_t* __restrict mid = up + rowStep;
        const uint8_t* __restrict down = mid + rowStep;
        uint8_t* __restrict m = map + static_cast<size_t>(y) * w;
        size_t words = w;
        if (y >= denseUntil) {
            const uint8_t* __restrict du = diffOf(y - 1);
            const uint8_t* __restrict dm = diffOf(y);
            const uint8_t* __restrict dd = diffOf(y + 1);
            for (int32_t x = 0; x < width; ++x) {
                // 2 dm + du + dd <= 2 (dm + avg), avg = (du + dd + 1) / 2.
                const uint8_t avg = static_cast<uint8_t>((unsigned{du[x]} + dd[x] + 1) >> 1);
                const uint8_t rest = static_cast<uint8_t>(halfLeast - (avg < halfLeast ? avg : halfLeast));
                candidate[x] = static_cast<uint8_t>(dm[x] >= rest);
            }
            // Words of eight pixels holding a candidate.
            words = 0;
            for (size_t x = 0; x + 8 <= w; x += 8) {
                uint64_t word;
                std::memcpy(&word, candidate + x, sizeof word);
                words += word != 0;
            }
            for (size_t x = w & ~size_t{7}; x < w; ++x) words += candidate[x];
            if (words * 2 >= w / 8) denseUntil = y + 8;
        }
        if (words == 0) continue;
        rowUsed[y] = 1;
        if (words * 64 < w) {
            std::memset(m, 0, w);
            // Few candidates: each with its two neighbours' energies.
            for (int32_t x = 1; x + 1 < width; ++x) {
                if (candidate[x] == 0) continue;
                bool v = false, unused = false;
                const int32_t e = energy(up, mid, down, x, &v);
                if (!v || e <= threshold) continue;
                if (x - 1 >= 1 && e < energy(up, mid, down, x - 1, &unused)) continue;
                if (x + 1 + 1 < width && e <= energy(up, mid, down, x + 1, &unused)) continue;
                m[x] = 1;
            }
            EdgeBitRowFromBytes(m, y, bits);
            continue;
        }
        eRow[0] = eRow[w - 1] = 0;
        vertical[0] = vertical[w - 1] = 0;
        m[0] = m[w - 1] = 0;
        // The Sobel sums split into a column pass and a row pass: sx is the
        // difference of the columns' 1-2-1 sums two apart, sy the 1-2-1 sum
        // of the columns' differences (up - down) along the row.
        for (size_t x = 0; x < w; ++x) {
            columnSum[x] = static_cast<int16_t>(up[x] + 2 * mid[x] + down[x]);
            columnDiff[x] = static_cast<int16_t>(up[x] - down[x]);
        }
        // The Sobel sums fit 16 bits (at most 1020 in magnitude), and
        // |sx| >= |sy| says sx^2 >= sy^2 without the 32-bit squares.
        for (int32_t x = 1; x + 1 < width; ++x) {
            const int32_t l = x - 1, r = x + 1;
            const auto sx = static_cast<int16_t>(columnSum[l] - columnSum[r]);
            const auto sy = static_cast<int16_t>(columnDiff[l] + 2 * columnDiff[x] + columnDiff[r]);
            eRow[x] = int32_t{sx} * sx + int32_t{sy} * sy;
            const auto ax = static_cast<int16_t>(sx < 0 ? -sx : sx);
            const auto ay = static_cast<int16_t>(sy < 0 ? -sy : sy);
            vertical[x] = static_cast<uint8_t>(ax >= ay);
        }
        for (int32_t x = 1; x + 1 < width; ++x) {
            // The three comparisons are joined in 32-bit lanes and narrowed once.
            const int32_t e = eRow[x];
            const int32_t peak = (e > threshold) & (e >= eRow[x - 1]) & (e > eRow[x + 1]);
            m[x] = static_cast<uint8_t>(static_cast<uint8_t>(peak) & vertical[x]);
        }
        EdgeBitRowFromBytes(m, y, bits);
    }
    int32_t used = 0;
    for (int32_t y = 0; y < height; ++y) {
        if (rowUsed[y] == 0) EdgeBitRowClear(y, bits);
        used += rowUsed[y];
    }
    return used;
}

}  // namespace

int32_t FindVerticalEdgeSegments(const uint8_t* image, int32_t width, int32_t height,
                                 int32_t stride, int32_t level, int32_t minExtent,
                                 int32_t mergeDistance, int32_t joinDistance, int32_t minKeep,
                                 DynArray* out) {
    if (width <= 0 || height <= 0) return kStatusNoEdges;
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    const size_t w = static_cast<size_t>(width);
    // The map (and its bits) are the only whole-image buffers; gradients
    // and energies are kept for one row at a time (the segment stage takes
    // each edge pixel's gradient from the image again). Rows of energies,
    // "more vertical than horizontal" flags, horizontal differences of
    // three image rows and candidates.
    EdgeBitRows bits;
    auto* map = static_cast<uint8_t*>(std::malloc(n));
    auto* rows = static_cast<uint8_t*>(
        std::malloc(w * sizeof(int32_t) + 2 * w * sizeof(int16_t) + 5 * w + static_cast<size_t>(height)));
    if (map == nullptr || rows == nullptr || !EdgeBitRowsAllocate(&bits, width, height)) {
        std::free(map);
        std::free(rows);
        return DECODER_NO_MEMORY;
    }
    const int32_t used = BuildVerticalEdgeMap(image, width, height, stride, level, map, &bits, rows);
    std::free(rows);
    // A pixel without a neighbour is a group of its own, spanning no pixel:
    // never a segment when segments must span minExtent >= 1 pixels. No two
    // edge pixels are neighbours within a row (each is a maximum of its
    // row), so a pixel is lone where the rows above and below hold none of
    // x - 1 .. x + 1 (and a lone pixel is no neighbour of any other: the
    // order in which they are cleared does not matter). They are cleared
    // from the map's bytes once the map is needed.
    // Noise and texture make many small regions and none the segment stage
    // keeps: where the map's bits show that no region spans minExtent, an
    // empty list would get no segment (a list that holds segments already
    // goes on to be merged and joined). No row with a candidate: no edge
    // pixel at all.
    const bool none = out->count == 0 && (used == 0 || (minExtent >= 3 && !EdgeMapMayHoldSpan(bits, minExtent)));
    if (!none) EdgeBitRowsSettleMap(bits, minExtent >= 1, map, w);
    EdgeBitRowsFree(&bits);
    if (none) {
        std::free(map);
        return kStatusNoEdges;
    }
    const int32_t r = ExtractEdgeSegmentsOfImage(map, width, height, width, image, stride,
                                                 minExtent, mergeDistance, joinDistance, minKeep,
                                                 out);
    std::free(map);
    if (r < 0) return DECODER_NO_MEMORY;
    return r == 0 ? kStatusNoEdges : 0;
}

namespace {

struct Ends {
    Point bottom, top, mid;
};

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

}  // namespace

int32_t LocateSymbol(const uint8_t* image, int32_t width, int32_t height, int32_t stride,
                     const DirectionTable& dir, Boundary* left, Boundary* right) {
    DynArray segments;
    if (!DynArrayInit(&segments, sizeof(Segment))) return DECODER_NO_MEMORY;
    const int32_t minExtent = (height / 10 + width / 10) >> 1;
    int32_t status =
        FindVerticalEdgeSegments(image, width, height, stride, 9, minExtent, 20, 20, 10, &segments);
    if (status != 0) {
        DynArrayFree(&segments);
        return status;
    }
    const int32_t count = segments.count;
    const Segment* seg = static_cast<const Segment*>(segments.data);
    auto* ends = static_cast<Ends*>(std::malloc(sizeof(Ends) * static_cast<size_t>(count)));
    auto* marks = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(count), 1));
    const int32_t bins = width + height;
    // One direction's accumulator at a time: the vote of direction k is
    // counted, its maximum compared with the best so far, and the row reused.
    auto* votes = static_cast<int32_t*>(std::malloc(static_cast<size_t>(bins) * sizeof(int32_t)));
    if (ends == nullptr || marks == nullptr || votes == nullptr) {
        std::free(ends);
        std::free(marks);
        std::free(votes);
        DynArrayFree(&segments);
        return DECODER_NO_MEMORY;
    }
    for (int32_t i = 0; i < count; ++i) {
        const Segment& s = seg[i];
        if (s.y0 > s.y1) {
            ends[i].bottom = {s.x0, s.y0};
            ends[i].top = {s.x1, s.y1};
        } else {
            ends[i].bottom = {s.x1, s.y1};
            ends[i].top = {s.x0, s.y0};
        }
        ends[i].mid = {(s.x0 + s.x1) / 2, (s.y0 + s.y1) / 2};
    }
    if (count == 1) {
        marks[0] = 1;
    } else {
        // The first (direction, bin) in that order holding the most votes.
        int32_t bestK = 0, bestBin = 0, best = -1;
        // The row is cleared once; after each direction only the bins its
        // votes went to are cleared again.
        for (int32_t b = 0; b < bins; ++b) votes[b] = 0;
        const auto binOf = [&](int32_t i, int32_t k) -> int64_t {
            const int64_t v = static_cast<int64_t>(ends[i].mid.x) * dir.cosine[k] +
                              static_cast<int64_t>(ends[i].mid.y) * dir.sine[k];
            return v >> 10;
        };
        for (int32_t k = 0; k < 90; ++k) {
            for (int32_t i = 0; i < count; i += 2) {
                const int64_t bin = binOf(i, k);
                if (bin < 0 || bin >= bins) continue;
                ++votes[static_cast<size_t>(bin)];
            }
            int32_t most = votes[0];
            for (int32_t b = 1; b < bins; ++b) most = votes[b] > most ? votes[b] : most;
            if (most > best) {
                int32_t b = 0;
                while (votes[b] != most) ++b;
                best = most;
                bestK = k;
                bestBin = b;
            }
            for (int32_t i = 0; i < count; i += 2) {
                const int64_t bin = binOf(i, k);
                if (bin >= 0 && bin < bins) votes[static_cast<size_t>(bin)] = 0;
            }
        }
        for (int32_t i = 0; i < count; ++i) {
            const int64_t v = static_cast<int64_t>(ends[i].mid.x) * dir.cosine[bestK] +
                              static_cast<int64_t>(ends[i].mid.y) * dir.sine[bestK];
            const int64_t centre = static_cast<int64_t>(bestBin) * 1024;
            if (v >= centre - 11 * 1024 && v <= centre + 11 * 1024) marks[i] = 1;
        }
    }
    // The marked segments, in list order; the left and right ones among them.
    int32_t leftIndex = -1, rightIndex = -1, marked = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (!marks[i]) continue;
        ++marked;
        if (rightIndex < 0 || ends[i].bottom.x > ends[rightIndex].bottom.x) rightIndex = i;
        if (leftIndex < 0 || ends[i].bottom.x < ends[leftIndex].bottom.x) leftIndex = i;
    }
    if (marked == 0 || count == 1) {
        status = kStatusNoCommonLine;
    } else {
        Ends l = ends[leftIndex];
        Ends r = ends[rightIndex];
        if (leftIndex != rightIndex) {
            const double d = width / 10;
            Point p;
            StepAlongDirection(r.bottom.x, r.bottom.y, l.bottom.x, l.bottom.y, d, l.bottom.x,
                               l.bottom.y, &p);
            const Point lb = p;
            StepAlongDirection(r.top.x, r.top.y, l.top.x, l.top.y, d, l.top.x, l.top.y, &p);
            const Point lt = p;
            StepAlongDirection(r.bottom.x, r.bottom.y, l.bottom.x, l.bottom.y, -d, r.bottom.x,
                               r.bottom.y, &p);
            const Point rb = p;
            StepAlongDirection(r.top.x, r.top.y, l.top.x, l.top.y, -d, r.top.x, r.top.y, &p);
            const Point rt = p;
            l.bottom = lb;
            l.top = lt;
            r.bottom = rb;
            r.top = rt;
        }
        *left = {Clamp(l.bottom.x, 0, width - 1), Clamp(l.bottom.y, 0, height - 1),
                 Clamp(l.top.x, 0, width - 1), Clamp(l.top.y, 0, height - 1)};
        *right = {Clamp(r.bottom.x, 0, width - 1), Clamp(r.bottom.y, 0, height - 1),
                  Clamp(r.top.x, 0, width - 1), Clamp(r.top.y, 0, height - 1)};
        status = 0;
    }
    std::free(ends);
    std::free(marks);
    std::free(votes);
    DynArrayFree(&segments);
    return status;
}

}  // namespace vellum::linear
