/*
 * Checks the 256-level grey histogram and the two functions that derive a middle level from one.
 * The first test builds counts from raw pixels; the second writes counts by hand, so the level
 * search is tested apart from the counting.
 */
#include "decoders/framework/image_ops.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(BuildGrayHistogram, CountsOnlyPixelsInsideTheWidth) {
    // 3 x 2 in rows of 5; the padding (200) must not be counted.
    const std::vector<uint8_t> image = {1, 2, 2, 200, 200, 9, 1, 1, 200, 200};
    int32_t hist[256];
    for (int32_t& h : hist) h = 12345;  // stale counts are cleared
    ASSERT_EQ(BuildGrayHistogram(image.data(), 3, 2, 5, hist), 0);
    EXPECT_EQ(hist[1], 3);
    EXPECT_EQ(hist[2], 2);
    EXPECT_EQ(hist[9], 1);
    EXPECT_EQ(hist[200], 0);
    EXPECT_EQ(hist[0], 0);
    // stride below the width: rows follow one another
    ASSERT_EQ(BuildGrayHistogram(image.data(), 5, 2, 3, hist), 0);
    // Width 5 with stride 3 is read as ten consecutive bytes, so the four 200s that were padding
    // before now count.
    EXPECT_EQ(hist[200], 4);
    EXPECT_EQ(BuildGrayHistogram(nullptr, 3, 2, 5, hist), -5);
    EXPECT_EQ(BuildGrayHistogram(image.data(), 3, 2, 5, nullptr), -5);
    EXPECT_EQ(BuildGrayHistogram(image.data(), 0, 2, 5, hist), -5);
}

struct MidCase {
    std::vector<std::pair<int, int>> counts;  // level, count
    int32_t mid, max, min;
    // The strict variant skips levels with a count of 1. With 10:1, 50:3, 200:2 it gives (50 +
    // 200) / 2 = 125, against (10 + 200) / 2 = 105. If no level qualifies, the range falls back to
    // 0..255 and the middle to 127.
    int32_t strictMid, strictMax, strictMin;
};

TEST(HistogramMidLevel, PlainAndStrict) {
    const MidCase cases[] = {
        {{}, 127, 255, 0, 127, 255, 0},
        {{{40, 1}}, 40, 40, 40, 127, 255, 0},
        {{{10, 1}, {50, 3}, {200, 2}}, 105, 200, 10, 125, 200, 50},
        {{{0, 5}, {255, 5}}, 127, 255, 0, 127, 255, 0},
        {{{3, 2}, {4, 1}, {8, 2}, {250, 1}}, 126, 250, 3, 5, 8, 3},
    };
    for (const auto& c : cases) {
        int32_t hist[256] = {};
        for (const auto& [level, count] : c.counts) hist[level] = count;
        int32_t mx = -1;
        int32_t mn = -1;
        EXPECT_EQ(HistogramMidLevel(hist, &mx, &mn), c.mid);
        EXPECT_EQ(mx, c.max);
        EXPECT_EQ(mn, c.min);
        EXPECT_EQ(HistogramMidLevelStrict(hist, &mx, &mn), c.strictMid);
        EXPECT_EQ(mx, c.strictMax);
        EXPECT_EQ(mn, c.strictMin);
        // the outputs are optional
        EXPECT_EQ(HistogramMidLevel(hist, nullptr, nullptr), c.mid);
        EXPECT_EQ(HistogramMidLevelStrict(hist, nullptr, nullptr), c.strictMid);
    }
}

}  // namespace
