// Segment starts sorted by x, and the starts within reach of a point.
#include "decoders/framework/edge_segment_starts.h"

#include <algorithm>
#include <cstdlib>

// Also covers a Build that ran out of memory partway, as free ignores pointers still null.
EdgeSegmentStarts::~EdgeSegmentStarts() {
    std::free(order);
    std::free(xs);
    std::free(found);
}

bool EdgeSegmentStarts::Build(const Segment* segments, int32_t n) {
    // Room for at least one entry: malloc(0) may return null, which would pass for exhausted
    // memory on an empty list.
    const size_t bytes = sizeof(int32_t) * static_cast<size_t>(n > 0 ? n : 1);
    order = static_cast<int32_t*>(std::malloc(bytes));
    xs = static_cast<int32_t*>(std::malloc(bytes));
    found = static_cast<int32_t*>(std::malloc(bytes));
    if (order == nullptr || xs == nullptr || found == nullptr) return false;
    count = n;
    for (int32_t i = 0; i < n; ++i) order[i] = i;
    std::sort(order, order + n, [segments](int32_t a, int32_t b) {
        return segments[a].x0 < segments[b].x0 || (segments[a].x0 == segments[b].x0 && a < b);
    });
    for (int32_t i = 0; i < n; ++i) xs[i] = segments[order[i]].x0;
    return true;
}

int32_t EdgeSegmentStarts::Near(const Segment* segments, int32_t x, int32_t y, int32_t distance,
                                int32_t self) {
    // Widened before negating, so INT32_MIN does not overflow.
    const int64_t reach = distance < 0 ? -int64_t{distance} : int64_t{distance};
    const int64_t d2 = reach * reach;
    // |dx| < reach: start x from x - reach + 1 to x + reach - 1.
    const int64_t lowest = int64_t{x} - reach + 1;
    const int32_t* k = std::lower_bound(xs, xs + count, lowest,
                                        [](int32_t v, int64_t bound) { return int64_t{v} < bound; });
    int32_t n = 0;
    for (; k < xs + count && int64_t{*k} < int64_t{x} + reach; ++k) {
        const int32_t j = order[k - xs];
        if (j == self) continue;
        const int64_t dx = int64_t{segments[j].x0} - x;
        const int64_t dy = int64_t{segments[j].y0} - y;
        // Testing dy first keeps the squares' sum within 64 bits. With distance 5, offset (3, 4)
        // gives 25 and is rejected, (3, 3) gives 18 and is kept.
        if (dy >= reach || dy <= -reach || dx * dx + dy * dy >= d2) continue;
        found[n++] = j;
    }
    // Matches arrive in x order; back in index order, JoinEdgeSegments appends its joined segments
    // as it would when meeting every pair.
    std::sort(found, found + n);
    return n;
}
