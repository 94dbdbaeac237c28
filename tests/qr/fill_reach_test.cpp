// The bit-plane answer to whether a finder fill reaches its window's border
// stands in for the fill itself: it must agree with FillRegionSums on every
// window it answers, in noise of every density, blobs, windows cut by the
// image's edges, and rows of up to 64 and of up to 128 pixels.
#include "decoders/framework/bit_runs.h"
#include "decoders/framework/image_ops.h"
#include "decoders/qr/qr_fill_reach.h"
#include "decoders/qr/qr_region_fill.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using vellum::qr::FillReach;

// The dark runs holding a seed, bit by bit.
uint64_t PlainCloseRuns(uint64_t seeds, uint64_t dark) {
    uint64_t out = 0;
    for (int b = 0; b < 64; ++b) {
        if (!((dark >> b) & 1)) continue;
        int lo = b, hi = b;
        while (lo > 0 && ((dark >> (lo - 1)) & 1)) --lo;
        while (hi < 63 && ((dark >> (hi + 1)) & 1)) ++hi;
        const uint64_t run = (hi == 63 ? ~uint64_t{0} : (uint64_t{1} << (hi + 1)) - 1) & (~uint64_t{0} << lo);
        if (run & seeds) out |= uint64_t{1} << b;
    }
    return out;
}

TEST(FillReach, CloseRunsMatchesARunByRunWalk) {
    std::mt19937_64 rng(7);
    for (int k = 0; k < 20000; ++k) {
        uint64_t dark = rng();
        if (k % 3 == 1) dark |= rng();  // long runs
        if (k % 3 == 2) dark &= rng();  // short runs
        if (k % 50 == 0) dark = ~uint64_t{0};
        const uint64_t seeds = dark & rng() & rng() & (k % 4 == 0 ? rng() : ~uint64_t{0});
        ASSERT_EQ(GrowAlongRuns(seeds, dark), PlainCloseRuns(seeds, dark)) << std::hex << dark << " " << seeds;
    }
}

TEST(FillReach, AgreesWithTheFillOnEveryWindowItAnswers) {
    std::mt19937 rng(19);
    int yes = 0, no = 0;
    DynArray stack{};
    ASSERT_TRUE(DynArrayInit(&stack, sizeof(Point)));
    FillReach reach;
    for (int image = 0; image < 24; ++image) {
        const int width = 40 + static_cast<int>(rng() % 300), height = 30 + static_cast<int>(rng() % 150);
        const int stride = width + static_cast<int>(rng() % 9);
        std::vector<uint8_t> pixels(static_cast<size_t>(stride) * height, 255);
        // Noise of several densities, or dark blobs and rings on light.
        const unsigned density = 30 + static_cast<unsigned>(image % 6) * 8;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                bool darkPixel;
                if (image % 3 != 2) {
                    darkPixel = rng() % 100 < density;
                } else {
                    const int cx = x % 23 - 11, cy = y % 19 - 9, d = cx * cx + cy * cy;
                    darkPixel = d < 20 || (d > 45 && d < 70 && rng() % 8 != 0);
                }
                pixels[static_cast<size_t>(y) * stride + x] = darkPixel ? 0 : 255;
            }
        ASSERT_TRUE(reach.Build(pixels.data(), width, height, stride));
        // The plane made row by row as the answers read them: the same answers.
        FillReach onDemand;
        ASSERT_TRUE(onDemand.BuildOnDemand(pixels.data(), width, height, stride));
        for (int q = 0; q < 400; ++q) {
            const int ww = 3 + static_cast<int>(rng() % (q % 2 == 0 ? 62 : 126)), wh = 3 + static_cast<int>(rng() % 70);
            const int cx = static_cast<int>(rng() % width), cy = static_cast<int>(rng() % height);
            if (pixels[static_cast<size_t>(cy) * stride + cx] != 0) continue;
            const int ox = cx - ww / 2, oy = cy - wh / 2;
            const FillReach::Answer got = reach.Reaches(ox, oy, ww, wh, ww / 2, wh / 2);
            ASSERT_NE(got, FillReach::kUnknown);
            EXPECT_EQ(onDemand.Reaches(ox, oy, ww, wh, ww / 2, wh / 2), got) << "image " << image << " query " << q;
            std::vector<uint8_t> window(static_cast<size_t>(ww) * wh);
            CopyWindowAround(window.data(), ww, wh, cx, cy, pixels.data(), width, height, stride, 255);
            vellum::qr::RegionSums sums{};
            ASSERT_TRUE(vellum::qr::FillRegionSums(window.data(), ww, wh, ww / 2, wh / 2, 127, 255, true, &stack, &sums));
            EXPECT_EQ(got == FillReach::kYes, sums.reachedBorder)
                << "image " << image << " window " << ww << "x" << wh << " at " << ox << "," << oy;
            (got == FillReach::kYes ? yes : no)++;
        }
    }
    DynArrayFree(&stack);
    EXPECT_GT(yes, 500);
    EXPECT_GT(no, 500);
}

