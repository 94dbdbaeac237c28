// The frame preparation and the finder scan take shortcuts that must not
// change what they compute: the frame binarizer against the threshold map it
// replaces, the strip transpose of the column scan against a direct copy, and
// the region fill's sums against the shared flood fill's point list.
#include "decoders/framework/image_ops.h"
#include "decoders/qr/qr_binarize.h"
#include "decoders/qr/qr_finder.h"
#include "decoders/qr/qr_region_fill.h"
#include "tests/support/symbol_render.h"

#include <gtest/gtest.h>
#include <zint.h>

#include <random>
#include <utility>
#include <string>
#include <vector>

namespace {

using namespace vellum::qr;

struct Frame {
    int width, height, stride;
    std::vector<uint8_t> pixels;
};

// The frame binarization as the threshold map and the map binarizer give it.
int BinarizeThroughMap(const Frame& f, std::vector<uint8_t>* out) {
    std::vector<uint8_t> map(f.pixels.size());
    const int status = BuildEdgeThresholdMap(f.pixels.data(), f.width, f.height, f.stride, f.width / 16,
                                             f.height / 16, map.data());
    if (status != 0) return status;
    return BinarizeByThresholdMap(f.pixels.data(), map.data(), out->data(), f.width, f.height, f.stride, 0, 255);
}

enum class Kind { kNoise, kBlocks, kFlat, kGradient, kSparseEdges };

Frame MakeFrame(Kind kind, int width, int height, int stride, std::mt19937& rng) {
    Frame f{width, height, stride, std::vector<uint8_t>(static_cast<size_t>(stride) * height)};
    const int level = static_cast<int>(rng() % 256);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < stride; ++x) {
            int v = 0;
            switch (kind) {
                case Kind::kNoise: v = static_cast<int>(rng() % 256); break;
                case Kind::kBlocks: v = ((x / 3 + y / 4) % 2 ? 200 : 30) + static_cast<int>(rng() % 20); break;
                case Kind::kFlat: v = level; break;
                case Kind::kGradient: v = (x * 7 + y * 3) % 256; break;
                // Edges in a few tiles only: most windows have none and take
                // their side of the global level from their mean grey.
                case Kind::kSparseEdges: v = (x > width / 2 && x < width / 2 + 3) ? 250 : (x < width / 3 ? 20 : 140); break;
            }
            f.pixels[static_cast<size_t>(y) * stride + x] = static_cast<uint8_t>(v);
        }
    return f;
}

TEST(FrameBinarizer, GivesWhatTheThresholdMapGives) {
    std::mt19937 rng(11);
    std::vector<Frame> frames;
    // Small sizes make 1- and 2-pixel tiles (up to 31 columns), remainder
    // columns and rows, and a single tile row or column; strides add padding.
    const Kind kinds[] = {Kind::kNoise, Kind::kBlocks, Kind::kFlat, Kind::kGradient, Kind::kSparseEdges};
    for (int k = 0; k < 600; ++k) {
        const int w = 1 + static_cast<int>(rng() % 130), h = 1 + static_cast<int>(rng() % 130);
        frames.push_back(MakeFrame(kinds[k % 5], w, h, w + static_cast<int>(rng() % 5), rng));
    }
    frames.push_back(MakeFrame(Kind::kBlocks, 640, 480, 640, rng));
    frames.push_back(MakeFrame(Kind::kNoise, 657, 333, 660, rng));
    {
        vt::Placement p;
        p.modulePx = 3.0;
        p.angleDeg = 21;
        vt::GreyImage g = vt::RenderToFrame(vt::MustEncode(BARCODE_QRCODE, "FRAME BINARIZER"), p, 640, 480);
        vt::AddNoise(g, 8, 3);
        frames.push_back(Frame{g.width, g.height, g.width, g.pixels});
    }
    int compared = 0;
    for (bool wide : {true, false}) {
        BinarizeUseWideRows(wide);
        for (const Frame& f : frames) {
            std::vector<uint8_t> fast(f.pixels.size(), 7), plain(f.pixels.size(), 7);
            const int a = BinarizeFrame(f.pixels.data(), f.width, f.height, f.stride, fast.data());
            const int b = BinarizeThroughMap(f, &plain);
            ASSERT_EQ(a, b) << f.width << "x" << f.height;
            ASSERT_EQ(fast, plain) << f.width << "x" << f.height << " stride " << f.stride << " wide " << wide;
            if (a == 0) ++compared;
        }
    }
    BinarizeUseWideRows(true);
    EXPECT_GT(compared, 800);
}

// Every strip width, block rows and tail rows, with a padded stride: each
// byte lands at its column's run.
TEST(FinderColumnScan, StripTransposeCopiesEveryColumn) {
    std::mt19937 rng(4);
    for (int columns = 1; columns <= kStripColumns; ++columns)
        for (int rows = 1; rows <= 40; ++rows) {
            const int stride = columns + 3;
            std::vector<uint8_t> image(static_cast<size_t>(stride) * rows);
            for (uint8_t& v : image) v = static_cast<uint8_t>(rng());
            std::vector<uint8_t> out(static_cast<size_t>(kStripColumns) * rows, 0);
            TransposeStrip(image.data(), stride, rows, columns, out.data());
            for (int k = 0; k < columns; ++k)
                for (int y = 0; y < rows; ++y)
                    ASSERT_EQ(out[static_cast<size_t>(k) * rows + y], image[static_cast<size_t>(y) * stride + k])
                        << columns << " columns, " << rows << " rows, at " << k << "," << y;
        }
}

