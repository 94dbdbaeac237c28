/*
 * Checks the walk along a pixel line and the grey values sampled on it. TraceLinePoints is first
 * tested against listed points and then serves as the reference for the samplers, which must visit
 * the same pixels and use a fill value outside the image. A count of 0 means walk to the end
 * point, a positive count sets the number of steps itself, and max caps both. Output buffers are
 * larger than the results and preset with markers, so a write past the returned count shows up.
 */
#include "decoders/framework/line_sampling.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

struct TraceCase {
    Point from, to;
    // With count 0 the walk has max(|dx|, |dy|) + 1 points: (0, 0) to (3, 1) gives 4. Count 9 with
    // max 3 gives 3.
    int32_t count, max;
    std::vector<Point> expected;
};

TEST(TraceLinePoints, BresenhamWalks) {
    const TraceCase cases[] = {
        {{0, 0}, {3, 1}, 0, 16, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {{3, 1}, {0, 0}, 0, 16, {{3, 1}, {2, 1}, {1, 0}, {0, 0}}},
        {{0, 0}, {1, 3}, 0, 16, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},
        {{5, 5}, {3, 7}, 0, 16, {{5, 5}, {4, 6}, {3, 7}}},
        {{2, 2}, {2, -1}, 0, 16, {{2, 2}, {2, 1}, {2, 0}, {2, -1}}},
        // count > 0 continues past the end in the same direction
        {{0, 0}, {3, 1}, 6, 16, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 2}}},
        // count > 0 may also stop before the end
        {{0, 0}, {10, 0}, 2, 16, {{0, 0}, {1, 0}}},
        // never more than max
        {{0, 0}, {3, 1}, 0, 2, {{0, 0}, {1, 0}}},
        {{0, 0}, {3, 1}, 9, 3, {{0, 0}, {1, 0}, {2, 1}}},
        // a walk from a point to itself
        {{4, 4}, {4, 4}, 0, 16, {{4, 4}}},
        {{4, 4}, {4, 4}, 3, 16, {{4, 4}, {4, 4}, {4, 4}}},
    };
    for (const auto& c : cases) {
        // The longest expected walk has 6 points, so out[n] below is still inside the 16 entries.
        std::vector<Point> out(16, Point{-99, -99});
        const int32_t n = TraceLinePoints(c.from, c.to, out.data(), c.count, c.max);
        ASSERT_EQ(n, static_cast<int32_t>(c.expected.size())) << c.to.x << "," << c.to.y;
        for (int32_t i = 0; i < n; ++i) {
            EXPECT_EQ(out[i].x, c.expected[i].x) << "point " << i << " to " << c.to.x;
            EXPECT_EQ(out[i].y, c.expected[i].y) << "point " << i << " to " << c.to.x;
        }
        EXPECT_EQ(out[n].x, -99) << "wrote past the count";
    }
    Point p;
    EXPECT_EQ(TraceLinePoints({0, 0}, {1, 1}, nullptr, 0, 4), -5);
    EXPECT_EQ(TraceLinePoints({0, 0}, {1, 1}, &p, 0, 0), -5);
}

TEST(TraceLinePoints, EveryStepMovesOnePixelAlongTheMajorAxis) {
    const Point ends[] = {{17, 5}, {-9, 30}, {40, -40}, {-25, -3}, {0, 12}};
    for (const Point& e : ends) {
        // The longest walk here, to (40, -40), has 41 points, so 64 entries and a max of 64 do not
        // cut it short.
        std::vector<Point> out(64);
        const int32_t n = TraceLinePoints({0, 0}, e, out.data(), 0, 64);
        const int32_t ax = e.x < 0 ? -e.x : e.x;
        const int32_t ay = e.y < 0 ? -e.y : e.y;
        ASSERT_EQ(n, (ax > ay ? ax : ay) + 1);
        EXPECT_EQ(out[n - 1].x, e.x);
        EXPECT_EQ(out[n - 1].y, e.y);
        for (int32_t i = 1; i < n; ++i) {
            const int32_t dx = out[i].x - out[i - 1].x;
            const int32_t dy = out[i].y - out[i - 1].y;
            EXPECT_LE(dx * dx, 1);
            EXPECT_LE(dy * dy, 1);
            // The longer axis must advance at each step. On a diagonal both do, and checking x is
            // enough there because the count and end point fix y.
            EXPECT_EQ(ax >= ay ? dx * dx : dy * dy, 1) << i;
        }
    }
}

