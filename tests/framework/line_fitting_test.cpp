/*
 * Checks line fitting, the linear solver and perspective mapping against results worked out by
 * hand, then checks the closed-form box fit against the general fit bit by bit. Lines are a*x +
 * b*y + c = 0 and come back in normal form: b = -1, or a = 1 and b = 0 for a vertical line. The
 * status is 0 on success, -2 for a singular system, -4 for a failed allocation and -5 for bad
 * arguments. Allocation failures are forced by a FailingAllocator that is active only within its
 * scope.
 */
#include "decoders/framework/geometry.h"
#include "decoders/framework/line_fitting.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "tests/framework/alloc_failure.h"

namespace {

// The tolerance allows for rounding in the sums. The sign matters too: the same line multiplied by
// -1 would fail, so this also checks the normal form.
void ExpectLine(const Line& l, double a, double b, double c) {
    EXPECT_NEAR(l.a, a, 1e-9);
    EXPECT_NEAR(l.b, b, 1e-9);
    EXPECT_NEAR(l.c, c, 1e-9);
}

// The third argument picks the regression: 0 fits y on x, 1 fits x on y.
TEST(FitLineLeastSquares, BothDirectionsAndFallbacks) {
    const std::vector<Point> onLine = {{0, 1}, {1, 3}, {2, 5}, {3, 7}};  // y = 2x + 1
    Line l{};
    ASSERT_EQ(FitLineLeastSquares(onLine.data(), 4, 0, &l), 0);
    ExpectLine(l, 2, -1, 1);
    ASSERT_EQ(FitLineLeastSquares(onLine.data(), 4, 1, &l), 0);
    ExpectLine(l, 2, -1, 1);  // x on y gives the same line, in normal form

    // With equal x values, y on x has no spread to divide by, so the fit falls back to x = 4,
    // written (1, 0, -4).
    const std::vector<Point> vertical = {{4, 0}, {4, 5}, {4, 9}};
    ASSERT_EQ(FitLineLeastSquares(vertical.data(), 3, 0, &l), 0);
    ExpectLine(l, 1, 0, -4);
    ASSERT_EQ(FitLineLeastSquares(vertical.data(), 3, 1, &l), 0);
    ExpectLine(l, 1, 0, -4);

    // The mirrored case: x on y has no spread in y and falls back to y = 6.
    const std::vector<Point> horizontal = {{0, 6}, {3, 6}, {8, 6}};
    ASSERT_EQ(FitLineLeastSquares(horizontal.data(), 3, 0, &l), 0);
    ExpectLine(l, 0, -1, 6);
    ASSERT_EQ(FitLineLeastSquares(horizontal.data(), 3, 1, &l), 0);
    ExpectLine(l, 0, -1, 6);

    // Scattered points: y-on-x and x-on-y regressions differ.
    const std::vector<Point> cloud = {{0, 0}, {1, 2}, {2, 1}, {3, 3}};
    ASSERT_EQ(FitLineLeastSquares(cloud.data(), 4, 0, &l), 0);
    // Both means are 1.5, the spread in x is 5 and the mixed sum is 4, so the slope is 4 / 5 = 0.8
    // and the offset 1.5 - 1.2 = 0.3.
    ExpectLine(l, 0.8, -1, 0.3);
    ASSERT_EQ(FitLineLeastSquares(cloud.data(), 4, 1, &l), 0);
    // x on y gives x = 0.8y + 0.3, which solved for y is y = 1.25x - 0.375.
    ExpectLine(l, 1.25, -1, -0.375);

    EXPECT_EQ(FitLineLeastSquares(nullptr, 3, 0, &l), -5);
    EXPECT_EQ(FitLineLeastSquares(cloud.data(), 0, 0, &l), -5);
    EXPECT_EQ(FitLineLeastSquares(cloud.data(), 4, 0, nullptr), -5);
}

TEST(FitLineBest, PrefersTheDirectionWithSmallerResiduals) {
    Line l{};
    // Nearly vertical points: only the x-on-y fit follows them.
    // x-on-y: x = 0.05y + 9.8, i.e. y = 20x - 196; y-on-x would give a slope of 17.86.
    const std::vector<Point> steep = {{10, 0}, {10, 10}, {11, 20}, {11, 30}, {12, 40}};
    ASSERT_EQ(FitLineBest(steep.data(), 5, &l), 0);
    ExpectLine(l, 20, -1, -196);

    // Nearly horizontal points: the y-on-x fit wins.
    const std::vector<Point> flat = {{0, 5}, {10, 6}, {20, 5}, {30, 6}};
    ASSERT_EQ(FitLineBest(flat.data(), 4, &l), 0);
    // The slope is 10 / 500 = 0.02. The losing x-on-y fit is x = 10y - 40, a slope of 0.1, so this
    // value tells which one was chosen.
    EXPECT_NEAR(l.a, 0.02, 1e-9);
    EXPECT_DOUBLE_EQ(l.b, -1.0);

    // Exactly vertical: y-on-x falls back to the vertical line.
    const std::vector<Point> vertical = {{7, 1}, {7, 2}, {7, 8}};
    ASSERT_EQ(FitLineBest(vertical.data(), 3, &l), 0);
    ExpectLine(l, 1, 0, -7);

    // The corners of a square score 2 both ways: a tie keeps the y-on-x fit
    // (horizontal), not the x-on-y one (vertical).
    const std::vector<Point> square = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    ASSERT_EQ(FitLineBest(square.data(), 4, &l), 0);
    ExpectLine(l, 0, -1, 0.5);

    const std::vector<Point> diagonal = {{0, 0}, {1, 1}, {2, 2}};
    ASSERT_EQ(FitLineBest(diagonal.data(), 3, &l), 0);
    ExpectLine(l, 1, -1, 0);

    EXPECT_EQ(FitLineBest(nullptr, 3, &l), -5);
    EXPECT_EQ(FitLineBest(diagonal.data(), -1, &l), -5);
}

TEST(SolveLinearSystem, SolvesWithPivotingAndDetectsSingular) {
    // The first pivot of the unpivoted order is zero.
    double m[9] = {0, 2, 1, 1, 1, 1, 2, 1, 3};
    double rhs[3] = {2 * 1 + 3, 1 + 1 + 3, 2 + 1 + 9};  // solution (1, 1, 3)
    // The solution replaces the right-hand side in rhs.
    ASSERT_EQ(SolveLinearSystem(m, rhs, 3), 0);
    EXPECT_NEAR(rhs[0], 1, 1e-12);
    EXPECT_NEAR(rhs[1], 1, 1e-12);
    EXPECT_NEAR(rhs[2], 3, 1e-12);

    double one[1] = {4};
    double r1[1] = {10};
    ASSERT_EQ(SolveLinearSystem(one, r1, 1), 0);
    EXPECT_DOUBLE_EQ(r1[0], 2.5);

    struct Singular {
        double m[4];
    };
    const Singular singular[] = {
        {{1, 2, 2, 4}},        // dependent rows
        {{0, 0, 0, 0}},        // zero matrix
        {{1e-17, 0, 0, 1e-17}},  // every pivot indistinguishable from 0 next to 1
    };
    for (const auto& s : singular) {
        // Work on copies, so that the case table stays as written and each solve starts from a
        // fresh right-hand side.
        double mm[4] = {s.m[0], s.m[1], s.m[2], s.m[3]};
        double r[2] = {1, 1};
        EXPECT_EQ(SolveLinearSystem(mm, r, 2), -2) << s.m[0];
    }
    double zero[1] = {0};
    double rz[1] = {1};
    EXPECT_EQ(SolveLinearSystem(zero, rz, 1), -2);
    EXPECT_EQ(SolveLinearSystem(nullptr, rz, 1), -5);
    {
        FailingAllocator fail(1);  // one of the two scratch blocks
        double m2[4] = {1, 0, 0, 1};
        double r2[2] = {3, 4};
        EXPECT_EQ(SolveLinearSystem(m2, r2, 2), -4);
        EXPECT_EQ(r2[0], 3);
    }
    EXPECT_EQ(SolveLinearSystem(zero, rz, 0), -5);
}

TEST(PerspectiveMapPoint, MapsCornersAndInteriorPoints) {
    const Quad unit{{{0, 0}, {20, 0}, {20, 20}, {0, 20}}};
    const Quad square{{{100, 100}, {200, 100}, {200, 200}, {100, 200}}};
    // A trapezoid seen in perspective.
    const Quad trapezoid{{{10, 10}, {90, 10}, {70, 60}, {30, 60}}};
    struct Case {
        const Quad* to;
        double x, y;
        Point out;
    };
    // The target quad comes first and the source second, with corners paired by index. Onto the
    // square the map is a scale of 100 / 20 = 5 plus 100, so 10 becomes 150. Onto the trapezoid
    // the centre lands at y = 43, not at the mean height of 35, since perspective keeps straight
    // lines but not midpoints.
    const Case cases[] = {
        {&square, 10, 10, {150, 150}},
        {&square, 0, 0, {100, 100}},
        {&square, 20, 20, {200, 200}},
        {&square, 2.3, 0, {112, 100}},  // 111.5 -> 112
        {&trapezoid, 0, 0, {10, 10}},
        {&trapezoid, 20, 0, {90, 10}},
        {&trapezoid, 20, 20, {70, 60}},
        {&trapezoid, 0, 20, {30, 60}},
        {&trapezoid, 10, 0, {50, 10}},
        // Centre: the diagonals' crossing of the trapezoid, (50, 43.33).
        {&trapezoid, 10, 10, {50, 43}},
    };
    for (const auto& c : cases) {
        Point p{};
        ASSERT_EQ(PerspectiveMapPoint(c.to, &unit, c.x, c.y, &p), 0);
        EXPECT_EQ(p.x, c.out.x) << c.x << "," << c.y;
        EXPECT_EQ(p.y, c.out.y) << c.x << "," << c.y;
    }
    // Four equal source corners do not determine a mapping, so the equations are singular.
    const Quad collapsed{{{0, 0}, {0, 0}, {0, 0}, {0, 0}}};
    Point p{};
    EXPECT_EQ(PerspectiveMapPoint(&square, &collapsed, 1, 1, &p), -2);
    EXPECT_EQ(PerspectiveMapPoint(nullptr, &unit, 1, 1, &p), -5);
    {
        FailingAllocator fail(0);
        // Marker values show that a failed call leaves the output point alone.
        p = Point{-7, -7};
        EXPECT_EQ(PerspectiveMapPoint(&square, &unit, 1, 1, &p), -4);
        EXPECT_EQ(p.x, -7);
    }
    EXPECT_EQ(PerspectiveMapPoint(&square, &unit, 1, 1, nullptr), -5);
}

}  // namespace

