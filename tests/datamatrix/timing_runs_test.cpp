// Module centres along the timing edges: the runs met along a line, short
// runs merged away, must give what the plain procedure gives (collect every
// run, then merge the first short run between two others until none is
// left), however ragged the edges and whatever the line fails on.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "decoders/datamatrix/grid_sampling.h"

namespace {

// The plain procedure, as a reference.
bool ReferenceRunCentres(const dm::BinaryImage& image, const dm::GridMap& map, double c0, double r0, double c1,
                         double r1, int count, std::vector<double>* centres) {
    // Both ends are mapped to pixels so that the sampling density follows the length in the image,
    // about four samples per pixel. A line with fewer than two samples per module is refused.
    const dm::Vec2 a = map.Map(c0, r0), b = map.Map(c1, r1);
    const int steps = static_cast<int>(std::hypot(b.x - a.x, b.y - a.y) * 4) + 1;
    if (steps < 2 * count) return false;
    // Start and end are the positions of the first and last sample of the run, as fractions of the
    // line. A run of one sample therefore has equal start and end.
    struct Run {
        double start, end;
        bool dark;
    };
    std::vector<Run> runs;
    // The loop includes both ends, so it takes steps + 1 samples.
    for (int i = 0; i <= steps; ++i) {
        const double t = static_cast<double>(i) / steps;
        const dm::Vec2 p = map.Map(c0 + (c1 - c0) * t, r0 + (r1 - r0) * t);
        const bool dark = image.At(p.x, p.y);
        if (runs.empty() || runs.back().dark != dark)
            runs.push_back(Run{t, t, dark});
        else
            runs.back().end = t;
    }
    // A quarter of a module, in the same fractions of the line.
    const double minRun = 0.25 / count;
    bool merged = true;
    while (merged && runs.size() > 2) {
        merged = false;
        // The first and last runs are left out: they have no neighbour on one side, so they stay
        // however short they are.
        for (size_t i = 1; i + 1 < runs.size(); ++i) {
            // One sample spacing is added because end - start misses it. For 12 modules over 36
            // pixels, steps is 145 and minRun 0.0208: three samples count as 0.0207 and are merged
            // away, four count as 0.0276 and stay.
            if (runs[i].end - runs[i].start + 1.0 / steps >= minRun) continue;
            // Colours alternate, so the runs on both sides of a short one match. The left run
            // takes over the short run and its right neighbour, which keeps the alternation and
            // lowers the count by two.
            runs[i - 1].end = runs[i + 1].end;
            runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(i), runs.begin() + static_cast<std::ptrdiff_t>(i) + 2);
            merged = true;
            // The scan starts again from the front, since the merge has moved the indices and
            // lengthened a run. Which short run goes first can change the result, so this order is
            // part of the reference.
            break;
        }
    }
    // As the runs alternate, a dark first run and the right count settle the colour of each of the
    // others.
    if (runs.empty() || !runs.front().dark || static_cast<int>(runs.size()) != count) return false;
    centres->clear();
    for (const Run& r : runs) {
        const double t = (r.start + r.end) / 2;
        // The centre is given along whichever coordinate changes on the line: a column for the top
        // edge, a row for the right edge.
        centres->push_back(c0 != c1 ? c0 + (c1 - c0) * t : r0 + (r1 - r0) * t);
    }
    return true;
}

// The top edge yields the column centres, the last of these places the line down the right edge,
// and that line yields the row centres. Each module is then sampled where its column and row
// centres cross.
bool ReferenceSample(const dm::BinaryImage& image, const dm::SymbolQuad& quad, int rows, int cols,
                     std::vector<uint8_t>* modules) {
    const dm::GridMap map(quad, rows, cols);
    std::vector<double> colCentres, rowCentres;
    // The offsets are tried in this order and the first line that works wins, so a different order
    // could give different centres. The largest one puts the line at 0.8, still inside the top
    // row.
    constexpr double kOffsets[] = {0.0, 0.15, -0.15, 0.3};
    bool top = false;
    for (double o : kOffsets)
        if ((top = ReferenceRunCentres(image, map, 0.1, 0.5 + o, cols - 0.1, 0.5 + o, cols, &colCentres))) break;
    if (!top) return false;
    const double rightCentre = colCentres.back();
    bool right = false;
    // The line runs from the bottom up because the run test wants a dark start, and the bottom
    // right module belongs to the solid finder edge.
    for (double o : kOffsets)
        if ((right = ReferenceRunCentres(image, map, rightCentre + o, rows - 0.1, rightCentre + o, 0.1, rows, &rowCentres)))
            break;
    if (!right) return false;
    modules->assign(static_cast<size_t>(rows) * static_cast<size_t>(cols), 0);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            // The row centres were collected from the bottom, so they are read backwards: with 10
            // rows, row 0 uses entry 9.
            const dm::Vec2 p = map.Map(colCentres[static_cast<size_t>(c)], rowCentres[static_cast<size_t>(rows - 1 - r)]);
            (*modules)[static_cast<size_t>(r) * static_cast<size_t>(cols) + static_cast<size_t>(c)] = image.At(p.x, p.y);
        }
    return true;
}

