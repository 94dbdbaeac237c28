// The shortcuts that keep frames without a symbol cheap: the locate stage's
// edge map computed only where an edge can be (the same segments as the
// whole formula), and the second look's bar evidence (rows across a symbol
// cross bars; rows across QR modules, noise or a flat frame do not).
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "decoders/framework/edge_segments.h"
#include "decoders/linear/locate.h"
#include "decoders/linear/second_look_bars.h"
#include "tests/linear/linear_test_util.h"

namespace {

// The vertical-edge map by its definition, pixel by pixel, then the segment
// stage on it.
std::vector<Segment> ReferenceSegments(const std::vector<uint8_t>& image, int width, int height,
                                       int stride) {
    std::vector<uint8_t> map(static_cast<size_t>(width) * height, 0);
    const auto I = [&](int x, int y) { return int{image[static_cast<size_t>(y) * stride + x]}; };
    std::vector<int> e(static_cast<size_t>(width) * height, 0), gx(e.size(), 0), gy(e.size(), 0);
    for (int y = 1; y + 1 < height; ++y)
        for (int x = 1; x + 1 < width; ++x) {
            const size_t i = static_cast<size_t>(y) * width + x;
            gx[i] = 2 * (I(x - 1, y) - I(x + 1, y)) + I(x - 1, y - 1) + I(x - 1, y + 1) -
                    I(x + 1, y - 1) - I(x + 1, y + 1);
            gy[i] = 2 * (I(x, y - 1) - I(x, y + 1)) + I(x - 1, y - 1) + I(x + 1, y - 1) -
                    I(x - 1, y + 1) - I(x + 1, y + 1);
            e[i] = gx[i] * gx[i] + gy[i] * gy[i];
        }
    for (int y = 1; y + 1 < height; ++y)
        for (int x = 1; x + 1 < width; ++x) {
            const size_t i = static_cast<size_t>(y) * width + x;
            map[i] = e[i] > 64 * 81 && gx[i] * gx[i] >= gy[i] * gy[i] && e[i] >= e[i - 1] &&
                     e[i] > e[i + 1];
        }
    DynArray list;
    DynArrayInit(&list, sizeof(Segment));
    const int minExtent = (height / 10 + width / 10) >> 1;
    ExtractEdgeSegmentsOfImage(map.data(), width, height, width, image.data(), stride, minExtent,
                               20, 20, 10, &list);
    const auto* s = static_cast<const Segment*>(list.data);
    std::vector<Segment> out(s, s + list.count);
    DynArrayFree(&list);
    return out;
}

std::vector<Segment> LocateSegments(const std::vector<uint8_t>& image, int width, int height,
                                    int stride, int32_t* status) {
    DynArray list;
    DynArrayInit(&list, sizeof(Segment));
    const int minExtent = (height / 10 + width / 10) >> 1;
    *status = vellum::linear::FindVerticalEdgeSegments(image.data(), width, height, stride, 9,
                                                       minExtent, 20, 20, 10, &list);
    const auto* s = static_cast<const Segment*>(list.data);
    std::vector<Segment> out(s, s + list.count);
    DynArrayFree(&list);
    return out;
}

// Frames where the shortcuts decide differently from row to row: clear rows,
// rows with a few candidates, rows full of them, lone edge pixels.
TEST(LinearCheapPaths, EdgeMapShortcutsKeepTheSegments) {
    std::vector<vt::GreyImage> frames;
    vt::Placement pl;
    pl.modulePx = 2.5;
    pl.angleDeg = 12;
    pl.barHeightPx = 90;
    frames.push_back(lt::Render(BARCODE_CODE128, "SHORTCUT-1", pl));
    vt::AddNoise(frames.back(), 6, 3);
    frames.push_back(frames.back());
    vt::AddNoise(frames.back(), 25, 4);  // dense edges everywhere
    vt::GreyImage sparse(320, 240, 128);  // a few isolated steps and short bars
    std::mt19937 rng(11);
    for (int k = 0; k < 300; ++k) sparse.at(2 + rng() % 316, 2 + rng() % 236) = (rng() & 1) ? 0 : 255;
    for (int y = 40; y < 200; ++y)
        for (int x = 100; x < 104; ++x) sparse.at(x, y) = 20;
    frames.push_back(sparse);
    // Bars at 45 degrees of contrasts around the threshold, where the bound
    // on the differences decides which pixels get their gradient (at 13
    // grey levels |gx| = |gy| = 52 just passes).
    for (int contrast : {12, 13, 14, 15, 16, 17, 18, 25}) {
        vt::GreyImage slanted(200, 160, 0);
        for (int y = 0; y < 160; ++y)
            for (int x = 0; x < 200; ++x)
                slanted.at(x, y) = static_cast<uint8_t>(100 + contrast * (((x + y) / 9) % 2));
        frames.push_back(slanted);
    }
    frames.push_back(vt::GreyImage(3, 3, 90));
    frames.push_back(vt::GreyImage(200, 1, 90));
    // Bars in a frame narrower than one word of the edge map's bit rows.
    vt::GreyImage narrow(45, 300, 200);
    for (int y = 20; y < 280; ++y)
        for (int x = 4; x < 41; ++x) narrow.at(x, y) = static_cast<uint8_t>(((x + y / 40) / 3) % 2 ? 30 : 200);
    vt::AddNoise(narrow, 8, 6);
    frames.push_back(narrow);
    for (const vt::GreyImage& f : frames) {
        // Also with a stride wider than the frame.
        for (int pad : {0, 5}) {
            const int stride = f.width + pad;
            std::vector<uint8_t> image(static_cast<size_t>(stride) * f.height, 77);
            for (int y = 0; y < f.height; ++y)
                for (int x = 0; x < f.width; ++x) image[static_cast<size_t>(y) * stride + x] = f.at(x, y);
            int32_t status = 0;
            const std::vector<Segment> got = LocateSegments(image, f.width, f.height, stride, &status);
            const std::vector<Segment> want = ReferenceSegments(image, f.width, f.height, stride);
            ASSERT_EQ(got.size(), want.size()) << f.width << "x" << f.height << " pad " << pad;
            for (size_t i = 0; i < got.size(); ++i) {
                EXPECT_EQ(got[i].x0, want[i].x0);
                EXPECT_EQ(got[i].y0, want[i].y0);
                EXPECT_EQ(got[i].x1, want[i].x1);
                EXPECT_EQ(got[i].y1, want[i].y1);
            }
            EXPECT_EQ(status, want.empty() ? -578 : 0);
        }
    }
}

int BarredRows(const vt::GreyImage& f, int from, int to, bool columns) {
    vellum::linear::BarScratch scratch;
    EXPECT_TRUE(scratch.Allocate(columns ? f.height : f.width));
    int barred = 0;
    for (int at = from; at < to; ++at)
        barred += vellum::linear::LineCrossesBars(f.pixels.data(), f.width, f.height, f.width,
                                                  columns, at, &scratch);
    scratch.Release();
    return barred;
}

// Rows across a symbol (blurred, noisy, slanted, narrow modules) cross bars;
// columns across one turned upright too.
TEST(LinearCheapPaths, LinesAcrossBarsShowThem) {
    const struct {
        int zint;
        const char* data;
        double modulePx, angle;
    } cases[] = {
        {BARCODE_EANX, "590123412345", 1.5, 0},   {BARCODE_CODE128, "EVIDENCE", 2.0, 20},
        {BARCODE_CODE39, "BARS", 3.0, 180},       {BARCODE_C25INTER, "1234", 2.5, -25},
        {BARCODE_CODABAR, "A1234B", 2.0, 8},
    };
    for (const auto& c : cases) {
        vt::Placement pl;
        pl.modulePx = c.modulePx;
        pl.angleDeg = c.angle;
        pl.barHeightPx = 60;
        vt::GreyImage f = lt::Render(c.zint, c.data, pl);
        vt::GaussianBlur(f, 0.6);
        vt::AddNoise(f, 4, 9);
        // The middle rows of the symbol.
        EXPECT_GE(BarredRows(f, 230, 250, false), 18) << c.data;
        pl.angleDeg = c.angle + 90;
        vt::GreyImage t = lt::Render(c.zint, c.data, pl);
        vt::GaussianBlur(t, 0.6);
        EXPECT_GE(BarredRows(t, 310, 330, true), 18) << c.data << " turned";
    }
}

// Lines across QR modules: hardly any (of every row and column of the
// frame, at most one in a hundred); across noise, checkerboards and a flat
// frame: none.
TEST(LinearCheapPaths, NoBarsWithoutBars) {
    for (double module : {2.0, 4.0, 6.0}) {
        vt::Placement pl;
        pl.modulePx = module;
        pl.angleDeg = 10;
        vt::GreyImage f = lt::Render(BARCODE_QRCODE, "https://example.com/no-bars-here/0123456789", pl);
        vt::AddNoise(f, 5, 2);
        EXPECT_LE(BarredRows(f, 0, f.height, false), f.height / 100) << module;
        EXPECT_LE(BarredRows(f, 0, f.width, true), f.width / 100) << module;
    }
    vt::GreyImage noise(640, 480, 128);
    vt::AddNoise(noise, 40, 5);
    // Checkerboards whose rows eight pixels on repeat the edges shifted by a
    // cell. (Cells taller than eight pixels are bars to this test, and finer
    // ones, of a period that fits the eight pixels a whole number of times,
    // look like bars at 45 degrees: their lines are read.)
    std::vector<vt::GreyImage> frames = {noise, vt::GreyImage(640, 480, 200)};
    for (int cell : {5, 8}) {
        vt::GreyImage board(640, 480, 0);
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) board.at(x, y) = ((x / cell + y / cell) % 2) ? 220 : 40;
        vt::AddNoise(board, 3, 8);
        frames.push_back(board);
    }
    for (const vt::GreyImage& f : frames) {
        EXPECT_EQ(BarredRows(f, 0, f.height, false), 0);
        EXPECT_EQ(BarredRows(f, 0, f.width, true), 0);
    }
}

}  // namespace
