/*
 * Checks FloodFillRegion by drawing small maps as text, filling from a seed and comparing the
 * returned count, the collected points, the bounding box and the map afterwards. BitMap turns a
 * drawing into padded pixels, and PointSet turns the filled points into a set that can be compared
 * with the cells of such a map. A non-negative result is the number of points pushed; -5 reports
 * bad arguments and -4 a failed allocation. The point list must be initialised by the caller
 * before the call and freed after it.
 */
#include "decoders/framework/image_ops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/framework/alloc_failure.h"

namespace {

// A 0/1 map drawn with '#' for 1 and '.' for 0, in rows of width + 2 bytes
// whose padding holds 7.
struct BitMap {
    // Pixel (x, y) lies at y * stride + x. A drawing 6 wide has stride 8, so (2, 1) is byte 10,
    // and bytes 6 and 7 of each row are padding.
    int32_t width = 0, height = 0, stride = 0;
    std::vector<uint8_t> px;

    // Needs at least one row, and rows as long as the first, because rows[0] alone sets the width.
    explicit BitMap(const std::vector<std::string>& rows) {
        height = static_cast<int32_t>(rows.size());
        width = static_cast<int32_t>(rows[0].size());
        stride = width + 2;
        px.assign(static_cast<size_t>(stride) * height, 7);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) px[y * stride + x] = rows[y][x] == '#' ? 1 : 0;
    }
    uint8_t At(int32_t x, int32_t y) const { return px[y * stride + x]; }
    // Scans only inside the width, so the padding value 7 never shows up as a cell.
    std::set<std::pair<int32_t, int32_t>> Cells(uint8_t value) const {
        std::set<std::pair<int32_t, int32_t>> s;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                if (At(x, y) == value) s.insert({x, y});
        return s;
    }
};

// Drops order and duplicates: a pixel pushed twice gives one entry. Tests therefore check
// arr.count separately.
std::set<std::pair<int32_t, int32_t>> PointSet(const DynArray& arr) {
    std::set<std::pair<int32_t, int32_t>> s;
    for (int32_t i = 0; i < arr.count; ++i) {
        const Point* p = static_cast<const Point*>(DynArrayAt(&arr, i));
        s.insert({p->x, p->y});
    }
    return s;
}

struct EraseCase {
    const char* name;
    std::vector<std::string> rows;
    // Has to lie on the blob to be erased; in these cases it is a cell drawn '#'.
    Point seed;
    std::vector<std::string> after;  // map after the blob is erased
    // Corners are inclusive: the 5 x 5 ring has the box (0, 0) to (4, 4).
    Box box;
    int32_t count;  // a pixel pushed twice before it is filled counts twice
};

