// The traced module grid of symbols with alignment pattern.
#include "decoders/hanxin/alignment_trace.h"

#include <gtest/gtest.h>

#include "decoders/hanxin/cell_binarize.h"
#include "decoders/hanxin/locate_points.h"
#include "decoders/hanxin/module_sampling.h"
#include "decoders/hanxin/structure_info.h"
#include "tests/hanxin/hanxin_test_util.h"

namespace {

struct Traced {
    vt::SymbolMatrix matrix;
    vt::GreyImage frame;
    hx::HxCandidate candidate;
    bool found = false;
};

// Renders the symbol and finds its four-corner hypothesis.
Traced Prepare(int version, double modulePx, double angle) {
    Traced t;
    t.matrix = hxt::HanXinMatrix("trace", version, 1);
    vt::Placement p;
    p.modulePx = modulePx;
    p.angleDeg = angle;
    t.frame = vt::RenderToFrame(t.matrix, p);
    vt::GreyImage& f = t.frame;
    hx::BinarizeByCells(f.pixels.data(), f.width, f.height, f.width, f.width / 16, f.height / 16, 0, 255);
    DynArray a;
    DynArrayInit(&a, sizeof(Point));
    hx::CLocatePoints lp(f.pixels.data(), f.width, f.height, f.width);
    lp.CollectPoints(&a);
    std::vector<Point> pts;
    for (int i = 0; i < a.count; ++i) pts.push_back(*static_cast<Point*>(DynArrayAt(&a, i)));
    DynArrayFree(&a);
    std::vector<hx::HxCandidate> hyps;
    hx::BuildHypotheses({f.pixels.data(), f.width, f.height, f.width}, pts, hyps);
    for (const hx::HxCandidate& h : hyps)
        if (h.tl.x >= 0 && h.tr.x >= 0 && h.br.x >= 0 && h.bl.x >= 0) {
            t.candidate = h;
            t.found = true;
            break;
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
    ASSERT_EQ(cells.size(), static_cast<size_t>((info.alignM + 1) * (info.alignM + 1)));
    std::vector<Point> points;
    std::vector<uint8_t> modules;
    ASSERT_TRUE(hx::SampleHxSymbol(img, t.candidate, info, points, modules, hx::GridSource::kTraced));
    int wrong = 0;
    for (size_t i = 0; i < modules.size(); ++i) wrong += modules[i] != t.matrix.modules[i];
    EXPECT_EQ(wrong, 0) << "version " << c.version << " angle " << c.angle;
}

INSTANTIATE_TEST_SUITE_P(Versions, AlignmentTraceTest,
                         testing::Values(TraceCase{4, 4, 90}, TraceCase{5, 4, 0}, TraceCase{7, 4, 180},
                                         TraceCase{10, 4, 270}, TraceCase{11, 4, 0}));

TEST(AlignmentTraceTest, CellBandsOfVersion11) {
    Traced t = Prepare(11, 4, 0);
    ASSERT_TRUE(t.found);
    const hx::BinaryImage img{t.frame.pixels.data(), t.frame.width, t.frame.height, t.frame.width};
    std::vector<hx::HxCell> cells;
    ASSERT_TRUE(hx::BuildTracedCells(img, t.candidate, hx::TheVersionLib().Get(11, 0), cells));
    ASSERT_EQ(cells.size(), 9u);
    const int rowBands[3] = {14, 14, 15}, colBands[3] = {15, 14, 14};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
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
    hx::HxCell whole;
    ASSERT_TRUE(hx::BuildSymbolCell(t.candidate, 27, &whole));
    std::vector<Point> points(27 * 27, Point{-1, -1});
    hx::MapCell(whole, 27, points);
    // The TL core centre (5.5, 5.5) maps onto the candidate's TL point.
    const Point c = points[5 * 27 + 5];
    EXPECT_LE(std::abs(c.x - t.candidate.tl.x), 3);
    EXPECT_LE(std::abs(c.y - t.candidate.tl.y), 3);
}

}  // namespace
