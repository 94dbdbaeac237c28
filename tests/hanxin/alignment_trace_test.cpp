// The traced module grid of symbols with alignment pattern.
#include "decoders/hanxin/alignment_trace.h"

#include <gtest/gtest.h>

#include "decoders/hanxin/cell_binarize.h"
#include "decoders/hanxin/locate_points.h"
#include "decoders/hanxin/module_sampling.h"
#include "decoders/hanxin/corner_hypotheses.h"
#include "decoders/hanxin/structure_info.h"
#include "tests/hanxin/hanxin_test_util.h"

namespace {

// The matrix is the expected answer that sampled modules are compared with. The frame is already
// binarized when Prepare returns, and the candidate means something only if found is true.
struct Traced {
    vt::SymbolMatrix matrix;
    vt::GreyImage frame;
    hx::HxCandidate candidate;
    bool found = false;
};

// Renders the symbol and finds its first hypothesis with `corners` corners;
// with cover >= 0 that corner's finder pattern is painted over first.
Traced Prepare(int version, double modulePx, double angle, int cover = -1) {
    Traced t;
    t.matrix = hxt::HanXinMatrix("trace", version, 1);
    vt::Placement p;
    p.modulePx = modulePx;
    p.angleDeg = angle;
    t.frame = vt::RenderToFrame(t.matrix, p);
    vt::GreyImage& f = t.frame;
    // The patch is placed for an unrotated symbol centred on (320, 240). For version 11, 43
    // modules at 4 pixels give half = 86 and side = 56, so over corner 0 it spans x from 214 to
    // 269. The symbol starts at 234, which leaves 36 pixels, or 9 modules, covered.
    const int half = static_cast<int>(t.matrix.width * modulePx / 2);
    const int side = static_cast<int>(14 * modulePx);
    if (cover >= 0) {
        // Corners count clockwise from the top left: 0 and 3 are on the left, 0 and 1 at the top.
        const int x0 = (cover == 0 || cover == 3) ? 320 - half - 20 : 320 + half - side + 20;
        const int y0 = cover < 2 ? 240 - half - 20 : 240 + half - side + 20;
        for (int y = y0; y < y0 + side; ++y)
            for (int x = x0; x < x0 + side; ++x) f.at(x, y) = 200;
    }
    // Binarizes in place, after the patch is painted and before points are collected, because
    // everything below reads this same buffer as a black and white image.
    hx::BinarizeByCells(f.pixels.data(), f.width, f.height, f.width, f.width / 16, f.height / 16, 0, 255);
    DynArray a;
    DynArrayInit(&a, sizeof(Point));
    hx::CLocatePoints lp(f.pixels.data(), f.width, f.height, f.width);
    lp.CollectPoints(&a);
    // The points are copied out because the array holding them is freed before the hypotheses are
    // built.
    std::vector<Point> pts;
    for (int i = 0; i < a.count; ++i) pts.push_back(*static_cast<Point*>(DynArrayAt(&a, i)));
    DynArrayFree(&a);
    std::vector<hx::HxCandidate> hyps;
    hx::BuildHypotheses({f.pixels.data(), f.width, f.height, f.width}, pts, hyps);
    const hx::BinaryImage img{f.pixels.data(), f.width, f.height, f.width};
    for (const hx::HxCandidate& h : hyps) {
        // A negative x marks a corner that the hypothesis lacks.
        const int corners = (h.tl.x >= 0) + (h.tr.x >= 0) + (h.br.x >= 0) + (h.bl.x >= 0);
        hx::StructureInfo info;
        // The corner count is tested first, then the structure information must be readable and
        // name the rendered version. The first hypothesis to pass wins; if none does, found stays
        // false and the callers stop at their assertion.
        if (corners == (cover >= 0 ? 3 : 4) && hx::ReadStructureInfo(img, h, &info) && info.version == version) {
            t.candidate = h;
            t.found = true;
            break;
        }
    }
    return t;
}

struct TraceCase {
    int version;
    double modulePx;
    double angle;
};

class AlignmentTraceTest : public testing::TestWithParam<TraceCase> {};

TEST_P(AlignmentTraceTest, TracedGridSamplesEveryModule) {
    const TraceCase c = GetParam();
    Traced t = Prepare(c.version, c.modulePx, c.angle);
    ASSERT_TRUE(t.found);
    const hx::BinaryImage img{t.frame.pixels.data(), t.frame.width, t.frame.height, t.frame.width};
    const hx::HxVersionInfo& info = hx::TheVersionLib().Get(c.version, 0);
    std::vector<hx::HxCell> cells;
    ASSERT_TRUE(hx::BuildTracedCells(img, t.candidate, info, cells));
    // A grid with alignM + 1 bands each way; version 11 has 9 cells, so its alignM is 2.
    ASSERT_EQ(cells.size(), static_cast<size_t>((info.alignM + 1) * (info.alignM + 1)));
    std::vector<Point> points;
    std::vector<uint8_t> modules;
    ASSERT_TRUE(hx::SampleHxSymbol(img, t.candidate, info, points, modules, hx::GridSource::kTraced));
    int wrong = 0;
    // The rendered matrix is not rotated, so at 90, 180 or 270 degrees the modules match only if
    // sampling follows the symbol's own orientation rather than the frame's.
    for (size_t i = 0; i < modules.size(); ++i) wrong += modules[i] != t.matrix.modules[i];
    EXPECT_EQ(wrong, 0) << "version " << c.version << " angle " << c.angle;
}

// Every quarter turn occurs at least once among these cases.
INSTANTIATE_TEST_SUITE_P(Versions, AlignmentTraceTest,
                         testing::Values(TraceCase{4, 4, 90}, TraceCase{5, 4, 0}, TraceCase{7, 4, 180},
                                         TraceCase{10, 4, 270}, TraceCase{11, 4, 0}));

// Three-corner hypotheses: the missing corner's edges are re-estimated from
// the grid and its cell is anchored on the symbol's outer corner.
TEST(AlignmentTraceTest, TracesWithOneCornerMissing) {
    for (int version : {4, 11}) {
        for (int corner = 0; corner < 4; ++corner) {
            // The same number picks the corner to paint over here and the region left out of the
            // comparison below.
            Traced t = Prepare(version, 4, 0, corner);
            ASSERT_TRUE(t.found) << version << "/" << corner;
            const hx::BinaryImage img{t.frame.pixels.data(), t.frame.width, t.frame.height, t.frame.width};
            const hx::HxVersionInfo& info = hx::TheVersionLib().Get(version, 0);
            std::vector<hx::HxCell> cells;
            ASSERT_TRUE(hx::BuildTracedCells(img, t.candidate, info, cells)) << version << "/" << corner;
            std::vector<Point> points;
            std::vector<uint8_t> modules;
            ASSERT_TRUE(hx::SampleHxSymbol(img, t.candidate, info, points, modules, hx::GridSource::kTraced));
            // Compare away from the covered corner (16 modules from it).
            int wrong = 0;
            const int n = info.size;
            for (int y = 0; y < n; ++y)
                for (int x = 0; x < n; ++x) {
                    // For version 11, n is 43, so corner 2 leaves out the modules with both x and
                    // y from 27 up. Both conditions must hold: the rest of those rows and columns
                    // is still compared.
                    const bool nearX = (corner == 0 || corner == 3) ? x < 16 : x >= n - 16;
                    const bool nearY = corner < 2 ? y < 16 : y >= n - 16;
                    if (nearX && nearY) continue;
                    wrong += modules[static_cast<size_t>(y * n + x)] != t.matrix.modules[static_cast<size_t>(y * n + x)];
                }
            EXPECT_EQ(wrong, 0) << "version " << version << " corner " << corner;
        }
    }
}

TEST(AlignmentTraceTest, CellBandsOfVersion11) {
    Traced t = Prepare(11, 4, 0);
    ASSERT_TRUE(t.found);
    const hx::BinaryImage img{t.frame.pixels.data(), t.frame.width, t.frame.height, t.frame.width};
    std::vector<hx::HxCell> cells;
    ASSERT_TRUE(hx::BuildTracedCells(img, t.candidate, hx::TheVersionLib().Get(11, 0), cells));
    ASSERT_EQ(cells.size(), 9u);
    // Each list adds up to 43, the module count of version 11. The longer band is the last row
    // band but the first column band, so swapping rows and columns would show.
    const int rowBands[3] = {14, 14, 15}, colBands[3] = {15, 14, 14};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // Cells are stored row by row, so cell 0 is the top left and cell 8 the bottom right.
            const hx::HxCell& cell = cells[static_cast<size_t>(i * 3 + j)];
            EXPECT_EQ(cell.row1 - cell.row0, rowBands[i]);
            EXPECT_EQ(cell.col1 - cell.col0, colBands[j]);
        }
    // The corner cells are anchored on the finder cores.
    EXPECT_EQ(cells[0].image[0].x, t.candidate.tl.x);
    EXPECT_EQ(cells[8].image[2].y, t.candidate.br.y);
}

