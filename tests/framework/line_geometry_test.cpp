/*
 * Checks the line helpers with tables of cases: rounding, normal form, construction from two
 * points, evaluation, clipping to an extent and intersection. A line is a*x + b*y + c = 0, and
 * most helpers must also accept coefficients that are not in normal form. Rounding comes first
 * because the integer results of the later tests depend on halves going away from zero. Outputs
 * are preset to 77 where a failing call must leave them alone.
 */
#include "decoders/framework/geometry.h"

#include <gtest/gtest.h>

namespace {

struct RoundCase {
    double in;
    int32_t away;
    // Adds 0.5 and drops the fraction towards zero. This differs from the other rounding only for
    // negative input: -2.5 becomes -2.0 and gives -2, and -2.49 becomes -1.99 and gives -1.
    int32_t truncated;
};

// Values beyond the int32_t range saturate at its limits in both functions, as the 1e12 cases
// show.
TEST(Rounding, HalfAwayFromZeroAndTruncateAfterHalf) {
    const RoundCase cases[] = {
        {0.0, 0, 0},     {0.49, 0, 0},    {0.5, 1, 1},     {2.5, 3, 3},
        {-0.5, -1, 0},   {-2.5, -3, -2},  {-2.49, -2, -1}, {-0.2, 0, 0},
        {1e12, INT32_MAX, INT32_MAX},     {-1e12, INT32_MIN, INT32_MIN},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RoundHalfAwayFromZero(c.in), c.away) << c.in;
        EXPECT_EQ(TruncateAfterAddingHalf(c.in), c.truncated) << c.in;
    }
}

struct NormalizeCase {
    Line in;
    int32_t status;
    Line out;
};

// A line with b != 0 is divided by -b: (2, -4, 6) over 4 gives (0.5, -1, 1.5). With b = 0 it is
// divided by a instead. With a and b both 0 there is no line, and the input must stay unchanged.
TEST(NormalizeLine, BringsEveryFormToNormalForm) {
    const NormalizeCase cases[] = {
        {{2, -4, 6}, 0, {0.5, -1, 1.5}},
        {{3, -1, 7}, 0, {3, -1, 7}},
        {{-1, 2, 4}, 0, {0.5, -1, -2}},
        {{4, 0, -8}, 0, {1, 0, -2}},
        {{1, 0, 5}, 0, {1, 0, 5}},
        {{-2, 0, 6}, 0, {1, 0, -3}},
        {{0, 0, 1}, -5, {0, 0, 1}},
    };
    for (const auto& c : cases) {
        Line l = c.in;
        EXPECT_EQ(NormalizeLine(&l), c.status);
        EXPECT_DOUBLE_EQ(l.a, c.out.a);
        EXPECT_DOUBLE_EQ(l.b, c.out.b);
        EXPECT_DOUBLE_EQ(l.c, c.out.c);
    }
    EXPECT_EQ(NormalizeLine(nullptr), -5);
}

TEST(LineFromPoints, SlopedAndVertical) {
    Line l;
    // The slope is (5 - 1) / (3 - 1) = 2, so y = 2x - 1.
    ASSERT_EQ(LineFromPoints(1, 1, 3, 5, &l), 0);
    EXPECT_DOUBLE_EQ(l.a, 2.0);
    EXPECT_DOUBLE_EQ(l.b, -1.0);
    EXPECT_DOUBLE_EQ(l.c, -1.0);
    ASSERT_EQ(LineFromPoints(4, 1, 4, 9, &l), 0);
    EXPECT_DOUBLE_EQ(l.a, 1.0);
    EXPECT_DOUBLE_EQ(l.b, 0.0);
    EXPECT_DOUBLE_EQ(l.c, -4.0);
    EXPECT_EQ(LineFromPoints(0, 0, 1, 1, nullptr), -5);
}

struct EvalCase {
    Line l;
    // Used twice: as the y for LineXAtY and as the x for LineYAtX. A result that does not exist,
    // such as x on a horizontal line, is 0.
    int32_t arg;
    int32_t xAtY;
    int32_t yAtX;
};

TEST(LineEvaluation, XAtYAndYAtXRoundHalfAway) {
    const EvalCase cases[] = {
        // y = 0.5x + 0.25: x at y=1 is 1.5 -> 2; y at x=1 is 0.75 -> 1
        {{0.5, -1, 0.25}, 1, 2, 1},
        // y = 0.5x: y at x=-3 is -1.5 -> -2; x at y=-3 is -6
        {{0.5, -1, 0}, -3, -6, -2},
        // horizontal y = 4: no x, y = 4 everywhere
        {{0, -1, 4}, 9, 0, 4},
        // vertical x = 2.5 given unnormalized (2, 0, -5): x -> 3, no y
        {{2, 0, -5}, 7, 3, 0},
        // the same line written with b = 2: y = -x/2 + 1
        {{1, 2, -2}, 3, -4, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LineXAtY(c.l.a, c.l.b, c.l.c, c.arg), c.xAtY) << c.l.a << "," << c.l.b;
        EXPECT_EQ(LineYAtX(c.l.a, c.l.b, c.l.c, c.arg), c.yAtX) << c.l.a << "," << c.l.b;
    }
}

