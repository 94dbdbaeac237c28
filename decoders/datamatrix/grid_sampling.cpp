#include "decoders/datamatrix/grid_sampling.h"

#include <cstddef>

#include <algorithm>
#include <cmath>

#include "decoders/datamatrix/symbol_sizes.h"

namespace dm {

GridMap::GridMap(const SymbolQuad& q, int rows, int cols) : rows_(rows), cols_(cols) {
    // Unit square (0,0) (1,0) (1,1) (0,1) onto TL, TR, BR, BL.
    const double x0 = q.topLeft.x, y0 = q.topLeft.y, x1 = q.topRight.x, y1 = q.topRight.y;
    const double x2 = q.bottomRight.x, y2 = q.bottomRight.y, x3 = q.bottomLeft.x, y3 = q.bottomLeft.y;
    const double dx3 = x0 - x1 + x2 - x3, dy3 = y0 - y1 + y2 - y3;
    const double dx1 = x1 - x2, dx2 = x3 - x2, dy1 = y1 - y2, dy2 = y3 - y2;
    const double det = dx1 * dy2 - dx2 * dy1;
    if (std::fabs(dx3) < 1e-9 && std::fabs(dy3) < 1e-9) {
        g_ = h_ = 0;
    } else if (std::fabs(det) < 1e-12) {
        g_ = h_ = 0;
    } else {
        g_ = (dx3 * dy2 - dx2 * dy3) / det;
        h_ = (dx1 * dy3 - dx3 * dy1) / det;
    }
    a_ = x1 - x0 + g_ * x1;
    b_ = x3 - x0 + h_ * x3;
    c_ = x0;
    d_ = y1 - y0 + g_ * y1;
    e_ = y3 - y0 + h_ * y3;
    f_ = y0;
}

Vec2 GridMap::Map(double col, double row) const {
    const double u = col / cols_, v = row / rows_;
    double w = g_ * u + h_ * v + 1;
    if (std::fabs(w) < 1e-9) w = 1e-9;
    return Vec2{(a_ * u + b_ * v + c_) / w, (d_ * u + e_ * v + f_) / w};
}

namespace {

double Distance(const Vec2& a, const Vec2& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Share of the border modules with their expected colour.
double SampledBorderScore(const BinaryImage& image, const GridMap& map, int rows, int cols) {
    int good = 0, total = 0;
    auto dark = [&](int c, int r) {
        const Vec2 p = map.Map(c + 0.5, r + 0.5);
        return image.At(p.x, p.y);
    };
    for (int c = 0; c < cols; ++c) {
        good += dark(c, rows - 1);
        good += dark(c, 0) == (c % 2 == 0);
        total += 2;
    }
    for (int r = 0; r < rows; ++r) {
        good += dark(0, r);
        good += dark(cols - 1, r) == ((rows - 1 - r) % 2 == 0);
        total += 2;
    }
    return static_cast<double>(good) / total;
}

}  // namespace

std::vector<SizeHypothesis> RankSizes(const BinaryImage& image, const SymbolQuad& q, double minScore) {
    const double vertical = (Distance(q.topLeft, q.bottomLeft) + Distance(q.topRight, q.bottomRight)) / 2;
    const double horizontal = (Distance(q.bottomLeft, q.bottomRight) + Distance(q.topLeft, q.topRight)) / 2;
    std::vector<SizeHypothesis> out;
    if (vertical < 4 || horizontal < 4) return out;
    const double measured = horizontal / vertical;
    for (int i = 0; i < SymbolSizeCount(); ++i) {
        const SymbolSize& s = SymbolSizeAt(i);
        const double ratio = (static_cast<double>(s.cols) / s.rows) / measured;
        if (ratio < 0.7 || ratio > 1.43) continue;
        // Modules of less than a pixel cannot be sampled.
        if (horizontal / s.cols < 0.9 || vertical / s.rows < 0.9) continue;
        const GridMap map(q, s.rows, s.cols);
        const double score = SampledBorderScore(image, map, s.rows, s.cols);
        if (score >= minScore) out.push_back(SizeHypothesis{i, score});
    }
    std::stable_sort(out.begin(), out.end(), [](const SizeHypothesis& a, const SizeHypothesis& b) { return a.score > b.score; });
    return out;
}

std::vector<uint8_t> SampleModules(const BinaryImage& image, const SymbolQuad& quad, int rows, int cols) {
    const GridMap map(quad, rows, cols);
    std::vector<uint8_t> m(static_cast<size_t>(rows) * static_cast<size_t>(cols));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const Vec2 p = map.Map(c + 0.5, r + 0.5);
            m[static_cast<size_t>(r) * static_cast<size_t>(cols) + static_cast<size_t>(c)] = image.At(p.x, p.y);
        }
    return m;
}

}  // namespace dm
