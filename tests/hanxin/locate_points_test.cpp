// Finder-core location and corner hypotheses on binarized frames.
#include "decoders/hanxin/locate_points.h"

#include <gtest/gtest.h>

#include <cmath>

#include "decoders/hanxin/cell_binarize.h"
#include "decoders/hanxin/corner_hypotheses.h"
#include "tests/hanxin/hanxin_test_util.h"

namespace {

std::vector<Point> Locate(vt::GreyImage& img, int* status = nullptr) {
    hx::BinarizeByCells(img.pixels.data(), img.width, img.height, img.width, img.width / 16, img.height / 16, 0, 255);
    DynArray a;
    EXPECT_TRUE(DynArrayInit(&a, sizeof(Point)));
    hx::CLocatePoints lp(img.pixels.data(), img.width, img.height, img.width);
    const int s = lp.CollectPoints(&a);
    if (status != nullptr) *status = s;
    std::vector<Point> pts;
    for (int i = 0; i < a.count; ++i) pts.push_back(*static_cast<Point*>(DynArrayAt(&a, i)));
    DynArrayFree(&a);
    return pts;
}

TEST(ClassifyRunsTest, Table) {
    struct Case {
        int w[5];
        int type;
    };
    const Case cases[] = {
        {{1, 1, 1, 1, 3}, 1}, {{3, 1, 1, 1, 1}, 2}, {{4, 4, 4, 4, 12}, 1}, {{13, 4, 5, 4, 4}, 2},
        {{1, 1, 1, 1, 1}, 0}, {{3, 3, 1, 1, 1}, 0}, {{1, 1, 3, 1, 1}, 0}, {{6, 1, 1, 1, 1}, 0},
        {{5, 2, 2, 2, 2}, 2},  // 14*5 = 70 in [65, 91], 14*2 = 28 in [13, 39]
    };
    for (const Case& c : cases) EXPECT_EQ(hx::ClassifyRuns(c.w), c.type) << c.w[0] << c.w[1] << c.w[2] << c.w[3] << c.w[4];
}

// The diagonal core test gives up on a ring run outside 7 w >= w0 and
// 5 w <= 3 w0 before measuring the rest: no 3:1:1:1:1 pattern has one.
TEST(ClassifyRunsTest, CoreFirstPatternsKeepTheirRingsWithinTheCoreBounds) {
    int patterns = 0;
    for (int core = 1; core <= 24; ++core)
        for (int a = 1; a <= 16; ++a)
            for (int b = 1; b <= 16; ++b)
                for (int c = 1; c <= 16; ++c)
                    for (int d = 1; d <= 16; ++d) {
                        const int w[5] = {core, a, b, c, d};
                        if (hx::ClassifyRuns(w) != 2) continue;
                        ++patterns;
                        for (int i = 1; i < 5; ++i) {
                            ASSERT_GE(7 * w[i], core) << core << " " << a << " " << b << " " << c << " " << d;
                            ASSERT_LE(5 * w[i], 3 * core) << core << " " << a << " " << b << " " << c << " " << d;
                        }
                    }
    EXPECT_GT(patterns, 1000);
}

TEST(LocatePointsTest, EmptyImageGivesMinusOne) {
    vt::GreyImage img(200, 150, 255);
    int status = 0;
    EXPECT_TRUE(Locate(img, &status).empty());
    EXPECT_EQ(status, -1);
}

TEST(LocatePointsTest, SolidSquareIsNotAFinderCore) {
    vt::GreyImage img(200, 150, 230);
    for (int y = 60; y < 80; ++y)
        for (int x = 90; x < 110; ++x) img.at(x, y) = 20;
    EXPECT_TRUE(Locate(img).empty());
}

TEST(LocatePointsTest, FindsTheFourCoresOfASymbol) {
    const vt::SymbolMatrix m = hxt::HanXinMatrix("cores", 2, 1);
    vt::Placement p;
    p.modulePx = 4;
    vt::GreyImage img = vt::RenderToFrame(m, p);
    const std::vector<Point> pts = Locate(img);
    ASSERT_EQ(pts.size(), 4u);
    // Core centres in module coordinates (row, column); the symbol is centred.
    const double n = m.width, half = n / 2;
    const double expected[4][2] = {{5.5, 5.5}, {5.5, n - 5.5}, {n - 5.5, n - 5.5}, {n - 1.5, 1.5}};
    for (const auto& e : expected) {
        const double ex = 320 + (e[1] - half) * 4, ey = 240 + (e[0] - half) * 4;
        bool found = false;
        for (const Point& q : pts) found = found || (std::abs(q.x - ex) <= 2 && std::abs(q.y - ey) <= 2);
        EXPECT_TRUE(found) << "no point near (" << ex << ", " << ey << ")";
    }
}

TEST(LocatePointsTest, TwoSymbolsGiveEightPoints) {
    const vt::SymbolMatrix m = hxt::HanXinMatrix("two", 1, 1);
    vt::Placement p;
    p.modulePx = 4;
    p.centerX = 160;
    vt::GreyImage img = vt::RenderToFrame(m, p);
    p.centerX = 480;
    const vt::GreyImage right = vt::RenderToFrame(m, p);
    for (int y = 0; y < img.height; ++y)
        for (int x = 320; x < img.width; ++x) img.at(x, y) = right.at(x, y);
    EXPECT_EQ(Locate(img).size(), 8u);
}

// The points of an image already binarized.
std::vector<Point> LocateBinary(const vt::GreyImage& img) {
    DynArray a;
    EXPECT_TRUE(DynArrayInit(&a, sizeof(Point)));
    hx::CLocatePoints lp(img.pixels.data(), img.width, img.height, img.width);
    lp.CollectPoints(&a);
    std::vector<Point> pts;
    for (int i = 0; i < a.count; ++i) pts.push_back(*static_cast<Point*>(DynArrayAt(&a, i)));
    DynArrayFree(&a);
    return pts;
}

TEST(LocatePointsTest, CoresBehindLongStretchesOfNarrowRunsAreFound) {
    // Rows and columns through the cores start with hundreds of pixels of
    // 1-px runs (a checkerboard up to the quiet zone, or into it): the scan
    // passes them and must still test the triples of the finder rings.
    const vt::SymbolMatrix m = hxt::HanXinMatrix("narrow", 2, 1);
    vt::Placement p;
    p.modulePx = 4;
    vt::GreyImage plain = vt::RenderToFrame(m, p);
    ASSERT_EQ(Locate(plain).size(), 4u);  // binarizes plain in place
    const std::vector<Point> expected = LocateBinary(plain);
    ASSERT_EQ(expected.size(), 4u);
    const int half = m.width * 4 / 2;
    for (const int margin : {12, 3, 1}) {
        vt::GreyImage img = plain;
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x)
                if (std::abs(x - 320) > half + margin || std::abs(y - 240) > half + margin)
                    img.at(x, y) = (x + y) % 2 == 0 ? 0 : 255;
        const std::vector<Point> pts = LocateBinary(img);
        ASSERT_EQ(pts.size(), expected.size()) << "margin " << margin;
        for (const Point& e : expected) {
            bool found = false;
            for (const Point& q : pts) found = found || (q.x == e.x && q.y == e.y);
            EXPECT_TRUE(found) << "margin " << margin << ": no point at (" << e.x << ", " << e.y << ")";
        }
    }
}

