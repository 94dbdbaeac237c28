// Module sampling of the second look from the grey levels: the module
// centres found on the binarized view are read again against thresholds
// that follow the symbol's own levels instead of the view's binarization.
#include <algorithm>
#include <array>

#include "decoders/hanxin/second_look.h"

namespace hx {

namespace {

bool InsideGrey(const GreyView& g, Point p) { return p.x >= 0 && p.y >= 0 && p.x < g.width && p.y < g.height; }

// Mid level between the darkest and the lightest quarter of the 7 x 7
// finder pattern whose top-left module is (row0, col0); -1 when too few of
// its modules lie inside the image.
int FinderMidLevel(const GreyView& grey, int size, const std::vector<Point>& points, int row0, int col0) {
    std::array<int, 49> levels{};
    int n = 0;
    for (int r = row0; r < row0 + 7; ++r)
        for (int c = col0; c < col0 + 7; ++c) {
            const Point p = points[static_cast<size_t>(r) * static_cast<size_t>(size) + static_cast<size_t>(c)];
            if (InsideGrey(grey, p)) levels[static_cast<size_t>(n++)] = grey.At(p.x, p.y);
        }
    if (n < 24) return -1;
    std::sort(levels.begin(), levels.begin() + n);
    const int q = n / 4;
    int dark = 0, light = 0;
    for (int i = 0; i < q; ++i) {
        dark += levels[static_cast<size_t>(i)];
        light += levels[static_cast<size_t>(n - 1 - i)];
    }
    if (light - dark < 8 * q) return -1;  // no contrast: not a finder pattern
    return (dark + light) / (2 * q);
}

}  // namespace

bool SampleWithFinderLevels(const GreyView& grey, const HxVersionInfo& info, const std::vector<Point>& points,
                            std::vector<uint8_t>& modules) {
    const int n = info.size;
    if (static_cast<int>(points.size()) != n * n || n < 14) return false;
    // TL, TR, BR, BL
    int t[4] = {FinderMidLevel(grey, n, points, 0, 0), FinderMidLevel(grey, n, points, 0, n - 7),
                FinderMidLevel(grey, n, points, n - 7, n - 7), FinderMidLevel(grey, n, points, n - 7, 0)};
    int sum = 0, known = 0;
    for (int v : t)
        if (v >= 0) sum += v, ++known;
    if (known == 0) return false;
    for (int& v : t)
        if (v < 0) v = sum / known;
    modules.assign(points.size(), 0);
    const double span = n - 7;
    for (int r = 0; r < n; ++r) {
        const double v = std::clamp((r - 3) / span, 0.0, 1.0);
        for (int c = 0; c < n; ++c) {
            const double u = std::clamp((c - 3) / span, 0.0, 1.0);
            const double top = t[0] + (t[1] - t[0]) * u, bottom = t[3] + (t[2] - t[3]) * u;
            const double threshold = top + (bottom - top) * v;
            const size_t i = static_cast<size_t>(r) * static_cast<size_t>(n) + static_cast<size_t>(c);
            const Point p = points[i];
            modules[i] = InsideGrey(grey, p) && grey.At(p.x, p.y) < threshold ? 1 : 0;
        }
    }
    return true;
}

bool SampleWithModuleMean(const GreyView& grey, int size, const std::vector<Point>& points,
                          std::vector<uint8_t>& modules) {
    const int n = size;
    if (static_cast<int>(points.size()) != n * n) return false;
    constexpr int kReach = 3;
    // Prefix sums of the module levels (outside points count as absent).
    std::vector<int> sum(static_cast<size_t>(n + 1) * static_cast<size_t>(n + 1), 0);
    std::vector<int> cnt(sum.size(), 0);
    std::vector<int> level(points.size(), -1);
    for (size_t i = 0; i < points.size(); ++i)
        if (InsideGrey(grey, points[i])) level[i] = grey.At(points[i].x, points[i].y);
    auto idx = [n](int r, int c) { return static_cast<size_t>(r) * static_cast<size_t>(n + 1) + static_cast<size_t>(c); };
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
            const int l = level[static_cast<size_t>(r) * static_cast<size_t>(n) + static_cast<size_t>(c)];
            sum[idx(r + 1, c + 1)] = sum[idx(r, c + 1)] + sum[idx(r + 1, c)] - sum[idx(r, c)] + std::max(l, 0);
            cnt[idx(r + 1, c + 1)] = cnt[idx(r, c + 1)] + cnt[idx(r + 1, c)] - cnt[idx(r, c)] + (l >= 0 ? 1 : 0);
        }
    modules.assign(points.size(), 0);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
            const size_t i = static_cast<size_t>(r) * static_cast<size_t>(n) + static_cast<size_t>(c);
            if (level[i] < 0) continue;
            const int r0 = std::max(0, r - kReach), r1 = std::min(n, r + kReach + 1);
            const int c0 = std::max(0, c - kReach), c1 = std::min(n, c + kReach + 1);
            const int s = sum[idx(r1, c1)] - sum[idx(r0, c1)] - sum[idx(r1, c0)] + sum[idx(r0, c0)];
            const int k = cnt[idx(r1, c1)] - cnt[idx(r0, c1)] - cnt[idx(r1, c0)] + cnt[idx(r0, c0)];
            modules[i] = level[i] * k < s ? 1 : 0;
        }
    return true;
}

}  // namespace hx