namespace {

// The closed-form fit of a solid box gives the very doubles of the fit of its
// points, listed row by row or in a scrambled order.
TEST(FitLineOfSolidBox, SameDoublesAsTheFitOfItsPoints) {
    struct Case {
        int minX, minY, maxX, maxY;
    };
    // The cases include a single column, a single row and the one-pixel box (3, 3), where the
    // spread in x, in y or in both is zero and the fallbacks must agree as well.
    const Case cases[] = {{5, 1, 5, 478},   {0, 0, 0, 10},    {17, 3, 18, 300}, {2, 9, 4, 9},
                          {100, 7, 139, 9}, {3, 3, 3, 3},     {0, 0, 639, 0},   {11, 20, 13, 22},
                          {638, 0, 639, 479}, {1, 1, 250, 180}, {7, 2, 9, 3000}};
    uint32_t seed = 7u;
    for (const Case& c : cases) {
        std::vector<Point> points;
        for (int y = c.minY; y <= c.maxY; ++y)
            for (int x = c.minX; x <= c.maxX; ++x) points.push_back(Point{x, y});
        std::vector<Point> scrambled = points;
        // A shuffle from the end: entry i - 1 is swapped with one at an index below i. The fixed
        // seed makes each run use the same orders, and the shift drops the low bits, which repeat
        // quickly in this kind of generator.
        for (size_t i = scrambled.size(); i > 1; --i) {
            seed = seed * 1664525u + 1013904223u;
            std::swap(scrambled[i - 1], scrambled[(seed >> 8) % i]);
        }
        for (int xOnY : {0, 1}) {
            Line boxLine{}, listed{}, shuffled{};
            ASSERT_EQ(FitLineOfSolidBox(c.minX, c.minY, c.maxX, c.maxY, xOnY, &boxLine), 0);
            ASSERT_EQ(FitLineLeastSquares(points.data(), static_cast<int32_t>(points.size()), xOnY, &listed), 0);
            ASSERT_EQ(FitLineLeastSquares(scrambled.data(), static_cast<int32_t>(scrambled.size()), xOnY,
                                          &shuffled), 0);
            // Comparing bytes is stricter than comparing values: it also tells 0.0 from -0.0. Any
            // change to the order of the arithmetic in one fit but not the other can break it.
            EXPECT_EQ(std::memcmp(&boxLine, &listed, sizeof(Line)), 0)
                << c.minX << "," << c.minY << " " << c.maxX << "," << c.maxY << " xOnY " << xOnY;
            EXPECT_EQ(std::memcmp(&boxLine, &shuffled, sizeof(Line)), 0)
                << c.minX << "," << c.minY << " " << c.maxX << "," << c.maxY << " xOnY " << xOnY;
        }
    }
}

TEST(FitLineOfSolidBox, RefusesBoxesBeyondExactSums) {
    Line l{};
    // The sum of x squared over this box is about 2.7e17, above 2^53 (about 9.0e15), up to which a
    // double holds each integer exactly. The box is valid but refused, so the status differs from
    // the bad arguments below.
    EXPECT_EQ(FitLineOfSolidBox(0, 0, 30000, 30000, 0, &l), GEOMETRY_DEGENERATE);
    EXPECT_EQ(FitLineOfSolidBox(-1, 0, 3, 3, 0, &l), GEOMETRY_BAD_ARGUMENT);
    EXPECT_EQ(FitLineOfSolidBox(5, 0, 4, 3, 0, &l), GEOMETRY_BAD_ARGUMENT);
    EXPECT_EQ(FitLineOfSolidBox(0, 0, 40000, 3, 0, &l), GEOMETRY_BAD_ARGUMENT);
    EXPECT_EQ(FitLineOfSolidBox(0, 0, 3, 3, 0, nullptr), GEOMETRY_BAD_ARGUMENT);
}

}  // namespace
