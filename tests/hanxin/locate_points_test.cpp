// Finder-core location and corner hypotheses on binarized frames.
#include "decoders/hanxin/locate_points.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "decoders/hanxin/cell_binarize.h"
#include "decoders/hanxin/corner_hypotheses.h"
#include "tests/hanxin/camera_frames.h"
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

// The grouping lets rejected fills wait (a window with at most two marks)
// and runs them only before a fill whose window they may touch: the points
// are those of the plain form, which runs every fill in the order of the
// marks on a byte copy of the image, on noise, blotchy textures and symbols
// among clutter, with and without the limit on points; so are those of the
// fills on bit planes.
TEST(LocatePointsTest, WaitingFillsGiveThePointsOfThePlainForm) {
    std::vector<vt::GreyImage> frames;
    for (const double sigma : {45.0, 20.0, 6.0}) {
        vt::GreyImage g(320, 240, 128);
        vt::AddNoise(g, sigma, static_cast<uint32_t>(sigma * 7));
        frames.push_back(g);
    }
    for (const double blur : {1.5, 3.0}) {
        vt::GreyImage g(320, 240, 128);
        vt::AddNoise(g, 60, static_cast<uint32_t>(blur * 100));
        vt::GaussianBlur(g, blur);
        for (auto& v : g.pixels) v = static_cast<uint8_t>(std::clamp((v - 128) * 5 + 128, 0, 255));
        frames.push_back(g);
    }
    // Frames where a fill that waits and then runs late gives a later blob
    // its pixels: without it, blobs would differ.
    for (const hxt::FrameClass c : {hxt::FrameClass::kFalloff, hxt::FrameClass::kBlur}) {
        hxt::ClassFrame f;
        ASSERT_TRUE(hxt::MakeClassFrame(c, 0, &f));
        frames.push_back(f.image);
    }
    // Cores of 90 px: fill windows beyond the bit masks' 255 pixels (the
    // plane fill takes a byte copy of the window there), next to clutter.
    {
        vt::Placement p;
        p.modulePx = 30;
        vt::GreyImage g = vt::RenderToFrame(hxt::HanXinMatrix("big", 1, 1), p, 1000, 900);
        vt::AddNoise(g, 30, 4);
        frames.push_back(g);
    }
    int waited = 0, late = 0, points = 0;
    for (size_t f = 0; f < frames.size(); ++f) {
        vt::GreyImage bin = frames[f];
        hx::BinarizeByCells(bin.pixels.data(), bin.width, bin.height, bin.width, bin.width / 16, bin.height / 16, 0, 255);
        for (const int limit : {hx::kMaxFinderPoints, INT32_MAX}) {
            // 0: fills wait where they can, on bit planes; 1: every fill runs,
            // on bit planes; 2: fills wait, on the bytes; 3: every fill runs,
            // on the bytes (the plain form the others are held to).
            std::vector<Point> got[4];
            int status[4] = {0, 0, 0, 0};
            for (int form = 0; form < 4; ++form) {
                DynArray a;
                ASSERT_TRUE(DynArrayInit(&a, sizeof(Point)));
                hx::CLocatePoints lp(bin.pixels.data(), bin.width, bin.height, bin.width);
                if (form % 2 == 1) lp.RunEveryFill();
                if (form >= 2) lp.RunPlainFill();
                status[form] = lp.CollectPoints(&a, limit);
                for (int i = 0; i < a.count; ++i) got[form].push_back(*static_cast<Point*>(DynArrayAt(&a, i)));
                DynArrayFree(&a);
                if (form == 0) {
                    waited += lp.waitedFills();
                    late += lp.lateFills();
                }
            }
            points += static_cast<int>(got[3].size());
            for (int form = 0; form < 3; ++form) {
                const std::string label = "frame " + std::to_string(f) + " limit " + std::to_string(limit) + " form " +
                                          std::to_string(form);
                EXPECT_EQ(status[form], status[3]) << label;
                ASSERT_EQ(got[form].size(), got[3].size()) << label;
                for (size_t i = 0; i < got[3].size(); ++i)
                    EXPECT_TRUE(got[form][i].x == got[3][i].x && got[form][i].y == got[3][i].y) << label << " point " << i;
            }
        }
    }
    // Both ways of a waiting fill happened: never run, and run late; and
    // blobs were taken.
    EXPECT_GT(late, 0);
    EXPECT_GT(waited, late);
    EXPECT_GT(points, 20);
}

namespace {

// The bit scans of a binarized image against the plain scans of its bytes:
// the same marks, in the same order; *count is their number.
void ExpectBitScansMatchPlain(const vt::GreyImage& bin, const std::string& label, size_t* count) {
    hx::CLocatePoints bits(bin.pixels.data(), bin.width, bin.height, bin.width);
    hx::CLocatePoints plain(bin.pixels.data(), bin.width, bin.height, bin.width);
    plain.RunPlainScan();
    const auto a = bits.ScanMarks(), b = plain.ScanMarks();
    *count = a.size();
    ASSERT_EQ(a.size(), b.size()) << label;
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_TRUE(a[i].x == b[i].x && a[i].y == b[i].y && a[i].size == b[i].size) << label << " mark " << i;
}

// A symbol matrix drawn dark on light at modulePx per module, its corner at
// (margin, margin) of img.
void DrawMatrix(const vt::SymbolMatrix& m, int modulePx, int margin, vt::GreyImage* img) {
    const int side = m.width * modulePx;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            if (m.at(x / modulePx, y / modulePx) != 0)
                img->pixels[static_cast<size_t>(y + margin) * img->width + x + margin] = 0;
}

}  // namespace

