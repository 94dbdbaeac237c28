// The frame preparation and the finder scan take shortcuts that must not
// change what they compute: the frame binarizer against the threshold map it
// replaces, and the strip transpose of the column scan against a direct copy.
#include "decoders/framework/image_ops.h"
#include "decoders/qr/qr_binarize.h"
#include "decoders/qr/qr_finder.h"
#include "tests/support/symbol_render.h"

#include <gtest/gtest.h>
#include <zint.h>

#include <random>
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

}  // namespace