TEST(FillReach, AnswersNothingItCannotTell) {
    std::vector<uint8_t> pixels(100 * 80, 0);
    FillReach reach;
    ASSERT_TRUE(reach.Build(pixels.data(), 100, 80, 100));
    EXPECT_EQ(reach.Reaches(0, 0, 129, 10, 64, 5), FillReach::kUnknown);  // wider than two words
    EXPECT_EQ(reach.Reaches(0, 0, 128, 10, 64, 5), FillReach::kYes);
    EXPECT_EQ(reach.Reaches(0, 0, 64, 10, 32, 5), FillReach::kYes);
    pixels[5 * 100 + 32] = 255;
    ASSERT_TRUE(reach.Build(pixels.data(), 100, 80, 100));
    EXPECT_EQ(reach.Reaches(0, 0, 64, 10, 32, 5), FillReach::kUnknown);  // light seed
    // Grey values: the fill would treat them unlike the plane.
    for (int at : {7, 40 * 100 + 63, 79 * 100 + 90}) {  // in a whole word of a row, or in its tail
        std::vector<uint8_t> grey = pixels;
        grey[static_cast<size_t>(at)] = 127;
        EXPECT_FALSE(reach.Build(grey.data(), 100, 80, 100)) << at;
        EXPECT_EQ(reach.Reaches(0, 0, 20, 10, 10, 5), FillReach::kUnknown);
    }
    // Made row by row: answers from the rows before the grey one, none from
    // the answer that reads it on.
    std::vector<uint8_t> grey = pixels;
    grey[40 * 100 + 63] = 127;
    ASSERT_TRUE(reach.BuildOnDemand(grey.data(), 100, 80, 100));
    EXPECT_EQ(reach.Reaches(0, 0, 64, 10, 20, 5), FillReach::kYes);
    EXPECT_EQ(reach.Reaches(40, 35, 40, 10, 20, 5), FillReach::kUnknown);
    EXPECT_EQ(reach.Reaches(0, 0, 64, 10, 20, 5), FillReach::kUnknown);
}

// Paths that reach the border only through a wide window's right half:
// across from the seed to a column past 64, then down, ending on the
// bottom row or one row short of it (enclosed by light then).
TEST(FillReach, WideWindowsReachThroughTheirRightHalf) {
    const int width = 300, height = 120;
    DynArray stack{};
    ASSERT_TRUE(DynArrayInit(&stack, sizeof(Point)));
    FillReach reach;
    for (int ww : {70, 100, 127, 128})
        for (int turn : {66, 90, 126})
            for (bool toBottom : {true, false}) {
                if (turn >= ww - 1) continue;
                std::vector<uint8_t> pixels(static_cast<size_t>(width) * height, 255);
                const int wh = 60, ox = 20 + ww % 7, oy = 30;
                const int sx = ww / 2, sy = wh / 2;
                auto dark = [&](int x, int y) { pixels[static_cast<size_t>(oy + y) * width + ox + x] = 0; };
                for (int x = sx; x <= turn; ++x) dark(x, sy);
                for (int y = sy; y < (toBottom ? wh : wh - 2); ++y) dark(turn, y);
                ASSERT_TRUE(reach.Build(pixels.data(), width, height, width));
                const FillReach::Answer got = reach.Reaches(ox, oy, ww, wh, sx, sy);
                std::vector<uint8_t> window(static_cast<size_t>(ww) * wh);
                CopyWindowAround(window.data(), ww, wh, ox + sx, oy + sy, pixels.data(), width, height, width, 255);
                vellum::qr::RegionSums sums{};
                ASSERT_TRUE(vellum::qr::FillRegionSums(window.data(), ww, wh, sx, sy, 127, 255, true, &stack, &sums));
                EXPECT_EQ(sums.reachedBorder, toBottom);
                EXPECT_EQ(got, toBottom ? FillReach::kYes : FillReach::kNo) << ww << " " << turn;
            }
    DynArrayFree(&stack);
}

}  // namespace
