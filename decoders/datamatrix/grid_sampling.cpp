#include "decoders/datamatrix/grid_sampling.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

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

namespace {

double Distance(const Vec2& a, const Vec2& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Share of the border modules with their expected colour. With a floor
// above 0 the count stops once the share cannot reach it any more; the
// value returned then is below the floor.
double SampledBorderScore(const BinaryImage& image, const GridMap& map, int rows, int cols, double floor = 0) {
    const int total = 2 * cols + 2 * rows;
    // The fewest good modules whose share, computed as below, reaches floor.
    int need = 0;
    if (floor > 0) {
        need = std::max(0, static_cast<int>(floor * total) - 1);
        while (need <= total && static_cast<double>(need) / total < floor) ++need;
    }
    int good = 0, seen = 0;
    auto dark = [&](int c, int r) {
        const Vec2 p = map.Map(c + 0.5, r + 0.5);
        return image.At(p.x, p.y);
    };
    for (int c = 0; c < cols; ++c) {
        good += dark(c, rows - 1);
        good += dark(c, 0) == (c % 2 == 0);
        seen += 2;
        if (good + (total - seen) < need) return static_cast<double>(good + (total - seen)) / total;
    }
    for (int r = 0; r < rows; ++r) {
        good += dark(0, r);
        good += dark(cols - 1, r) == ((rows - 1 - r) % 2 == 0);
        seen += 2;
        if (good + (total - seen) < need) return static_cast<double>(good + (total - seen)) / total;
    }
    return static_cast<double>(good) / total;
}

}  // namespace

double QuadBorderScore(const BinaryImage& image, const SymbolQuad& quad, int rows, int cols) {
    const GridMap map(quad, rows, cols);
    return SampledBorderScore(image, map, rows, cols);
}

namespace {

// Moves one side of the quad (0 top, 1 right, 2 bottom, 3 left) along the
// two edges that meet it, by `step` modules (positive: outward).
void MoveSide(SymbolQuad* q, const SymbolQuad& o, int side, double step, int rows, int cols) {
    auto move = [&](Vec2& p, const Vec2& toward, int modules) {
        p.x += (p.x - toward.x) / modules * step;
        p.y += (p.y - toward.y) / modules * step;
    };
    switch (side) {
        case 0:
            move(q->topLeft, o.bottomLeft, rows);
            move(q->topRight, o.bottomRight, rows);
            break;
        case 1:
            move(q->topRight, o.topLeft, cols);
            move(q->bottomRight, o.bottomLeft, cols);
            break;
        case 2:
            move(q->bottomLeft, o.topLeft, rows);
            move(q->bottomRight, o.topRight, rows);
            break;
        default:
            move(q->topLeft, o.topRight, cols);
            move(q->bottomLeft, o.bottomRight, cols);
            break;
    }
}

}  // namespace

double RefineQuad(const BinaryImage& image, SymbolQuad* quad, int rows, int cols) {
    double best = QuadBorderScore(image, *quad, rows, cols);
    constexpr double kSteps[] = {-0.5, -0.25, 0.25, 0.5};
    for (int round = 0; round < 3; ++round) {
        bool improved = false;
        for (int side = 0; side < 4; ++side) {
            SymbolQuad bestQuad = *quad;
            for (double step : kSteps) {
                SymbolQuad q = *quad;
                MoveSide(&q, *quad, side, step, rows, cols);
                const double score = QuadBorderScore(image, q, rows, cols);
                if (score > best + 1e-9) {
                    best = score;
                    bestQuad = q;
                    improved = true;
                }
            }
            *quad = bestQuad;
        }
        if (!improved) break;
    }
    return best;
}

bool FitsProportions(const SymbolQuad& q, const SymbolSize& s) {
    const double vertical = (Distance(q.topLeft, q.bottomLeft) + Distance(q.topRight, q.bottomRight)) / 2;
    const double horizontal = (Distance(q.bottomLeft, q.bottomRight) + Distance(q.topLeft, q.topRight)) / 2;
    if (vertical < 4 || horizontal < 4) return false;
    const double ratio = (static_cast<double>(s.cols) / s.rows) / (horizontal / vertical);
    if (ratio < 0.7 || ratio > 1.43) return false;
    // Modules of less than a pixel cannot be sampled.
    return horizontal / s.cols >= 0.9 && vertical / s.rows >= 0.9;
}

std::vector<SizeHypothesis> RankSizes(const BinaryImage& image, const SymbolQuad& q, double minScore) {
    std::vector<SizeHypothesis> out;
    for (int i = 0; i < SymbolSizeCount(); ++i) {
        const SymbolSize& s = SymbolSizeAt(i);
        if (!FitsProportions(q, s)) continue;
        const GridMap map(q, s.rows, s.cols);
        const double score = SampledBorderScore(image, map, s.rows, s.cols, minScore);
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

namespace {

// Centres of the runs met along the grid line from (c0, r0) to (c1, r1), in
// grid units along the line's varying coordinate; false unless there are
// exactly `count` runs, alternating from dark. Runs shorter than a quarter
// of the average module (ragged edges) are merged into their neighbours.
bool TimingRunCentres(const BinaryImage& image, const GridMap& map, double c0, double r0, double c1, double r1,
                      int count, std::vector<double>* centres) {
    const Vec2 a = map.Map(c0, r0), b = map.Map(c1, r1);
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    const int steps = static_cast<int>(length * 4) + 1;
    if (steps < 2 * count) return false;
    struct Run {
        double start;
        double end;
        bool dark;
    };
    // Short runs are merged as they are met: whenever a run has a successor
    // and is shorter than minRun (the first run excepted), it and its
    // successor join the run before it. Merging the first short run between
    // two others, again and again, comes to the same, and a run that has
    // been followed by another without merging stays: once more runs than
    // `count` have stayed, or the first is light, the line fails.
    const double minRun = 0.25 / count;
    std::vector<Run> runs;
    runs.reserve(static_cast<size_t>(count) + 2);
    Run cur{};
    auto finish = [&](const Run& r) {
        if (runs.size() >= 2 && runs.back().end - runs.back().start + 1.0 / steps < minRun) {
            runs.pop_back();
            runs.back().end = r.end;
            // The run before was long and only grew: it stays long.
            return;
        }
        runs.push_back(r);
    };
    // Every run but the first and the last that is left after merging
    // spans at least minRun: fewer samples than that many runs need cannot
    // make up the count (checked now and then; a sample less for rounding).
    const int minSamples = std::max(1, static_cast<int>(minRun * steps) - 1);
    // Sample positions are mapped a block at a time (a loop the compiler
    // vectorises; each position is computed exactly as one by one).
    constexpr int kBlock = 64;
    double px[kBlock], py[kBlock];
    // Merging keeps the colours alternating, the first run's colour and the
    // last sample's colour last: `count` runs from dark end light when
    // count is even, dark when it is odd. The last sample settles that first.
    map.MapLine(c0, r0, c1, r1, steps, steps, 1, px, py);
    if (image.At(px[0], py[0]) != (count % 2 == 1)) return false;
    bool have = false;
    for (int base = 0; base <= steps; base += kBlock) {
        const int n = std::min(kBlock, steps + 1 - base);
        map.MapLine(c0, r0, c1, r1, steps, base, n, px, py);
        for (int j = 0; j < n; ++j) {
            const int i = base + j;
            if ((i & 63) == 63) {
                // Stayed runs, the last one pushed, the current one, the
                // first run of what is left, then one per minSamples of it.
                const int possible = static_cast<int>(runs.size()) + 2 + (steps - i) / minSamples;
                if (possible < count) return false;
            }
            const double t = static_cast<double>(i) / steps;
            const bool dark = image.At(px[j], py[j]);
            if (!have) {
                if (!dark) return false;
                cur = Run{t, t, dark};
                have = true;
            } else if (cur.dark != dark) {
                finish(cur);
                if (static_cast<int>(runs.size()) - 1 > count) return false;
                cur = Run{t, t, dark};
            } else {
                cur.end = t;
            }
        }
    }
    finish(cur);
    if (runs.empty() || !runs.front().dark || static_cast<int>(runs.size()) != count) return false;
    centres->clear();
    for (const Run& r : runs) {
        const double t = (r.start + r.end) / 2;
        centres->push_back(c0 != c1 ? c0 + (c1 - c0) * t : r0 + (r1 - r0) * t);
    }
    return true;
}

}  // namespace

bool SampleModulesAlongTiming(const BinaryImage& image, const SymbolQuad& quad, int rows, int cols,
                              std::vector<uint8_t>* modules) {
    const GridMap map(quad, rows, cols);
    std::vector<double> colCentres, rowCentres;
    // Top timing row from the left; right timing column from the bottom.
    // The lines stop a tenth of a module short of the symbol's outline; a
    // timing edge narrower than the average module is followed off-centre.
    constexpr double kOffsets[] = {0.0, 0.15, -0.15, 0.3};
    bool top = false;
    for (double o : kOffsets)
        if ((top = TimingRunCentres(image, map, 0.1, 0.5 + o, cols - 0.1, 0.5 + o, cols, &colCentres))) break;
    if (!top) return false;
    // The right column is followed where the top row found its centre.
    const double rightCentre = colCentres.back();
    bool right = false;
    for (double o : kOffsets)
        if ((right = TimingRunCentres(image, map, rightCentre + o, rows - 0.1, rightCentre + o, 0.1, rows, &rowCentres))) break;
    if (!right) return false;
    // The first run of the top row also holds the finder's column, the first
    // of the right column the bottom row: both are measured, not assumed.
    modules->assign(static_cast<size_t>(rows) * static_cast<size_t>(cols), 0);
    for (int r = 0; r < rows; ++r) {
        const double gr = rowCentres[static_cast<size_t>(rows - 1 - r)];
        for (int c = 0; c < cols; ++c) {
            const double gc = colCentres[static_cast<size_t>(c)];
            const Vec2 p = map.Map(gc, gr);
            (*modules)[static_cast<size_t>(r) * static_cast<size_t>(cols) + static_cast<size_t>(c)] = image.At(p.x, p.y);
        }
    }
    return true;
}

namespace {

double GreyAt(const GreyView& g, double x, double y) {
    // Pixel centres sit at half-integer positions.
    double fx = x - 0.5, fy = y - 0.5;
    fx = std::clamp(fx, 0.0, static_cast<double>(g.width - 1));
    fy = std::clamp(fy, 0.0, static_cast<double>(g.height - 1));
    const int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
    const int x1 = std::min(x0 + 1, g.width - 1), y1 = std::min(y0 + 1, g.height - 1);
    const double ax = fx - x0, ay = fy - y0;
    auto at = [&](int xx, int yy) {
        return static_cast<double>(g.pixels[static_cast<size_t>(yy) * static_cast<size_t>(g.stride) + static_cast<size_t>(xx)]);
    };
    return (at(x0, y0) * (1 - ax) + at(x1, y0) * ax) * (1 - ay) + (at(x0, y1) * (1 - ax) + at(x1, y1) * ax) * ay;
}

}  // namespace

namespace {

// Light border modules minus dark ones, mean grey at the module centres.
double BorderContrast(const GreyView& g, const SymbolQuad& quad, int rows, int cols, bool inverted) {
    const GridMap map(quad, rows, cols);
    double light = 0, dark = 0;
    int nl = 0, nd = 0;
    auto add = [&](int c, int r, bool isDark) {
        const Vec2 p = map.Map(c + 0.5, r + 0.5);
        const double v = GreyAt(g, p.x, p.y);
        if (isDark != inverted) {
            dark += v;
            ++nd;
        } else {
            light += v;
            ++nl;
        }
    };
    for (int c = 0; c < cols; ++c) {
        add(c, rows - 1, true);
        add(c, 0, c % 2 == 0);
    }
    for (int r = 0; r < rows - 1; ++r) {
        add(0, r, true);
        add(cols - 1, r, (rows - 1 - r) % 2 == 0);
    }
    return light / std::max(nl, 1) - dark / std::max(nd, 1);
}

}  // namespace

void RefineQuadGrey(const GreyView& grey, SymbolQuad* quad, int rows, int cols, bool inverted) {
    if (grey.pixels == nullptr) return;
    double best = BorderContrast(grey, *quad, rows, cols, inverted);
    constexpr double kSteps[] = {-0.2, -0.1, 0.1, 0.2};
    for (int round = 0; round < 4; ++round) {
        bool improved = false;
        for (int side = 0; side < 4; ++side) {
            SymbolQuad bestQuad = *quad;
            for (double step : kSteps) {
                SymbolQuad q = *quad;
                MoveSide(&q, *quad, side, step, rows, cols);
                const double c = BorderContrast(grey, q, rows, cols, inverted);
                if (c > best + 1e-9) {
                    best = c;
                    bestQuad = q;
                    improved = true;
                }
            }
            *quad = bestQuad;
        }
        if (!improved) break;
    }
}

bool SampleModulesGrey(const GreyView& grey, const SymbolQuad& quad, int rows, int cols, bool inverted,
                       std::vector<uint8_t>* modules) {
    if (grey.pixels == nullptr || grey.width <= 0 || grey.height <= 0) return false;
    const GridMap map(quad, rows, cols);
    std::vector<double> level(static_cast<size_t>(rows) * static_cast<size_t>(cols));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const Vec2 p = map.Map(c + 0.5, r + 0.5);
            level[static_cast<size_t>(r) * static_cast<size_t>(cols) + static_cast<size_t>(c)] = GreyAt(grey, p.x, p.y);
        }
    auto at = [&](int r, int c) { return level[static_cast<size_t>(r) * static_cast<size_t>(cols) + static_cast<size_t>(c)]; };
    // Finder modules (left column, bottom row) and the light timing modules.
    double finder = 0, gap = 0;
    int nf = 0, ng = 0;
    for (int r = 0; r < rows; ++r) {
        finder += at(r, 0);
        ++nf;
        if ((rows - 1 - r) % 2 == 1) {
            gap += at(r, cols - 1);
            ++ng;
        }
    }
    for (int c = 0; c < cols; ++c) {
        finder += at(rows - 1, c);
        ++nf;
        if (c % 2 == 1) {
            gap += at(0, c);
            ++ng;
        }
    }
    finder /= nf;
    gap /= ng;
    if (std::fabs(finder - gap) < 20) return false;
    const double threshold = (finder + gap) / 2;
    modules->assign(level.size(), 0);
    for (size_t i = 0; i < level.size(); ++i) (*modules)[i] = inverted ? level[i] > threshold : level[i] < threshold;
    return true;
}

}  // namespace dm
