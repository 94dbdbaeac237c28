// The finder-core fill by row spans, for windows of any size: a span grows
// left and right to the window's edge or a stop, and the rows above and
// below are searched from one pixel left of it to one pixel right of it for
// new spans, so that diagonal neighbours join.
#include <algorithm>

#include "decoders/hanxin/blob_fill.h"

namespace hx {

BlobStats FillBlobSpans(uint8_t* work, int stride, int x, int y, const BlobWindow& window, std::vector<Point>& stack) {
    const int x0 = window.x0, x1 = window.x1, y0 = window.y0, y1 = window.y1;
    auto row = [&](int yy) { return work + static_cast<size_t>(yy) * static_cast<size_t>(stride); };
    auto fillable = [](uint8_t v) { return v != kBlobLight && v != kBlobFilled; };
    BlobStats stats;
    stats.minX = stats.maxX = x;
    stats.minY = stats.maxY = y;
    stack.clear();
    stack.push_back({x, y});
    while (!stack.empty()) {
        const Point seed = stack.back();
        stack.pop_back();
        uint8_t* const r = row(seed.y);
        if (!fillable(r[seed.x])) continue;
        int left = seed.x, right = seed.x;
        while (left > x0 && fillable(r[left - 1])) --left;
        while (right < x1 && fillable(r[right + 1])) ++right;
        for (int xx = left; xx <= right; ++xx) {
            stats.marks += r[xx] == kBlobMark;
            r[xx] = kBlobFilled;
        }
        const int n = right - left + 1;
        stats.sumX += static_cast<int64_t>(left + right) * n / 2;
        stats.sumY += static_cast<int64_t>(seed.y) * n;
        stats.count += n;
        stats.minX = std::min(stats.minX, left);
        stats.maxX = std::max(stats.maxX, right);
        stats.minY = std::min(stats.minY, static_cast<int>(seed.y));
        stats.maxY = std::max(stats.maxY, static_cast<int>(seed.y));
        // One seed at the right end of each run of the rows above and below.
        const int from = std::max(left - 1, x0), to = std::min(right + 1, x1);
        for (int ny : {seed.y - 1, seed.y + 1}) {
            if (ny < y0 || ny > y1) continue;
            const uint8_t* const r2 = row(ny);
            for (int xx = from; xx <= to; ++xx) {
                if (!fillable(r2[xx])) continue;
                while (xx < to && fillable(r2[xx + 1])) ++xx;
                stack.push_back({xx, ny});
            }
        }
    }
    return stats;
}

}  // namespace hx