class SampleAlongLineTest : public ::testing::Test {
protected:
    // 5 x 3 image in rows of 8 bytes; the padding holds 0xEE, which must
    // never be read as a sample.
    static constexpr int32_t kW = 5, kH = 3, kStride = 8;
    void SetUp() override {
        image.assign(kStride * kH, 0xEE);
        // The value encodes the position: 23 is column 3 of row 2. The fill 7 and the marker 0x55
        // are not among these values, so a wrong source can be told apart.
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x) image[y * kStride + x] = static_cast<uint8_t>(10 * y + x);
    }
    std::vector<uint8_t> image;
};

TEST_F(SampleAlongLineTest, ReadsGreyAlongTheWalkAndFillsOutside) {
    struct Case {
        int32_t x0, y0, x1, y1, count, max;
        std::vector<uint8_t> expected;
    };
    // In the second case the walk enters at x = 0 and leaves after x = 4, so two fills stand on
    // each side. In the third the count of 5 carries it below the last row.
    const Case cases[] = {
        {0, 0, 4, 2, 0, 16, {0, 11, 12, 23, 24}},
        {-2, 1, 6, 1, 0, 16, {7, 7, 10, 11, 12, 13, 14, 7, 7}},
        {4, 0, 4, 2, 5, 16, {4, 14, 24, 7, 7}},
        {0, 0, 4, 0, 0, 3, {0, 1, 2}},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> out(16, 0x55);
        std::vector<Point> pts(16);
        const int32_t n = SampleAlongLine(image.data(), kW, kH, kStride, c.x0, c.y0, c.x1, c.y1,
                                          out.data(), c.count, c.max, 7);
        ASSERT_EQ(n, static_cast<int32_t>(c.expected.size()));
        for (int32_t i = 0; i < n; ++i) EXPECT_EQ(out[i], c.expected[i]) << i;
        EXPECT_EQ(out[n], 0x55);

        std::vector<uint8_t> out2(16);
        const int32_t n2 = SampleAlongLineWithPoints(image.data(), kW, kH, kStride, c.x0, c.y0, c.x1,
                                                     c.y1, pts.data(), out2.data(), c.count, c.max, 7);
        ASSERT_EQ(n2, n);
        std::vector<Point> walk(16);
        // The points variant must report the walk's coordinates even where the sample is only a
        // fill.
        ASSERT_EQ(TraceLinePoints({c.x0, c.y0}, {c.x1, c.y1}, walk.data(), c.count, c.max), n);
        for (int32_t i = 0; i < n; ++i) {
            EXPECT_EQ(out2[i], out[i]);
            EXPECT_EQ(pts[i].x, walk[i].x);
            EXPECT_EQ(pts[i].y, walk[i].y);
        }
    }
}