TEST(AlignmentTraceTest, VersionsWithoutAlignmentAreNotTraced) {
    Traced t = Prepare(3, 4, 0);
    ASSERT_TRUE(t.found);
    const hx::BinaryImage img{t.frame.pixels.data(), t.frame.width, t.frame.height, t.frame.width};
    std::vector<hx::HxCell> cells;
    EXPECT_FALSE(hx::BuildTracedCells(img, t.candidate, hx::TheVersionLib().Get(3, 0), cells));
    // Without alignment patterns a single cell built from the candidate's corners spans all 27
    // modules.
    hx::HxCell whole;
    ASSERT_TRUE(hx::BuildSymbolCell(t.candidate, 27, &whole));
    // The start value (-1, -1) lets an entry that was never mapped stand out from a real position.
    std::vector<Point> points(27 * 27, Point{-1, -1});
    hx::MapCell(whole, 27, points);
    // The TL core centre (5.5, 5.5) maps onto the candidate's TL point.
    const Point c = points[5 * 27 + 5];
    // Three pixels is less than one module at 4 pixels each, so a grid shifted by a whole module
    // fails.
    EXPECT_LE(std::abs(c.x - t.candidate.tl.x), 3);
    EXPECT_LE(std::abs(c.y - t.candidate.tl.y), 3);
}

}  // namespace
