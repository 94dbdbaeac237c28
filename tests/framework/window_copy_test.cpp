#include "decoders/framework/image_ops.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class CopyWindowAroundTest : public ::testing::Test {
protected:
    // 5 x 4 image in rows of 7; pixel (x, y) holds 10 * y + x + 1, the
    // padding 0xEE.
    static constexpr int32_t kW = 5, kH = 4, kStride = 7;
    void SetUp() override {
        image.assign(kStride * kH, 0xEE);
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x) image[y * kStride + x] = static_cast<uint8_t>(10 * y + x + 1);
    }
    std::vector<uint8_t> image;
};

TEST_F(CopyWindowAroundTest, CopiesTheCoveredPartAndFillsTheRest) {
    struct Case {
        int32_t winW, winH, cx, cy;
        std::vector<uint8_t> expected;
    };
    const uint8_t F = 0;  // fill
    const Case cases[] = {
        // inside: top-left (1, 1)
        {3, 2, 2, 2, {12, 13, 14, 22, 23, 24}},
        // over the top-left corner: top-left (-2, -1)
        {4, 3, 0, 0, {F, F, F, F, F, F, 1, 2, F, F, 11, 12}},
        // over the bottom-right corner: top-left (3, 2)
        {4, 3, 5, 3, {24, 25, F, F, 34, 35, F, F, F, F, F, F}},
        // larger than the image on every side: top-left (-1, -1)
        {7, 6, 2, 2,
         {F, F, F, F, F, F, F,
          F, 1, 2, 3, 4, 5, F,
          F, 11, 12, 13, 14, 15, F,
          F, 21, 22, 23, 24, 25, F,
          F, 31, 32, 33, 34, 35, F,
          F, F, F, F, F, F, F}},
        // entirely outside
        {2, 2, -10, 1, {F, F, F, F}},
        {2, 2, 3, 40, {F, F, F, F}},
        // odd window with a negative centre: winW / 2 = 1, top-left (-2, 0)
        {3, 1, -1, 0, {F, F, 1}},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> window(c.winW * c.winH, 0x99);
        ASSERT_EQ(CopyWindowAround(window.data(), c.winW, c.winH, c.cx, c.cy, image.data(), kW, kH,
                                   kStride, F),
                  0);
        EXPECT_EQ(window, c.expected) << c.winW << "x" << c.winH << " at " << c.cx << "," << c.cy;
    }
}

TEST_F(CopyWindowAroundTest, BadArguments) {
    std::vector<uint8_t> window(4);
    EXPECT_EQ(CopyWindowAround(nullptr, 2, 2, 0, 0, image.data(), kW, kH, kStride, 0), -5);
    EXPECT_EQ(CopyWindowAround(window.data(), 0, 2, 0, 0, image.data(), kW, kH, kStride, 0), -5);
    EXPECT_EQ(CopyWindowAround(window.data(), 2, 2, 0, 0, nullptr, kW, kH, kStride, 0), -5);
}

}  // namespace
