// Regions of an edge map by their runs: each row's runs of edge pixels are
// matched against the runs of the row above (8-connected: a run touches the
// runs above that overlap it widened by one pixel), a run that touches none
// starts a region, and a run touching several regions joins them into the
// earliest. Regions are numbered as their first run is met, so the numbers
// follow the seeds' row-major order and a joined region keeps the earliest
// seed. Regions too small to be kept are dropped once whole, that is once
// no run of the last row belongs to them: the list is compacted in place,
// in the same order, whenever it would have to grow.
#include "decoders/framework/edge_region_boxes.h"

#include "decoders/framework/bit_words.h"

#include <bit>
#include <cstdlib>
#include <cstring>

namespace {

struct Run {
    int32_t x0, x1, region;
};

int32_t Root(EdgeRegionBox* r, int32_t i) {
    while (r[i].parent != i) {
        r[i].parent = r[r[i].parent].parent;
        i = r[i].parent;
    }
    return i;
}

bool Grow(EdgeRegionBoxes* b) {
    const int64_t next = b->capacity > 0 ? int64_t{b->capacity} * 2 : 1024;
    if (next > INT32_MAX) return false;
    auto* grown = static_cast<EdgeRegionBox*>(
        std::realloc(b->regions, sizeof(EdgeRegionBox) * static_cast<size_t>(next)));
    if (grown == nullptr) return false;
    b->regions = grown;
    b->capacity = static_cast<int32_t>(next);
    return true;
}

// Drops the regions no run of the last row (runs[0..n)) belongs to and
// whose box spans fewer than minSpan pixels both ways, and the regions
// joined into others; the rest keep their order, become their own parents,
// and the runs are pointed at their new numbers.
void Compact(EdgeRegionBoxes* b, Run* runs, int32_t n, int32_t minSpan) {
    EdgeRegionBox* r = b->regions;
    constexpr int32_t kLive = -1, kDropped = INT32_MIN;
    for (int32_t i = 0; i < n; ++i) runs[i].region = Root(r, runs[i].region);
    for (int32_t i = 0; i < n; ++i) r[runs[i].region].parent = kLive;
    // A kept region's parent holds -2 - its new number until it is moved.
    int32_t kept = 0;
    for (int32_t i = 0; i < b->count; ++i) {
        const bool whole = r[i].parent == i;
        const bool keep = r[i].parent == kLive ||
                          (whole && (r[i].maxX - r[i].minX >= minSpan || r[i].maxY - r[i].seedY >= minSpan));
        r[i].parent = keep ? -2 - kept++ : kDropped;
    }
    for (int32_t i = 0; i < n; ++i) runs[i].region = -2 - r[runs[i].region].parent;
    for (int32_t i = 0; i < b->count; ++i) {
        if (r[i].parent == kDropped) continue;
        const int32_t to = -2 - r[i].parent;  // to <= i: that slot was read already
        r[to] = r[i];
        r[to].parent = to;
    }
    b->count = kept;
}

// The runs of one row, left to right; returns their number. Each 64 pixels
// become a word of bits; a run starts at a set bit whose left neighbour is
// clear and ends at one whose right neighbour is clear, and the k-th start
// and the k-th end belong to the same run.
int32_t RowRuns(const uint8_t* row, int32_t width, Run* runs) {
    int32_t starts = 0, ends = 0;
    uint64_t before = 0;  // the last pixel of the previous word is an edge pixel
    for (int32_t x0 = 0; x0 < width; x0 += 64) {
        const int32_t n = width - x0 < 64 ? width - x0 : 64;
        const uint64_t bits = NonZeroBits(row + x0, n);
        if (bits == 0) {
            before = 0;
            continue;
        }
        const uint64_t after = x0 + 64 < width && row[x0 + 64] != 0 ? 1 : 0;
        if ((bits & ((bits << 1) | before)) == 0 && (bits & ((bits >> 1) | (after << 63))) == 0) {
            // No two edge pixels side by side (the vertical-edge map of a
            // row's maxima): every pixel is a run of its own. The runs'
            // region numbers are set when they are matched.
            for (uint64_t b = bits; b != 0; b &= b - 1) {
                const int32_t x = x0 + std::countr_zero(b);
                runs[starts].x0 = x;
                runs[starts].x1 = x;
                ++starts;
            }
            ends = starts;
            before = bits >> 63;
            continue;
        }
        uint64_t first = bits & ~((bits << 1) | before);
        uint64_t last = bits & ~((bits >> 1) | (after << 63));
        for (; first != 0; first &= first - 1)
            runs[starts++].x0 = x0 + std::countr_zero(first);
        for (; last != 0; last &= last - 1) runs[ends++].x1 = x0 + std::countr_zero(last);
        before = bits >> 63;
    }
    return starts;
}

}  // namespace

