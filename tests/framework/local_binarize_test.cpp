#include "decoders/framework/image_ops.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct PatchCase {
    const char* name;
    uint8_t patch[9];  // row-major 3x3, the centre is the output pixel
    uint8_t expected;
};

TEST(LocalBinarize3x3, SinglePixelRules) {
    const PatchCase cases[] = {
        {"flat reads dark (mid >= c)", {100, 100, 100, 100, 100, 100, 100, 100, 100}, 1},
        {"dark dot", {200, 200, 200, 200, 50, 200, 200, 200, 200}, 1},
        {"light dot", {50, 50, 50, 50, 200, 50, 50, 50, 50}, 0},
        {"light above mid", {0, 0, 0, 0, 130, 0, 255, 255, 255}, 0},
        // Thin horizontal dark line through the centre: darker than t and b.
        {"dark line", {200, 200, 200, 50, 50, 50, 200, 200, 200}, 1},
        // Darker than t and b by more than 8, though above the 3x3 mid level.
        {"faint dark line overrides mid", {180, 210, 180, 200, 200, 200, 180, 210, 180}, 1},
        // Lighter than l and r by more than 8, though below the mid level.
        {"light line overrides mid", {255, 95, 255, 80, 90, 80, 255, 95, 255}, 0},
        // Saddle: lighter than t and b, darker than l and r. The sum of the
        // differences decides: 40 + 40 - 50 - 50 <= 0 gives dark, although the
        // 3x3 mid level (0 + 150) / 2 = 75 < 100 says light.
        {"saddle dark", {0, 60, 100, 150, 100, 150, 100, 60, 100}, 1},
        // 10 + 10 - 9 - 9 > 0 gives light, although the mid level 127 says dark.
        {"saddle light", {255, 90, 0, 109, 100, 109, 100, 90, 100}, 0},
        // A difference of exactly 8 does not count: stays light by the mid level.
        {"threshold 8", {190, 208, 190, 200, 200, 200, 190, 208, 190}, 0},
    };
    for (const auto& c : cases) {
        uint8_t out = 0x77;
        ASSERT_EQ(LocalBinarize3x3(c.patch, 1, 1, &out), 0);
        EXPECT_EQ(out, c.expected) << c.name;
    }
}

TEST(LocalBinarize3x3, OutputPixelIsPaddedSampleShiftedByOne) {
    // 4 x 3 output from a 6 x 5 padded input: a light field with one dark
    // vertical line at output column 2 and a dark pixel at (0, 0). A flat 3x3
    // neighbourhood reads dark (its mid level equals the sample): (0, 2).
    const int32_t w = 4, h = 3;
    std::vector<uint8_t> padded((w + 2) * (h + 2), 220);
    for (int32_t y = 0; y < h + 2; ++y) padded[y * (w + 2) + 3] = 30;
    padded[1 * (w + 2) + 1] = 30;
    std::vector<uint8_t> out(w * h, 9);
    ASSERT_EQ(LocalBinarize3x3(padded.data(), w, h, out.data()), 0);
    const std::vector<uint8_t> expected = {
        1, 0, 1, 0,
        0, 0, 1, 0,
        1, 0, 1, 0,
    };
    EXPECT_EQ(out, expected);
    EXPECT_EQ(LocalBinarize3x3(nullptr, w, h, out.data()), -5);
    EXPECT_EQ(LocalBinarize3x3(padded.data(), 0, h, out.data()), -5);
}

}  // namespace