struct SpanCase {
    Line l;
    int32_t extent;
    Segment out;
};

// The axis that runs from 0 to the extent is the one along which the line moves faster, and the
// other coordinate is computed. For y = 2x and extent 100, y spans 0..100 and x ends at 50.
TEST(LineSpanInExtent, PicksAxisBySlope) {
    const SpanCase cases[] = {
        {{0.5, -1, 10}, 200, {0, 10, 200, 110}},  // shallow: spans x
        {{2, -1, 0}, 100, {0, 0, 50, 100}},       // steep: spans y
        {{1, -1, 0}, 10, {0, 0, 10, 10}},         // |a| = 1 counts as steep
        {{1, 0, -7.5}, 40, {8, 0, 8, 40}},        // vertical
        {{0.5, -1, 0}, 0, {0, 0, 100, 50}},       // extent <= 0 counts as 100
        {{0.5, -1, 0}, -3, {0, 0, 100, 50}},
    };
    for (const auto& c : cases) {
        Segment s{};
        ASSERT_EQ(LineSpanInExtent(c.l.a, c.l.b, c.l.c, c.extent, &s), 0);
        EXPECT_EQ(s.x0, c.out.x0);
        EXPECT_EQ(s.y0, c.out.y0);
        EXPECT_EQ(s.x1, c.out.x1);
        EXPECT_EQ(s.y1, c.out.y1);
    }
    Segment s{};
    EXPECT_EQ(LineSpanInExtent(1, -1, 0, 10, nullptr), -5);
    EXPECT_EQ(LineSpanInExtent(0, 0, 1, 10, &s), -5);
}

struct IntersectCase {
    Line l1, l2;
    int32_t status;
    Point p;
};

// Parallel lines return -2 and leave the point untouched.
TEST(IntersectLines, CrossingsAndParallels) {
    const IntersectCase cases[] = {
        {{1, -1, 0}, {-1, -1, 10}, 0, {5, 5}},
        {{1, 0, -3}, {0.5, -1, 0}, 0, {3, 2}},      // line 1 vertical: y = 1.5 -> 2
        {{0.5, -1, 0}, {1, 0, 3}, 0, {-3, -2}},     // line 2 vertical, -1.5 -> -2
        {{2, -4, 6}, {1, 1, -9}, 0, {5, 4}},        // unnormalized inputs
        {{1, -1, 0}, {2, -2, 5}, -2, {77, 77}},     // parallel
        {{1, 0, 0}, {3, 0, 9}, -2, {77, 77}},       // both vertical
        {{0, -1, 1}, {0, -2, 8}, -2, {77, 77}},     // both horizontal
    };
    for (const auto& c : cases) {
        Point p{77, 77};
        EXPECT_EQ(IntersectLines(c.l1.a, c.l1.b, c.l1.c, c.l2.a, c.l2.b, c.l2.c, &p), c.status);
        EXPECT_EQ(p.x, c.p.x);
        EXPECT_EQ(p.y, c.p.y);
        // The point is optional; without it the call still reports whether the lines cross.
        EXPECT_EQ(IntersectLines(c.l1.a, c.l1.b, c.l1.c, c.l2.a, c.l2.b, c.l2.c, nullptr), c.status);
    }
}

struct PointLinesCase {
    // Two points on the first line, then two on the second, each as x, y.
    int32_t v[8];
    int32_t status;
    Point p;
};

TEST(IntersectPointLinesInt, IntegerCrossingRoundsHalfAway) {
    const PointLinesCase cases[] = {
        {{0, 0, 2, 0, 1, -1, 1, 1}, 0, {1, 0}},
        {{0, 0, 4, 4, 0, 4, 4, 0}, 0, {2, 2}},
        // crossing at (1.5, 0.5): both round away from zero
        {{0, 0, 3, 1, 1, 1, 2, 0}, 0, {2, 1}},
        // crossing at (-1.5, -0.5)
        {{0, 0, -3, -1, -1, -1, -2, 0}, 0, {-2, -1}},
        // crossing at (0.5, 0): a zero numerator component stays 0
        {{-1, 0, 1, 0, 0, -1, 1, 1}, 0, {1, 0}},
        {{0, 0, 1, 1, 0, 1, 1, 2}, -2, {77, 77}},
        // large frame coordinates must not overflow
        {{0, 0, 60000, 60000, 0, 60000, 60000, 0}, 0, {30000, 30000}},
    };
    // At 60000 the products reach 3.6e9, beyond int32_t, so the integer version needs wider
    // intermediates.
    for (const auto& c : cases) {
        Point p{77, 77};
        const int32_t* v = c.v;
        EXPECT_EQ(IntersectPointLinesInt(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], &p), c.status);
        EXPECT_EQ(p.x, c.p.x) << v[2];
        EXPECT_EQ(p.y, c.p.y) << v[2];
        Point q{77, 77};
        // The other version must agree with the integer one, including the untouched 77 for
        // parallel lines.
        EXPECT_EQ(IntersectPointLines(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], &q), c.status);
        EXPECT_EQ(q.x, p.x);
        EXPECT_EQ(q.y, p.y);
    }
}

}  // namespace