bool FindEdgeRegionBoxes(const uint8_t* map, int32_t width, int32_t height, size_t rowStep,
                         int32_t minSpan, EdgeRegionBoxes* out) {
    out->count = 0;
    if (width <= 0 || height <= 0) return true;
    // Runs of the row above and of this row; a row holds at most
    // (width + 1) / 2 runs, and one more entry past them ends the row.
    const size_t perRow = static_cast<size_t>(width) / 2 + 2;
    auto* buffer = static_cast<Run*>(std::malloc(sizeof(Run) * perRow * 2));
    if (buffer == nullptr) return false;
    constexpr int32_t kPast = INT32_MAX - 1;  // beyond every run widened by one pixel
    Run* above = buffer;
    Run* here = buffer + perRow;
    above[0] = Run{kPast, kPast, -1};
    int32_t nAbove = 0;
    // The last of the rows just passed that repeated the row before them:
    // the boxes of the row above's regions reach down to it.
    int32_t repeatedUntil = -1;
    const auto extendRepeated = [&] {
        if (repeatedUntil < 0) return;
        EdgeRegionBox* r = out->regions;
        for (int32_t i = 0; i < nAbove; ++i) {
            const int32_t region = Root(r, above[i].region);
            above[i].region = region;
            r[region].maxY = repeatedUntil;
        }
        repeatedUntil = -1;
    };
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = map + static_cast<size_t>(y) * rowStep;
        if (y > 0 && std::memcmp(row, row - rowStep, static_cast<size_t>(width)) == 0) {
            // The same edge pixels as the row above (bars upright): each
            // run touches the run above it and no other, so it continues
            // that run's region, whose box only grows downwards. The runs
            // stay those of the row above, and the boxes are extended once
            // for a whole stretch of such rows, before the next other row.
            repeatedUntil = y;
            continue;
        }
        extendRepeated();
        const int32_t n = RowRuns(row, width, here);
        here[n] = Run{kPast, kPast, -1};
        const Run* first = above;  // the first run above that may touch this one
        for (int32_t i = 0; i < n; ++i) {
            Run& run = here[i];
            const int32_t from = run.x0 - 1, to = run.x1 + 1;
            while (first->x1 < from) ++first;
            EdgeRegionBox* r = out->regions;
            if (first->x0 <= to) {
                int32_t region = Root(r, first->region);
                for (const Run* k = first + 1; k->x0 <= to; ++k) {
                    const int32_t root = Root(r, k->region);
                    if (root == region) continue;
                    const int32_t keep = root < region ? root : region;
                    const int32_t gone = root < region ? region : root;
                    r[gone].parent = keep;
                    r[keep].minX = r[gone].minX < r[keep].minX ? r[gone].minX : r[keep].minX;
                    r[keep].maxX = r[gone].maxX > r[keep].maxX ? r[gone].maxX : r[keep].maxX;
                    r[keep].maxY = r[gone].maxY > r[keep].maxY ? r[gone].maxY : r[keep].maxY;
                    region = keep;
                }
                EdgeRegionBox& b = r[region];
                b.minX = run.x0 < b.minX ? run.x0 : b.minX;
                b.maxX = run.x1 > b.maxX ? run.x1 : b.maxX;
                b.maxY = y;
                run.region = region;
                continue;
            }
            if (out->count == out->capacity && !Grow(out)) {
                std::free(buffer);
                return false;
            }
            const int32_t region = out->count++;
            // The record leads with the parent, known only here: led by the
            // seed and box, the record was packed for every run matched.
            EdgeRegionBox& b = out->regions[region];
            b.seedX = run.x0;
            b.seedY = y;
            b.minX = run.x0;
            b.maxX = run.x1;
            b.maxY = y;
            b.parent = region;
            run.region = region;
        }
        Run* t = above;
        above = here;
        here = t;
        nAbove = n;
        // Room for the next row's new regions: first by dropping the small
        // whole ones, then, where most regions are still open or kept, by
        // growing.
        if (minSpan > 0 && out->count + static_cast<int64_t>(perRow) > out->capacity) {
            Compact(out, above, nAbove, minSpan);
            if (out->count > out->capacity / 2 && !Grow(out)) {
                std::free(buffer);
                return false;
            }
        }
    }
    extendRepeated();
    if (minSpan > 0) Compact(out, above, 0, minSpan);
    std::free(buffer);
    return true;
}

void EdgeRegionBoxesFree(EdgeRegionBoxes* boxes) {
    std::free(boxes->regions);
    boxes->regions = nullptr;
    boxes->count = 0;
    boxes->capacity = 0;
}