// A symbol-like border of rows x cols modules of `px` pixels, module widths
// jittered, with specks of the wrong colour sprinkled at the given rate.
dm::BinaryImage Border(int rows, int cols, double px, double jitter, double speckRate, std::mt19937& rng) {
    dm::BinaryImage img;
    // The image has the nominal size, while the jittered edges may end short of it or beyond it.
    // Pixels past the last edge count as part of the last module.
    img.width = static_cast<int>(cols * px) + 1;
    img.height = static_cast<int>(rows * px) + 1;
    img.dark.assign(static_cast<size_t>(img.width) * static_cast<size_t>(img.height), 0);
    std::uniform_real_distribution<double> u(-jitter, jitter), unit(0, 1);
    std::vector<double> xs{0}, ys{0};
    for (int c = 0; c < cols; ++c) xs.push_back(xs.back() + px * (1 + u(rng)));
    for (int r = 0; r < rows; ++r) ys.push_back(ys.back() + px * (1 + u(rng)));
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            int c = 0, r = 0;
            while (c + 1 < cols && xs[static_cast<size_t>(c) + 1] <= x) ++c;
            while (r + 1 < rows && ys[static_cast<size_t>(r) + 1] <= y) ++r;
            bool dark = (c + r) % 3 == 0;                            // data
            if (c == 0 || r == rows - 1) dark = true;                // finder
            if (r == 0) dark = c % 2 == 0;                           // top timing
            // The assignments go from weak to strong, and the last one that applies wins. In the
            // top right corner this makes the module light for an even number of rows, whatever
            // the top timing said.
            if (c == cols - 1) dark = (rows - 1 - r) % 2 == 0;       // right timing
            if (unit(rng) < speckRate) dark = !dark;
            img.dark[static_cast<size_t>(y) * static_cast<size_t>(img.width) + static_cast<size_t>(x)] = dark;
        }
    return img;
}

TEST(DataMatrixTimingRuns, MergingAsRunsAreMetGivesThePlainProceduresModules) {
    // One generator runs through all the cases, so adding or moving a case changes the images of
    // those after it. The standard leaves the distributions' algorithm open, so another library
    // may produce other images.
    std::mt19937 rng(17);
    int read = 0, refused = 0;
    struct Case {
        int rows, cols;
        double px, jitter, speck;
    };
    const Case cases[] = {{10, 10, 4, 0.1, 0.0}, {12, 12, 3, 0.3, 0.02}, {16, 16, 2.5, 0.2, 0.05},
                          {8, 18, 4, 0.25, 0.01}, {20, 20, 2, 0.1, 0.15}, {14, 14, 3, 0.0, 0.3},
                          // specks shorter than a quarter module: merged away
                          {12, 12, 6, 0.2, 0.02}, {16, 16, 8, 0.1, 0.04}, {12, 26, 7, 0.15, 0.03}};
    for (const Case& c : cases) {
        for (int rep = 0; rep < 4; ++rep) {
            const dm::BinaryImage img = Border(c.rows, c.cols, c.px, c.jitter, c.speck, rng);
            const double w = img.width - 1, h = img.height - 1;
            const dm::SymbolQuad quad{{0, 0}, {w, 0}, {w, h}, {0, h}};
            // The true size and its neighbours (lines that fail on too many,
            // too few or wrongly coloured runs).
            for (int dr : {-2, 0, 2})
                for (int dc : {-2, 0, 2}) {
                    // Nine sizes per image, with 9 cases and 4 repetitions, make 324 comparisons.
                    // An 8 x 18 border, for example, is read with 6 to 10 rows and 16 to 20
                    // columns.
                    const int rows = c.rows + dr, cols = c.cols + dc;
                    std::vector<uint8_t> got, want;
                    const bool ok = dm::SampleModulesAlongTiming(img, quad, rows, cols, &got);
                    const bool ref = ReferenceSample(img, quad, rows, cols, &want);
                    ASSERT_EQ(ok, ref) << c.rows << "x" << c.cols << " as " << rows << "x" << cols << " rep " << rep;
                    // The modules are compared just after a success; after a refusal the two
                    // functions need agree on the refusal alone.
                    if (ok) {
                        EXPECT_EQ(got, want) << c.rows << "x" << c.cols << " as " << rows << "x" << cols;
                    }
                    (ok ? read : refused) += 1;
                }
        }
    }
    // Both outcomes were exercised.
    EXPECT_GT(read, 10);
    EXPECT_GT(refused, 10);
}

}  // namespace
