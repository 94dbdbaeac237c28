// The crossing pass skips a column stack that meets no row stack in the
// cover plane: the plane must never miss a pair of boxes that overlap, and
// it may keep only the pairs of one-pixel sides at one place that do not.
#include "decoders/qr/qr_stack_cover.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

using vellum::qr::StackCover;

struct Box {
    int left, right, top, bottom;
};

bool Overlap(const Box& a, const Box& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The one difference the plane may show: sides of one pixel at the same
// place, in either direction, with the other direction meeting.
bool SamePointSides(const Box& a, const Box& b) {
    auto meet = [](int a0, int a1, int b0, int b1) {
        if (a0 == a1 && b0 == b1) return a0 == b0;
        return a0 < b1 && b0 < a1 && (a0 < a1 || b0 < b1);
    };
    const bool x = meet(a.left, a.right, b.left, b.right), y = meet(a.top, a.bottom, b.top, b.bottom);
    const bool pointX = a.left == a.right && b.left == b.right && a.left == b.left;
    const bool pointY = a.top == a.bottom && b.top == b.bottom && a.top == b.top;
    return x && y && (pointX || pointY);
}

Box RandomBox(std::mt19937& rng, int width, int height) {
    const int w = std::min(width - 1, static_cast<int>(rng() % 4 == 0 ? 0 : rng() % (rng() % 8 == 0 ? 150 : 9)));
    const int h = std::min(height - 1, static_cast<int>(rng() % 4 == 0 ? 0 : rng() % (rng() % 8 == 0 ? 120 : 9)));
    const int x = static_cast<int>(rng() % static_cast<unsigned>(width - w));
    const int y = static_cast<int>(rng() % static_cast<unsigned>(height - h));
    return Box{x, x + w, y, y + h};
}

TEST(StackCover, MeetsExactlyTheBoxesThatOverlapAnAddedOne) {
    // Widths around the 64-bit words of a plane row, boxes from one pixel to
    // many words wide, few and many boxes per plane.
    const int sizes[][2] = {{31, 20}, {32, 17}, {97, 60}, {200, 150}, {640, 480}};
    std::mt19937 rng(11);
    int meets = 0, misses = 0;
    StackCover cover;
    for (const auto& size : sizes)
        for (int round = 0; round < 12; ++round) {
            const int width = size[0], height = size[1];
            ASSERT_TRUE(cover.Reset(width, height));
            std::vector<Box> added(1 + rng() % (round % 3 == 0 ? 200 : 12));
            for (Box& b : added) {
                b = RandomBox(rng, width, height);
                cover.Add(b.left, b.right, b.top, b.bottom);
            }
            for (int q = 0; q < 300; ++q) {
                const Box v = RandomBox(rng, width, height);
                bool overlap = false, pointOnly = false;
                for (const Box& h : added) {
                    overlap = overlap || Overlap(h, v);
                    pointOnly = pointOnly || SamePointSides(h, v);
                }
                const bool got = cover.Meets(v.left, v.right, v.top, v.bottom);
                if (overlap) {
                    EXPECT_TRUE(got) << "missed an overlapping box";
                } else if (!pointOnly) {
                    EXPECT_FALSE(got) << "met a box that overlaps none";
                }
                (got ? meets : misses)++;
            }
        }
    // Both answers are reached many times.
    EXPECT_GT(meets, 1000);
    EXPECT_GT(misses, 1000);
}

TEST(StackCover, ResetClearsTheBoxesOfTheLastSearch) {
    StackCover cover;
    ASSERT_TRUE(cover.Reset(100, 80));
    cover.Add(10, 40, 5, 30);
    EXPECT_TRUE(cover.Meets(20, 22, 10, 12));
    ASSERT_TRUE(cover.Reset(60, 40));
    EXPECT_FALSE(cover.Meets(20, 22, 10, 12));
    // Outside the plane: taken as met, so that no stack is skipped there.
    EXPECT_TRUE(cover.Meets(50, 70, 10, 12));
}

}  // namespace