// new value = border value = 0 on a 0/1 map erases one 8-connected blob.
TEST(FloodFillRegion, ErasesOneEightConnectedBlob) {
    const EraseCase cases[] = {
        {"diagonal touch at the end of a span",
         {"##....",
          "..##..",
          "....#.",
          "#....."},
         {0, 0},
         {"......",
          "......",
          "......",
          "#....."},
         {0, 0, 4, 2},
         5},
        {"diagonal touch upwards and to the left",
         {"...#",
          "..#.",
          ".#..",
          "#..#"},
         {0, 3},
         {"....",
          "....",
          "....",
          "...#"},
         {0, 0, 3, 3},
         4},
        {"ring with a hole and an island",
         {"#####.",
          "#...#.",
          "#.#.#.",
          "#...#.",
          "#####."},
         {2, 4},
         {"......",
          "......",
          "..#...",
          "......",
          "......"},
         {0, 0, 4, 4},
         17},  // (0, 3) is reached from below and from above
        {"blob at the right and bottom edges",
         {"......",
          "....##",
          "...###"},
         {5, 2},
         {"......",
          "......",
          "......"},
         {3, 1, 5, 2},
         5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BitMap map(c.rows);
        // The expected points are the cells that are 1 before and no longer 1 after. For the ring
        // that is 17 dark cells less the island, so 16, while the expected count is 17.
        const auto blob = [&] {
            BitMap before(c.rows);
            BitMap expectedAfter(c.after);
            auto all = before.Cells(1);
            for (const auto& cell : expectedAfter.Cells(1)) all.erase(cell);
            return all;
        }();
        DynArray points;
        ASSERT_TRUE(DynArrayInit(&points, sizeof(Point)));
        Box box{};
        const int32_t n = FloodFillRegion(map.px.data(), map.width, map.height, map.stride, c.seed.x,
                                          c.seed.y, 0, 0, &points, &box);
        EXPECT_EQ(n, c.count);
        // The count includes repeated pushes, so it must match the raw list length and not the
        // size of the set.
        EXPECT_EQ(points.count, n);
        EXPECT_EQ(PointSet(points), blob);
        BitMap expected(c.after);
        EXPECT_EQ(map.px, expected.px);  // padding untouched as well
        EXPECT_EQ(box.minX, c.box.minX);
        EXPECT_EQ(box.minY, c.box.minY);
        EXPECT_EQ(box.maxX, c.box.maxX);
        EXPECT_EQ(box.maxY, c.box.maxY);
        DynArrayFree(&points);
    }
}

// Here the new value 2 differs from the border value 1, so the fill spreads over whatever is
// neither of them, unlike the erasing cases where both are 0.
TEST(FloodFillRegion, FillsRegionBoundedByBorderValue) {
    // Fill the light region (0) bounded by dark pixels (1) with 2; the walk
    // along a row stops at the border pixels, the enclosed cell stays 0.
    BitMap map({"......",
                ".####.",
                ".#..#.",
                ".####.",
                "......"});
    map.px[2 * map.stride + 2] = 0;
    DynArray points;
    ASSERT_TRUE(DynArrayInit(&points, sizeof(Point)));
    Box box{};
    const int32_t n = FloodFillRegion(map.px.data(), map.width, map.height, map.stride, 0, 0, 2, 1,
                                      &points, &box);
    // The map has 20 light cells; removing the two enclosed ones leaves the 18 that can be reached
    // from (0, 0).
    auto outside = BitMap({"......", ".####.", ".#..#.", ".####.", "......"}).Cells(0);
    outside.erase({2, 2});
    outside.erase({3, 2});
    EXPECT_EQ(PointSet(points), outside);
    // Only a lower bound, since a pixel pushed twice raises n above the number of distinct cells.
    EXPECT_GE(n, static_cast<int32_t>(outside.size()));
    EXPECT_EQ(points.count, n);
    EXPECT_EQ(map.Cells(2), outside);
    EXPECT_EQ(map.At(2, 2), 0);
    EXPECT_EQ(map.At(3, 2), 0);
    EXPECT_EQ(box.minX, 0);
    EXPECT_EQ(box.maxX, 5);
    EXPECT_EQ(box.maxY, 4);
    DynArrayFree(&points);

    // Points and box are optional.
    BitMap again({"##.", "#.."});
    EXPECT_EQ(FloodFillRegion(again.px.data(), 3, 2, again.stride, 0, 0, 0, 0, nullptr, nullptr), 3);
    EXPECT_EQ(again.Cells(1).size(), 0u);
}

TEST(FloodFillRegion, ErrorsAndAllocationFailure) {
    BitMap map({"##", "##"});
    // Column 2 still lies inside the 4-byte row, but the seed is judged against the width of 2,
    // not the stride.
    EXPECT_EQ(FloodFillRegion(map.px.data(), 2, 2, map.stride, 2, 0, 0, 0, nullptr, nullptr), -5);
    EXPECT_EQ(FloodFillRegion(map.px.data(), 2, 2, map.stride, 0, -1, 0, 0, nullptr, nullptr), -5);
    EXPECT_EQ(FloodFillRegion(nullptr, 2, 2, 2, 0, 0, 0, 0, nullptr, nullptr), -5);
    DynArray wrongSize;
    // Elements of 4 bytes cannot hold a Point, so the list is refused as a bad argument.
    ASSERT_TRUE(DynArrayInit(&wrongSize, 4));
    EXPECT_EQ(FloodFillRegion(map.px.data(), 2, 2, map.stride, 0, 0, 0, 0, &wrongSize, nullptr), -5);
    DynArrayFree(&wrongSize);

    // A 20 x 20 blob: 400 points outgrow the initial 50 of the point list.
    BitMap big(std::vector<std::string>(20, std::string(20, '#')));
    DynArray points;
    // Initialised before the failing allocator is in place, so its first block does not use up the
    // single allocation allowed below.
    ASSERT_TRUE(DynArrayInit(&points, sizeof(Point)));
    {
        // The limit holds until the end of this scope, which is why each failure case has its own
        // block.
        FailingAllocator fail(1);  // the stack's first block, nothing more
        EXPECT_EQ(FloodFillRegion(big.px.data(), 20, 20, big.stride, 5, 5, 0, 0, &points, nullptr), -4);
    }
    {
        FailingAllocator fail(0);  // not even the stack
        EXPECT_EQ(FloodFillRegion(big.px.data(), 20, 20, big.stride, 5, 5, 0, 0, &points, nullptr), -4);
    }
    DynArrayFree(&points);
}

}  // namespace
