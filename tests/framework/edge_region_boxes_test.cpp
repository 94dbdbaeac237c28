// The region boxes of an edge map against FloodFillRegion met in row-major
// order: the same regions in the same order, each with its first pixel and
// its box, and the map left as it was. Maps wider than one 64-pixel word and
// not a multiple of it, with a row stride beyond the width, runs across the
// word boundaries, pixels one apart in a row, long diagonal chains and rows
// the same as the row above (upright bars). With a least span, the regions
// too small both ways are left out and the rest come in the same order; the
// widest maps make more regions than the list first holds, so small whole
// regions are dropped while the rows are still being read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <vector>

#include "decoders/framework/edge_region_boxes.h"
#include "decoders/framework/image_ops.h"

namespace {

struct Expected {
    int seedX, seedY;
    Box box;
};

std::vector<Expected> FloodFilled(std::vector<uint8_t> map, int w, int h, int stride) {
    std::vector<Expected> out;
    DynArray points{};
    DynArrayInit(&points, sizeof(Point));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (map[static_cast<size_t>(y) * stride + x] == 0) continue;
            DynArrayClear(&points);
            Box box{};
            EXPECT_GT(FloodFillRegion(map.data(), w, h, stride, x, y, 0, 0, &points, &box), 0);
            out.push_back(Expected{x, y, box});
        }
    DynArrayFree(&points);
    return out;
}

TEST(EdgeRegionBoxes, SameRegionsSeedsAndBoxesAsTheFloodFill) {
    uint32_t seed = 77u;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    int cases = 0;
    size_t regionsSeen = 0, regionsLeftOut = 0;
    int bigMaps = 0;
    for (const int w : {1, 7, 64, 65, 150, 640})
        for (const int density : {3, 20, 45, 70, 100})
            for (const int kind : {0, 1, 2}) {  // 1: no two edge pixels side by side; 2: rows repeated
                const bool apart = kind == 1;
                const int h = w == 640 ? 120 : 37, stride = w + 5;
                std::vector<uint8_t> map(static_cast<size_t>(stride) * h, 0);
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        uint8_t& v = map[static_cast<size_t>(y) * stride + x];
                        v = next() % 100 < static_cast<uint32_t>(density) ? static_cast<uint8_t>(1 + next() % 255) : 0;
                        if (apart && x > 0 && map[static_cast<size_t>(y) * stride + x - 1] != 0) v = 0;
                    }
                // A diagonal chain: regions joined late, seeds far from the box's left.
                for (int y = 0; y < h && w > 8; ++y) map[static_cast<size_t>(y) * stride + (w - 1 - y % w)] = 1;
                // Upright bars: a row the same as the one above, up to four times.
                for (int y = 1; y < h && kind == 2; ++y)
                    if (next() % 5 != 0)
                        std::copy_n(map.begin() + static_cast<std::ptrdiff_t>(y - 1) * stride, w,
                                    map.begin() + static_cast<std::ptrdiff_t>(y) * stride);
                // Bytes past the width belong to no row.
                for (int y = 0; y < h; ++y)
                    for (int x = w; x < stride; ++x) map[static_cast<size_t>(y) * stride + x] = 9;
                const std::vector<uint8_t> before = map;
                const std::vector<Expected> all = FloodFilled(map, w, h, stride);
                for (const int minSpan : {0, 3, 12}) {
                    std::vector<Expected> expected;
                    for (const Expected& e : all)
                        if (e.box.maxX - e.box.minX >= minSpan || e.box.maxY - e.box.minY >= minSpan) expected.push_back(e);
                    EdgeRegionBoxes boxes;
                    ASSERT_TRUE(FindEdgeRegionBoxes(map.data(), w, h, static_cast<size_t>(stride), minSpan, &boxes));
                    std::vector<Expected> actual;
                    for (int32_t i = 0; i < boxes.count; ++i) {
                        const EdgeRegionBox& r = boxes.regions[i];
                        if (minSpan > 0) {
                            EXPECT_EQ(r.parent, i);
                        }
                        if (r.parent == i) actual.push_back(Expected{r.seedX, r.seedY, Box{r.minX, r.seedY, r.maxX, r.maxY}});
                    }
                    // Small whole regions go while the map is read: the list
                    // never held all of them at once.
                    if (minSpan > 0 && all.size() > 4096) {
                        ++bigMaps;
                        EXPECT_LT(static_cast<size_t>(boxes.capacity), all.size() / 2) << w << " " << density;
                    }
                    EdgeRegionBoxesFree(&boxes);
                    ASSERT_EQ(actual.size(), expected.size()) << w << " " << density << " " << kind << " " << minSpan;
                    for (size_t i = 0; i < expected.size(); ++i) {
                        const Expected& a = actual[i];
                        const Expected& e = expected[i];
                        ASSERT_TRUE(a.seedX == e.seedX && a.seedY == e.seedY && a.box.minX == e.box.minX &&
                                    a.box.minY == e.box.minY && a.box.maxX == e.box.maxX && a.box.maxY == e.box.maxY)
                            << w << " " << density << " " << kind << " region " << i << ": seed " << a.seedX << ","
                            << a.seedY << " vs " << e.seedX << "," << e.seedY;
                    }
                    EXPECT_EQ(map, before);
                    regionsSeen += expected.size();
                    regionsLeftOut += all.size() - expected.size();
                    ++cases;
                }
            }
    EXPECT_EQ(cases, 270);
    EXPECT_GT(regionsSeen, 1000u);
    EXPECT_GT(regionsLeftOut, 5000u);
    EXPECT_GT(bigMaps, 0);
}

TEST(EdgeRegionBoxes, EmptyAndClearMapsHaveNoRegion) {
    EdgeRegionBoxes boxes;
    std::vector<uint8_t> clear(100 * 3, 0);
    ASSERT_TRUE(FindEdgeRegionBoxes(clear.data(), 100, 3, 100, 0, &boxes));
    EXPECT_EQ(boxes.count, 0);
    ASSERT_TRUE(FindEdgeRegionBoxes(clear.data(), 0, 3, 100, 5, &boxes));
    EXPECT_EQ(boxes.count, 0);
    EdgeRegionBoxesFree(&boxes);
}

}  // namespace
