#include "decoders/framework/image_ops.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/framework/alloc_failure.h"


namespace {

// A grey image built tile by tile: each tile's pixels alternate by column
// between two levels, so both appear at least twice in tiles of >= 2x2.
struct TileImage {
    int32_t width, height, stride, tileW, tileH;
    std::vector<uint8_t> pixels;

    TileImage(int32_t w, int32_t h, int32_t s, int32_t tw, int32_t th)
        : width(w), height(h), stride(s), tileW(tw), tileH(th), pixels(static_cast<size_t>(s) * h, 0xAB) {}

    int32_t Columns() const { return (width + tileW - 1) / tileW; }

    void Paint(int32_t tile, uint8_t even, uint8_t odd) {
        const int32_t tx = tile % Columns();
        const int32_t ty = tile / Columns();
        for (int32_t y = ty * tileH; y < (ty + 1) * tileH && y < height; ++y)
            for (int32_t x = tx * tileW; x < (tx + 1) * tileW && x < width; ++x)
                pixels[y * stride + x] = (x % 2 == 0) ? even : odd;
    }

    // The map value of each tile, checking that the whole tile holds it.
    std::vector<int32_t> TileValues(const std::vector<uint8_t>& map) const {
        std::vector<int32_t> values;
        const int32_t rows = (height + tileH - 1) / tileH;
        for (int32_t t = 0; t < Columns() * rows; ++t) {
            const int32_t tx = t % Columns();
            const int32_t ty = t / Columns();
            const int32_t v = map[ty * tileH * stride + tx * tileW];
            for (int32_t y = ty * tileH; y < (ty + 1) * tileH && y < height; ++y)
                for (int32_t x = tx * tileW; x < (tx + 1) * tileW && x < width; ++x)
                    EXPECT_EQ(map[y * stride + x], v) << "tile " << t << " pixel " << x << "," << y;
            values.push_back(v);
        }
        return values;
    }
};

struct MapCase {
    const char* name;
    int32_t width, height, tileW, tileH;
    std::vector<std::pair<uint8_t, uint8_t>> tiles;  // row-major
    std::vector<int32_t> expected;
};

TEST(BuildTileThresholdMap, StrongWeakAndClamped) {
    const MapCase cases[] = {
        // 10 x 8 in 4 x 3 tiles: columns 4, 4, 2 and rows 3, 3, 2 (remainder
        // tiles). Equal contrast everywhere: every tile is strong and gets
        // its mid level.
        {"remainder tiles",
         10, 8, 4, 3,
         {{20, 120}, {30, 130}, {40, 140}, {50, 150}, {60, 160}, {70, 170}, {80, 180}, {90, 190}, {100, 200}},
         {70, 80, 90, 100, 110, 120, 130, 140, 150}},
        // A flat tile (contrast 0) below the average contrast is weak; it is
        // dark (max 30 < 0.9 * avgMid 110) and gets mid + 24.
        {"weak dark", 6, 2, 2, 2, {{30, 30}, {50, 250}, {50, 250}}, {54, 150, 150}},
        // All dark: the flat tile reads light (max 10 >= 0.9 * 10) and
        // mid - 24 is clamped to 0 instead of wrapping.
        {"clamped to zero", 4, 2, 2, 2, {{10, 10}, {0, 20}}, {0, 10}},
        // Tile 2 has contrast 60 >= average 38, but its right neighbour has
        // 130 > 2 * 60: weak, light, 130 - 24.
        {"neighbour contrast", 10, 2, 2, 2,
         {{128, 128}, {128, 128}, {100, 160}, {60, 190}, {128, 128}},
         {104, 104, 106, 125, 104}},
        // 2 x 2 tiles: tile 1 ends row 0, and its index + 1 neighbour is
        // tile 2, which starts row 1 (contrast 130 > 2 * 60).
        {"row-major wrap", 4, 4, 2, 2,
         {{128, 128}, {100, 160}, {60, 190}, {128, 128}},
         {104, 106, 125, 104}},
        // Tiles larger than the image are clipped to it: one tile.
        {"tile larger than image", 4, 2, 50, 50, {{40, 90}}, {65}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t stride = c.width + 3;
        TileImage img(c.width, c.height, stride, c.tileW > c.width ? c.width : c.tileW,
                      c.tileH > c.height ? c.height : c.tileH);
        for (size_t t = 0; t < c.tiles.size(); ++t) img.Paint(static_cast<int32_t>(t), c.tiles[t].first, c.tiles[t].second);
        std::vector<uint8_t> map(img.pixels.size(), 0x5A);
        ASSERT_EQ(BuildTileThresholdMap(img.pixels.data(), c.width, c.height, stride, c.tileW, c.tileH, map.data()), 0);
        EXPECT_EQ(img.TileValues(map), c.expected);
        // The padding beyond the width is left alone.
        for (int32_t y = 0; y < c.height; ++y)
            for (int32_t x = c.width; x < stride; ++x) EXPECT_EQ(map[y * stride + x], 0x5A);
    }
}

TEST(BuildTileThresholdMap, ErrorsAndAllocationFailure) {
    std::vector<uint8_t> img(16, 100);
    std::vector<uint8_t> map(16);
    EXPECT_EQ(BuildTileThresholdMap(nullptr, 4, 4, 4, 2, 2, map.data()), -5);
    EXPECT_EQ(BuildTileThresholdMap(img.data(), 4, 4, 4, 2, 2, nullptr), -5);
    EXPECT_EQ(BuildTileThresholdMap(img.data(), 4, 4, 4, 0, 2, map.data()), -5);
    EXPECT_EQ(BuildTileThresholdMap(img.data(), 4, 0, 4, 2, 2, map.data()), -5);
    std::vector<uint8_t> untouched(16, 0x42);
    {
        FailingAllocator fail(0);
        EXPECT_EQ(BuildTileThresholdMap(img.data(), 4, 4, 4, 2, 2, untouched.data()), -4);
    }
    EXPECT_EQ(untouched, std::vector<uint8_t>(16, 0x42));
}

TEST(BinarizeByThresholdMap, ComparesPerPixelAndWorksInPlace) {
    // 3 x 2 in rows of 4.
    std::vector<uint8_t> image = {10, 100, 200, 77, 50, 50, 51, 77};
    const std::vector<uint8_t> map = {11, 100, 150, 0, 50, 51, 51, 0};
    std::vector<uint8_t> out(8, 0x33);
    ASSERT_EQ(BinarizeByThresholdMap(image.data(), map.data(), out.data(), 3, 2, 4, 0, 255), 0);
    EXPECT_EQ(out, (std::vector<uint8_t>{0, 255, 255, 0x33, 255, 0, 255, 0x33}));
    ASSERT_EQ(BinarizeByThresholdMap(image.data(), map.data(), image.data(), 3, 2, 4, 1, 0), 0);
    EXPECT_EQ(image, (std::vector<uint8_t>{1, 0, 0, 77, 0, 1, 0, 77}));
    EXPECT_EQ(BinarizeByThresholdMap(image.data(), nullptr, out.data(), 3, 2, 4, 0, 255), -5);
    EXPECT_EQ(BinarizeByThresholdMap(image.data(), map.data(), out.data(), -3, 2, 4, 0, 255), -5);
}

}  // namespace
