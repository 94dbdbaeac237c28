// Symbol location: vertical bar edges, a Hough vote over their midpoints and
// the widened boundary segments.
#include "decoders/linear/locate.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "decoders/framework/edge_segments.h"
#include "decoders/linear/linear_decode.h"

namespace vellum::linear {

void BuildDirectionTable(DirectionTable* table) {
    for (int k = 0; k < 90; ++k) {
        const double angle = (2.0 * k / 180.0) * 3.1415927410125732;
        table->cosine[k] = static_cast<int32_t>(std::cos(angle) * 1024);
        table->sine[k] = static_cast<int32_t>(std::sin(angle) * 1024);
    }
}

int32_t FindVerticalEdgeSegments(const uint8_t* image, int32_t width, int32_t height,
                                 int32_t stride, int32_t level, int32_t minExtent,
                                 int32_t mergeDistance, int32_t joinDistance, int32_t minKeep,
                                 DynArray* out) {
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (n == 0) return kStatusNoEdges;
    const size_t w = static_cast<size_t>(width);
    const size_t rowStep = static_cast<size_t>(stride > width ? stride : width);
    // The map is the only whole-image buffer; gradients and energies are
    // kept for one row at a time (the segment stage takes each edge pixel's
    // gradient from the image again).
    auto* map = static_cast<uint8_t*>(std::malloc(n));
    auto* rows = static_cast<int32_t*>(std::malloc(3 * w * sizeof(int32_t)));
    if (map == nullptr || rows == nullptr) {
        std::free(map);
        std::free(rows);
        return DECODER_NO_MEMORY;
    }
    int32_t* gxRow = rows;
    int32_t* gyRow = rows + w;
    int32_t* eRow = rows + 2 * w;
    const int32_t threshold = 64 * level * level;
    std::memset(map, 0, w);
    if (height > 1) std::memset(map + (n - w), 0, w);
    for (int32_t y = 1; y + 1 < height; ++y) {
        const uint8_t* up = image + static_cast<size_t>(y - 1) * rowStep;
        const uint8_t* mid = up + rowStep;
        const uint8_t* down = mid + rowStep;
        gxRow[0] = gyRow[0] = eRow[0] = 0;
        gxRow[w - 1] = gyRow[w - 1] = eRow[w - 1] = 0;
        for (int32_t x = 1; x + 1 < width; ++x) {
            const int l = x - 1, r = x + 1;
            const int sx = 2 * (mid[l] - mid[r]) + up[l] + down[l] - up[r] - down[r];
            const int sy = 2 * (up[x] - down[x]) + up[l] + up[r] - down[l] - down[r];
            gxRow[x] = sx;
            gyRow[x] = sy;
            eRow[x] = sx * sx + sy * sy;
        }
        uint8_t* m = map + static_cast<size_t>(y) * w;
        m[0] = 0;
        m[w - 1] = 0;
        for (int32_t x = 1; x + 1 < width; ++x) {
            const int32_t e = eRow[x];
            m[x] = static_cast<uint8_t>((e > threshold) & (gxRow[x] * gxRow[x] >= gyRow[x] * gyRow[x]) &
                                        (e >= eRow[x - 1]) & (e > eRow[x + 1]));
        }
    }
    std::free(rows);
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
        for (int32_t k = 0; k < 90; ++k) {
            std::memset(votes, 0, static_cast<size_t>(bins) * sizeof(int32_t));
            for (int32_t i = 0; i < count; i += 2) {
                const int64_t v = static_cast<int64_t>(ends[i].mid.x) * dir.cosine[k] +
                                  static_cast<int64_t>(ends[i].mid.y) * dir.sine[k];
                const int64_t bin = v >> 10;
                if (bin < 0 || bin >= bins) continue;
                ++votes[static_cast<size_t>(bin)];
            }
            int32_t most = votes[0];
            for (int32_t b = 1; b < bins; ++b) most = votes[b] > most ? votes[b] : most;
            if (most <= best) continue;
            int32_t b = 0;
            while (votes[b] != most) ++b;
            best = most;
            bestK = k;
            bestBin = b;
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