// The samples are the pixels of the walk TraceLinePoints gives, fill outside:
// random lines inside the image (the stepped-pointer path), leaving it,
// beyond it, single points, counts past the end and room cut short.
TEST(SampleAlongLine, SamplesArePixelsOfTheTracedWalk) {
    uint32_t seed = 4242u;
    // The generator has a fixed start, so a failure repeats with the same lines. The shift drops
    // its low bits, which vary least.
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    const int w = 97, h = 61, stride = 103;
    std::vector<uint8_t> image(static_cast<size_t>(stride) * h);
    for (uint8_t& p : image) p = static_cast<uint8_t>(next());
    int inside = 0, leaving = 0;
    for (int k = 0; k < 3000; ++k) {
        // Gives -20 to n + 19, so end points may fall up to 20 pixels outside on either side. The
        // cast comes before the subtraction, as unsigned arithmetic would wrap below zero.
        const auto coord = [&next](int n) { return static_cast<int32_t>(next() % (n + 40)) - 20; };
        const int32_t x0 = coord(w), y0 = coord(h);
        // Multiples of 7 give vertical lines, multiples of 11 horizontal ones, and multiples of 77
        // a single point.
        const int32_t x1 = k % 7 == 0 ? x0 : coord(w), y1 = k % 11 == 0 ? y0 : coord(h);
        const int32_t count = k % 3 == 0 ? static_cast<int32_t>(next() % 200) : 0;
        const int32_t max = k % 5 == 0 ? 1 + static_cast<int32_t>(next() % 40) : 300;
        const uint8_t fill = static_cast<uint8_t>(k);
        // Enough room: a walk to the end has at most 137 points and a drawn count is at most 199.
        std::vector<Point> walk(300);
        const int32_t n = TraceLinePoints({x0, y0}, {x1, y1}, walk.data(), count, max);
        std::vector<uint8_t> expected(300, 0x55), actual(300, 0x55);
        for (int32_t i = 0; i < n; ++i) {
            const Point p = walk[static_cast<size_t>(i)];
            expected[static_cast<size_t>(i)] =
                p.x >= 0 && p.x < w && p.y >= 0 && p.y < h ? image[static_cast<size_t>(p.y) * stride + p.x] : fill;
        }
        ASSERT_EQ(SampleAlongLine(image.data(), w, h, stride, x0, y0, x1, y1, actual.data(), count, max, fill), n)
            << x0 << "," << y0 << " " << x1 << "," << y1 << " count " << count << " max " << max;
        // Compares the full 300 bytes, so the 0x55 tail beyond n must be intact too.
        ASSERT_EQ(actual, expected) << x0 << "," << y0 << " " << x1 << "," << y1 << " count " << count << " max " << max;
        // Judged by the end points alone; a count that runs past the end may still leave the
        // image.
        const bool in = x0 >= 0 && x0 < w && y0 >= 0 && y0 < h && x1 >= 0 && x1 < w && y1 >= 0 && y1 < h;
        (in ? inside : leaving) += 1;
    }
    // Makes sure the draws cover both kinds of line in quantity, otherwise one path could go
    // nearly untested.
    EXPECT_GT(inside, 500);
    EXPECT_GT(leaving, 500);
}

TEST_F(SampleAlongLineTest, StrideBelowWidthCountsAsWidth) {
    std::vector<uint8_t> tight(kW * kH);
    for (int32_t i = 0; i < kW * kH; ++i) tight[i] = static_cast<uint8_t>(i);
    uint8_t out[3];
    // A stride of 0 is taken as the width of 5, so column 1 reads indexes 1, 6 and 11.
    ASSERT_EQ(SampleAlongLine(tight.data(), kW, kH, 0, 1, 0, 1, 2, out, 0, 3, 0), 3);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 6);
    EXPECT_EQ(out[2], 11);
}

// A max of 0 is an error, while a count of 0 is the normal request to walk to the end.
TEST_F(SampleAlongLineTest, BadArguments) {
    uint8_t out[4];
    Point pts[4];
    EXPECT_EQ(SampleAlongLine(nullptr, kW, kH, kStride, 0, 0, 1, 1, out, 0, 4, 0), -5);
    EXPECT_EQ(SampleAlongLine(image.data(), 0, kH, kStride, 0, 0, 1, 1, out, 0, 4, 0), -5);
    EXPECT_EQ(SampleAlongLine(image.data(), kW, -1, kStride, 0, 0, 1, 1, out, 0, 4, 0), -5);
    EXPECT_EQ(SampleAlongLine(image.data(), kW, kH, kStride, 0, 0, 1, 1, nullptr, 0, 4, 0), -5);
    EXPECT_EQ(SampleAlongLine(image.data(), kW, kH, kStride, 0, 0, 1, 1, out, 0, 0, 0), -5);
    EXPECT_EQ(SampleAlongLineWithPoints(image.data(), kW, kH, kStride, 0, 0, 1, 1, nullptr, out, 0, 4, 0), -5);
    EXPECT_EQ(SampleAlongLineWithPoints(image.data(), kW, kH, kStride, 0, 0, 1, 1, pts, nullptr, 0, 4, 0), -5);
}

}  // namespace