// The scans on the image packed as bits mark the same pixels, with the same
// widths and in the same order, as the plain scans that walk every run of
// the bytes: on noise, blotchy textures, stripes, every class of symbol
// frame, and odd sizes (lines of 63 to 129 pixels, dark borders) where the
// words of a line end.
TEST(LocatePointsTest, BitScansMarkWhatThePlainScansMark) {
    std::vector<vt::GreyImage> frames;
    for (const double sigma : {45.0, 20.0, 6.0}) {
        vt::GreyImage g(320, 240, 128);
        vt::AddNoise(g, sigma, static_cast<uint32_t>(sigma * 11));
        frames.push_back(g);
    }
    for (const double blur : {1.5, 3.0, 4.0}) {
        vt::GreyImage g(256, 200, 128);
        vt::AddNoise(g, 60, static_cast<uint32_t>(blur * 100));
        vt::GaussianBlur(g, blur);
        for (auto& v : g.pixels) v = static_cast<uint8_t>(std::clamp((v - 128) * 5 + 128, 0, 255));
        frames.push_back(g);
    }
    for (int kind = 0; kind < 5; ++kind) frames.push_back(hxt::MakeEmptyFrame(kind, 3));
    for (int c = 0; c < static_cast<int>(hxt::FrameClass::kCount); ++c) {
        hxt::ClassFrame f;
        if (hxt::MakeClassFrame(static_cast<hxt::FrameClass>(c), c, &f)) frames.push_back(f.image);
    }
    // A symbol cut to sizes around the word boundaries, its cores on the
    // image's edges.
    {
        hxt::ClassFrame f;
        ASSERT_TRUE(hxt::MakeClassFrame(hxt::FrameClass::kRotation38, 1, &f));
        for (const int side : {63, 64, 65, 127, 128, 129}) {
            vt::GreyImage g(side, side + 5, 0);
            for (int y = 0; y < g.height && y < f.image.height; ++y)
                for (int x = 0; x < g.width && x < f.image.width; ++x)
                    g.pixels[static_cast<size_t>(y) * g.width + x] =
                        f.image.pixels[static_cast<size_t>(y + f.image.height / 3) * f.image.width + x + f.image.width / 3];
            frames.push_back(g);
        }
    }
    int marks = 0;
    for (size_t f = 0; f < frames.size(); ++f) {
        vt::GreyImage bin = frames[f];
        hx::BinarizeByCells(bin.pixels.data(), bin.width, bin.height, bin.width, std::max(bin.width / 16, 1),
                            std::max(bin.height / 16, 1), 0, 255);
        // A dark frame border touches both ends of every line.
        for (int pass = 0; pass < 2; ++pass) {
            if (pass == 1) {
                for (int x = 0; x < bin.width; ++x) bin.pixels[x] = bin.pixels[static_cast<size_t>(bin.height - 1) * bin.width + x] = 0;
                for (int y = 0; y < bin.height; ++y)
                    bin.pixels[static_cast<size_t>(y) * bin.width] = bin.pixels[static_cast<size_t>(y) * bin.width + bin.width - 1] = 0;
            }
            size_t n = 0;
            ExpectBitScansMatchPlain(bin, "frame " + std::to_string(f) + " pass " + std::to_string(pass), &n);
            if (HasFatalFailure()) return;
            marks += static_cast<int>(n);
        }
    }
    // The frames make marks to compare.
    EXPECT_GT(marks, 100);
}

// The walks from a wide run to the edges around it go word by word: a
// symbol drawn at every kind of offset within a word, with light stretches
// of more than two words beside it and, at the larger module, cores and
// rings that span a word or more, gives the plain scans' marks.
TEST(LocatePointsTest, BitScansMatchThePlainScansAcrossWordBoundaries) {
    const vt::SymbolMatrix m = hxt::HanXinMatrix("words", 1, 1);
    int marks = 0;
    for (const int modulePx : {3, 23}) {
        for (const int offset : {0, 1, 31, 62, 63}) {
            const int side = m.width * modulePx;
            vt::GreyImage img(side + 2 * 140 + 64, side + 2 * 140 + 64, 255);
            DrawMatrix(m, modulePx, 140 + offset, &img);
            const std::string label = "module " + std::to_string(modulePx) + " offset " + std::to_string(offset);
            size_t n = 0;
            ExpectBitScansMatchPlain(img, label, &n);
            if (HasFatalFailure()) return;
            // Each of the four cores is marked.
            EXPECT_GE(n, 4u) << label;
            marks += static_cast<int>(n);
        }
    }
    EXPECT_GT(marks, 40);
}

// Finder runs inside a line's first word and its last: the walks back from a
// wide run reach word 0, those forward the word that holds the line's end.
// The symbol fills the image but for a margin of a few pixels, so the cores
// of the finders at the near edges lie within the first 64 pixels of their
// rows and columns, and those at the far edges within the last word.
TEST(LocatePointsTest, BitScansMatchThePlainScansInTheFirstAndLastWords) {
    const vt::SymbolMatrix m = hxt::HanXinMatrix("edge words", 1, 1);
    int marks = 0;
    for (const int modulePx : {3, 5}) {
        for (const int margin : {1, 4, 9}) {
            const int total = m.width * modulePx + 2 * margin;
            vt::GreyImage img(total, total, 255);
            DrawMatrix(m, modulePx, margin, &img);
            const std::string label = "module " + std::to_string(modulePx) + " margin " + std::to_string(margin);
            size_t n = 0;
            ExpectBitScansMatchPlain(img, label, &n);
            if (HasFatalFailure()) return;
            // The cores near the image's origin are marked.
            EXPECT_GE(n, 4u) << label;
            marks += static_cast<int>(n);
        }
    }
    EXPECT_GT(marks, 24);
}