// Windows of 0 / 255 (and some 127) pixels, filled the three ways the QR
// searches fill them: the count, coordinate sums and box of FillRegionSums
// are those of FloodFillRegion's point list (repeats included), and the
// window ends the same; a fill told to stop at the border stops exactly when
// the full fill's box touches it.
TEST(RegionFill, SumsMatchTheSharedFloodFill) {
    struct Mode {
        uint8_t newValue, border;
    };
    const Mode modes[] = {{127, 255}, {255, 255}, {0, 0}};
    std::mt19937 rng(21);
    DynArray points, stack;
    ASSERT_TRUE(DynArrayInit(&points, sizeof(Point)));
    ASSERT_TRUE(DynArrayInit(&stack, sizeof(Point)));
    int stopped = 0, whole = 0;
    for (int t = 0; t < 900; ++t) {
        const int w = 1 + static_cast<int>(rng() % 40), h = 1 + static_cast<int>(rng() % 40);
        const unsigned density = 2 + rng() % 4;
        std::vector<uint8_t> win(static_cast<size_t>(w) * h);
        for (uint8_t& v : win) v = rng() % density == 0 ? 255 : (rng() % 17 == 0 ? 127 : 0);
        const Mode m = modes[t % 3];
        const int sx = static_cast<int>(rng() % static_cast<unsigned>(w)), sy = static_cast<int>(rng() % static_cast<unsigned>(h));
        std::vector<uint8_t> plain = win, fast = win, stopping = win;
        DynArrayClear(&points);
        Box box{};
        const int n = FloodFillRegion(plain.data(), w, h, w, sx, sy, m.newValue, m.border, &points, &box);
        ASSERT_GT(n, 0);
        int64_t px = 0, py = 0;
        for (int i = 0; i < points.count; ++i) {
            px += static_cast<const Point*>(points.data)[i].x;
            py += static_cast<const Point*>(points.data)[i].y;
        }
        RegionSums r;
        ASSERT_TRUE(FillRegionSums(fast.data(), w, h, sx, sy, m.newValue, m.border, false, &stack, &r));
        ASSERT_EQ(r.count, n) << "case " << t;
        EXPECT_EQ(r.sx, px) << "case " << t;
        EXPECT_EQ(r.sy, py) << "case " << t;
        EXPECT_EQ(r.box.minX, box.minX);
        EXPECT_EQ(r.box.minY, box.minY);
        EXPECT_EQ(r.box.maxX, box.maxX);
        EXPECT_EQ(r.box.maxY, box.maxY);
        EXPECT_FALSE(r.reachedBorder);
        ASSERT_EQ(fast, plain) << "case " << t;
        RegionSums b;
        ASSERT_TRUE(FillRegionSums(stopping.data(), w, h, sx, sy, m.newValue, m.border, true, &stack, &b));
        const bool touches = box.minX <= 0 || box.minY <= 0 || box.maxX >= w - 1 || box.maxY >= h - 1;
        ASSERT_EQ(b.reachedBorder, touches) << "case " << t;
        if (touches) ++stopped;
        else {
            ++whole;
            EXPECT_EQ(b.count, n);
        }
    }
    DynArrayFree(&points);
    DynArrayFree(&stack);
    EXPECT_GT(stopped, 100);
    EXPECT_GT(whole, 30);
}

// The fill windows' inner copy against the shared padded copy, for every
// width up to 70 (each word-copy case and its bounds), windows touching each
// image side: the bytes must be those CopyWindowAround writes.
TEST(RegionFill, InnerWindowCopyMatchesTheSharedCopy) {
    constexpr int kWidth = 90, kHeight = 20, kStride = 97;
    std::mt19937 rng(33);
    std::vector<uint8_t> image(static_cast<size_t>(kStride) * kHeight);
    for (uint8_t& v : image) v = static_cast<uint8_t>(rng());
    for (int w = 1; w <= 70; ++w)
        for (int h : {1, 2, 7, kHeight}) {
            const int ox = static_cast<int>(rng() % static_cast<unsigned>(kWidth - w + 1));
            const int oy = static_cast<int>(rng() % static_cast<unsigned>(kHeight - h + 1));
            for (const auto& [x, y] : {std::pair{ox, oy}, std::pair{0, 0}, std::pair{kWidth - w, kHeight - h}}) {
                // Past the window: the copy must not write there.
                std::vector<uint8_t> inner(static_cast<size_t>(w) * h + 16, 77), shared(inner.size(), 77);
                CopyInnerWindow(inner.data(), w, h, image.data() + static_cast<size_t>(y) * kStride + x, kStride);
                ASSERT_EQ(CopyWindowAround(shared.data(), w, h, x + w / 2, y + h / 2, image.data(), kWidth, kHeight,
                                           kStride, 255),
                          0);
                ASSERT_EQ(inner, shared) << w << " x " << h << " at " << x << "," << y;
            }
        }
}

}  // namespace