TEST(LocatePointsTest, TinyCoresAreNeverMarked) {
    // Module size 1.3 px: cores of 4 px.
    const vt::SymbolMatrix m = hxt::HanXinMatrix("tiny", 1, 1);
    vt::Placement p;
    p.modulePx = 1.3;
    p.supersample = 1;
    vt::GreyImage img = vt::RenderToFrame(m, p, 200, 150);
    EXPECT_TRUE(Locate(img).empty());
    // The same symbol with 2-pixel modules (6-pixel cores) is found.
    p.modulePx = 2;
    img = vt::RenderToFrame(m, p, 200, 150);
    EXPECT_EQ(Locate(img).size(), 4u);
}

TEST(HypothesesTest, UprightSymbolInRowOrder) {
    const vt::SymbolMatrix m = hxt::HanXinMatrix("order", 2, 1);
    vt::Placement p;
    p.modulePx = 4;
    vt::GreyImage img = vt::RenderToFrame(m, p);
    std::vector<Point> pts = Locate(img);
    ASSERT_EQ(pts.size(), 4u);
    std::sort(pts.begin(), pts.end(), [](Point a, Point b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    // Row order: TL, TR, then BR (y = N - 5.5) before BL (y = N - 1.5).
    const Point tl = pts[0], tr = pts[1], br = pts[2], bl = pts[3];
    const std::vector<Point> rowOrder{tl, tr, bl, br};
    const hx::BinaryImage bin{img.pixels.data(), img.width, img.height, img.width};
    std::vector<hx::HxCandidate> hyps;
    ASSERT_GT(hx::BuildHypotheses(bin, rowOrder, hyps), 0);
    const hx::HxCandidate& h = hyps.front();
    auto same = [](Point a, Point b) { return a.x == b.x && a.y == b.y; };
    EXPECT_TRUE(same(h.tl, tl) && same(h.tr, tr) && same(h.br, br) && same(h.bl, bl));
    EXPECT_NEAR(h.moduleH, 4.0, 0.5);
    EXPECT_NEAR(h.moduleV, 4.0, 0.5);
    EXPECT_TRUE(h.topEdge.Measured() && h.rightEdge.Measured() && h.bottomEdge.Measured() && h.leftEdge.Measured());
    // The BL core is the odd one: its outward ray fails.
    EXPECT_EQ(hx::FinderRayFails(bin, bl, tl), 1);
    EXPECT_EQ(hx::FinderRayFails(bin, tl, tr), 0);
}

TEST(HypothesesTest, PointsCloserThan30PixelsGiveNothing) {
    vt::GreyImage img(100, 100, 255);
    const hx::BinaryImage bin{img.pixels.data(), 100, 100, 100};
    std::vector<hx::HxCandidate> hyps;
    EXPECT_EQ(hx::BuildHypotheses(bin, {{-5, -5}, {10, 20}}, hyps), 0);
    EXPECT_TRUE(hyps.empty());
}

}  // namespace
