/*
 * Checks the integer point and segment helpers against numbers worked out by hand. The helpers
 * that build a point or segment write it through their last argument and return 0, or -5 when that
 * pointer is null, while the measures return their value directly. Most inputs use 3-4-5
 * triangles, so the exact results are whole numbers and any rounding shows.
 */
#include "decoders/framework/geometry.h"

#include <gtest/gtest.h>

namespace {

// P1 to P2 gives only the direction; the step itself starts at (x0, y0).
struct StepCase {
    int32_t x1, y1, x2, y2;
    double distance;
    int32_t x0, y0;
    Point out;
};

TEST(StepAlongDirection, UnitStepsTruncatedAfterHalf) {
    // First row: (3, 4) has length 5, so a step of 10 is (6, 8), and from (1, 1) it ends at (7,
    // 9).
    const StepCase cases[] = {
        {0, 0, 3, 4, 10, 1, 1, {7, 9}},
        {0, 0, 3, 4, -5, 0, 0, {-2, -3}},  // (-3,-4) + 0.5 truncated toward zero
        {0, 0, 10, 0, 2.5, 0, 0, {3, 0}},
        {0, 0, -10, 0, 2.5, 0, 0, {-2, 0}},  // -2.5 + 0.5 = -2
        {5, 5, 5, 5, 9, 2, 3, {2, 3}},       // P1 = P2 gives the start point
    };
    for (const auto& c : cases) {
        Point p{};
        ASSERT_EQ(StepAlongDirection(c.x1, c.y1, c.x2, c.y2, c.distance, c.x0, c.y0, &p), 0);
        EXPECT_EQ(p.x, c.out.x) << c.distance;
        EXPECT_EQ(p.y, c.out.y) << c.distance;
    }
    EXPECT_EQ(StepAlongDirection(0, 0, 1, 1, 1, 0, 0, nullptr), -5);
}

TEST(DerivedSegments, ReversedParallelPerpendicular) {
    Segment s{};
    ASSERT_EQ(MakeSegmentReversed(1, 2, 3, 4, &s), 0);
    EXPECT_EQ(s.x0, 3);
    EXPECT_EQ(s.y0, 4);
    EXPECT_EQ(s.x1, 1);
    EXPECT_EQ(s.y1, 2);
    ASSERT_EQ(ParallelSegmentAt(1, 2, 4, 6, 10, 20, &s), 0);
    EXPECT_EQ(s.x0, 10);
    EXPECT_EQ(s.y0, 20);
    EXPECT_EQ(s.x1, 13);
    EXPECT_EQ(s.y1, 24);
    // The direction (3, 4) is turned to (-4, 3), so the end is (10 - 4, 20 + 3) = (6, 23).
    ASSERT_EQ(PerpendicularSegmentAt(1, 2, 4, 6, 10, 20, &s), 0);
    EXPECT_EQ(s.x0, 10);
    EXPECT_EQ(s.y0, 20);
    EXPECT_EQ(s.x1, 6);
    EXPECT_EQ(s.y1, 23);
    // Same length and a right angle to the original direction (3, 4).
    EXPECT_EQ(PointDistanceSquared(s.x0, s.y0, s.x1, s.y1), 25);
    EXPECT_EQ(3 * (s.x1 - s.x0) + 4 * (s.y1 - s.y0), 0);
    EXPECT_EQ(MakeSegmentReversed(0, 0, 0, 0, nullptr), -5);
    EXPECT_EQ(ParallelSegmentAt(0, 0, 0, 0, 0, 0, nullptr), -5);
    EXPECT_EQ(PerpendicularSegmentAt(0, 0, 0, 0, 0, 0, nullptr), -5);
}

TEST(Measures, CosSquaredAndDistances) {
    EXPECT_DOUBLE_EQ(CosSquaredBetween(1, 0, 5, 0), 1.0);
    EXPECT_DOUBLE_EQ(CosSquaredBetween(1, 0, 0, 3), 0.0);
    EXPECT_DOUBLE_EQ(CosSquaredBetween(1, 1, 1, 0), 0.5);
    // Squaring drops the sign, so opposite directions measure the same as equal ones.
    EXPECT_DOUBLE_EQ(CosSquaredBetween(3, 4, -3, -4), 1.0);
    EXPECT_DOUBLE_EQ(CosSquaredBetween(0, 0, 1, 0), 0.0);  // no direction, no NaN

    EXPECT_DOUBLE_EQ(PointLineDistanceSquared(0, 0, 10, 0, 5, 3), 9.0);
    // The cross product is 16 in size, and 16 * 16 / (4 * 4 + 4 * 4) = 8.
    EXPECT_DOUBLE_EQ(PointLineDistanceSquared(0, 0, 4, 4, 4, 0), 8.0);
    EXPECT_DOUBLE_EQ(PointLineDistanceSquared(1, 1, 1, 1, 4, 5), 25.0);  // P1 = P2
    EXPECT_DOUBLE_EQ(PointLineDistanceSquared(0, 0, 10, 0, 20, 0), 0.0);  // on the line's extension

    EXPECT_EQ(PointDistanceSquared(1, 2, 4, 6), 25);
    EXPECT_EQ(PointDistanceSquared(-3, 0, 0, -4), 25);
}

}  // namespace
