// The segment stage against a plain reading of its algorithm: every group
// filled with FloodFillRegion, kept by its box, fitted, oriented and tested
// for straightness point by point, then merged, joined and sieved. Random
// edge maps of several densities (also maps like the linear locator's, with
// no two edge pixels side by side in a row, and maps with long straight
// runs, and maps with solid blocks, fitted in closed form), several minimum
// lengths: the same segments in the same order, and
// the map cleared.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "decoders/framework/edge_segments.h"
#include "decoders/framework/image_ops.h"

namespace {

// Owns one segment list for the length of a scope. The destructor frees it even when a failed
// ASSERT leaves the test early.
struct Segments {
    DynArray a{};
    Segments() { DynArrayInit(&a, sizeof(Segment)); }
    ~Segments() { DynArrayFree(&a); }
    Segment at(int i) const { return static_cast<const Segment*>(a.data)[i]; }
};

// Takes the map by value: the fills use up this copy, so the caller's map is still whole for the
// stage under test. Fitted segments are pushed to out, which is then merged, joined and sieved in
// place.
int32_t ReferenceExtract(std::vector<uint8_t> map, int w, int h, const std::vector<int16_t>& gx,
                         const std::vector<int16_t>& gy, int minLength, int merge, int join,
                         int minKeep, DynArray* out) {
    DynArray points{};
    DynArrayInit(&points, sizeof(Point));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Relies on the fill clearing a group's pixels, so each group is met once, at its
            // first pixel in row order. That order fixes the order of the pushed segments.
            if (map[static_cast<size_t>(y) * w + x] == 0) continue;
            DynArrayClear(&points);
            Box box{};
            const int n = FloodFillRegion(map.data(), w, h, w, x, y, 0, 0, &points, &box);
            EXPECT_GT(n, 0);
            // Extents are one less than the pixel count: an upright run of 10 pixels has extent 9
            // and stays at minLength 9, while one of 9 pixels goes. One long side is enough to
            // stay.
            if (box.maxX - box.minX < minLength && box.maxY - box.minY < minLength) continue;
            const Point* p = static_cast<const Point*>(points.data);
            // Summed over the listed points, so a point listed twice counts twice. Gradients here
            // stay within 400 either way, so the int32_t casts below would need over five million
            // points to overflow.
            long long sx = 0, sy = 0;
            for (int i = 0; i < points.count; ++i) {
                sx += gx[static_cast<size_t>(p[i].y) * w + p[i].x];
                sy += gy[static_cast<size_t>(p[i].y) * w + p[i].x];
            }
            const int o = GradientOctant(static_cast<int32_t>(sx), static_cast<int32_t>(sy));
            Line line{};
            Segment s{};
            // The longer side of the box picks the fit, and a square box takes the upright branch.
            // The ends lie on the box's outer columns or rows, with the other coordinate read off
            // the fitted line.
            if (box.maxX - box.minX > box.maxY - box.minY) {
                FitLineLeastSquares(p, points.count, 0, &line);
                const int ya = LineYAtX(line.a, line.b, line.c, box.minX);
                const int yb = LineYAtX(line.a, line.b, line.c, box.maxX);
                // The gradient's octant sets the direction: a sum of (0, 300) is octant 2, so the
                // segment runs from maxX back to minX.
                s = o <= 4 ? Segment{box.maxX, yb, box.minX, ya} : Segment{box.minX, ya, box.maxX, yb};
            } else {
                FitLineLeastSquares(p, points.count, 1, &line);
                const int xa = LineXAtY(line.a, line.b, line.c, box.minY);
                const int xb = LineXAtY(line.a, line.b, line.c, box.maxY);
                // A sum of (-400, 0) is octant 4 and runs from maxY up to minY; (400, 0) is octant
                // 1 and runs down.
                s = (o >= 4 && o <= 6) ? Segment{xb, box.maxY, xa, box.minY}
                                       : Segment{xa, box.minY, xb, box.maxY};
            }
            const long long L2 = static_cast<long long>(s.x1 - s.x0) * (s.x1 - s.x0) +
                                 static_cast<long long>(s.y1 - s.y0) * (s.y1 - s.y0);
            long long E = 0;
            for (int i = 0; i < points.count; ++i) {
                // The cross product is the point's distance from the line times the segment's
                // length. For (7,2)-(7,11) and the point (8,7) it is 72 + 14 - 77 = 9, which is
                // distance 1 at length 9.
                const long long e = std::llabs(static_cast<long long>(p[i].x) * (s.y1 - s.y0) +
                                               static_cast<long long>(p[i].y) * (s.x0 - s.x1) +
                                               static_cast<long long>(s.y0) * s.x1 -
                                               static_cast<long long>(s.y1) * s.x0);
                if (e > E) E = e;
            }
            // Tolerance in pixels, by integer division: 0 below 20 points, 2 for 45, capped at 3
            // from 60 on.
            const long long t = points.count / 20 < 3 ? points.count / 20 : 3;
            // Both sides are squared, which avoids a root and a division by the length. A
            // one-pixel group has equal ends, so both sides are 0 and it passes.
            if (static_cast<double>(E) * E > static_cast<double>(t * t) * static_cast<double>(L2)) continue;
            DynArrayPush(out, &s);
        }
    DynArrayFree(&points);
    // Merging and joining come before the sieve, so that short pieces can still become part of a
    // longer segment.
    MergeEdgeSegments(out, merge);
    JoinEdgeSegments(out, join);
    for (int i = 0; i < out->count;) {
        Segment* s = static_cast<Segment*>(out->data);
        const long long dx = s[i].x1 - s[i].x0, dy = s[i].y1 - s[i].y0;
        // The last segment fills the gap and i stays put, so the moved one is tested too. This
        // reorders the list, and the test compares order, so an erase that shifts elements would
        // not match.
        if (dx * dx + dy * dy < static_cast<long long>(minKeep) * minKeep) {
            s[i] = s[out->count - 1];
            --out->count;
        } else {
            ++i;
        }
    }
    return out->count;
}

enum class Kind { Scattered, NoSideBySide, Lines, Blocks };

TEST(EdgeSegmentsReference, SameSegmentsAsThePlainAlgorithmOnRandomMaps) {
    const int w = 71, h = 53;
    uint32_t seed = 2024u;
    // One fixed-seed sequence runs through all cases, so an added or dropped draw changes every
    // later map. The shift discards the low bits, which repeat quickly in such a generator.
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    int kept = 0, cases = 0;
    for (Kind kind : {Kind::Scattered, Kind::NoSideBySide, Kind::Lines, Kind::Blocks})
        for (int density : {8, 25, 50})
            for (int minLength : {0, 1, 3, 9}) {
                std::vector<uint8_t> map(static_cast<size_t>(w) * h, 0);
                std::vector<int16_t> gx(map.size()), gy(map.size());
                for (size_t i = 0; i < map.size(); ++i) {
                    // The cast to int comes before the subtraction, which would otherwise wrap in
                    // unsigned arithmetic; the range is -400 to 400.
                    gx[i] = static_cast<int16_t>(static_cast<int>(next() % 801) - 400);
                    gy[i] = static_cast<int16_t>(static_cast<int>(next() % 801) - 400);
                }
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        uint8_t& v = map[static_cast<size_t>(y) * w + x];
                        v = next() % 100 < static_cast<uint32_t>(density) ? 1 : 0;
                        // The left neighbour is already final because x ascends. Neighbours above
                        // and diagonal may still be set.
                        if (kind == Kind::NoSideBySide && x > 0 && map[static_cast<size_t>(y) * w + x - 1]) v = 0;
                    }
                if (kind == Kind::Lines)  // long straight and slanted edges over the noise
                    for (int k = 0; k < 6; ++k) {
                        const int x0 = static_cast<int>(next() % w), slope = static_cast<int>(next() % 5) - 2;
                        for (int y = 0; y < h; ++y) {
                            // Division truncates toward zero: slope 2 moves one column every 4
                            // rows, 13 columns by the last row.
                            const int x = x0 + slope * y / 8;
                            if (x >= 0 && x < w) map[static_cast<size_t>(y) * w + x] = 1;
                        }
                    }
                if (kind == Kind::Blocks)  // solid columns and rows, some on the border, kept apart from the noise
                    for (int k = 0; k < 8; ++k) {
                        const bool column = k % 2 == 0;
                        const int across = 1 + static_cast<int>(next() % 3);
                        // Gives 4 up to the full height or width, so the moduli for x0 and y0
                        // below are at least 1.
                        const int along = 4 + static_cast<int>(next() % (column ? h - 3 : w - 3));
                        const int bw = column ? across : along, bh = column ? along : across;
                        int x0 = static_cast<int>(next() % (w - bw + 1)), y0 = static_cast<int>(next() % (h - bh + 1));
                        if (k == 2) x0 = 0;
                        if (k == 4) y0 = h - bh;
                        // The box is widened by one pixel to clear a ring around the block,
                        // corners included since diagonal pixels connect. A later block's ring may
                        // cut an earlier block.
                        for (int y = y0 - 1; y <= y0 + bh; ++y)
                            for (int x = x0 - 1; x <= x0 + bw; ++x) {
                                if (x < 0 || y < 0 || x >= w || y >= h) continue;
                                const bool inside = x >= x0 && x < x0 + bw && y >= y0 && y < y0 + bh;
                                map[static_cast<size_t>(y) * w + x] = inside ? 1 : 0;
                            }
                    }
                Segments expected, actual;
                const int ne = ReferenceExtract(map, w, h, gx, gy, minLength, 4, 6, 3, &expected.a);
                std::vector<uint8_t> consumed = map;
                const int na = ExtractEdgeSegments(consumed.data(), w, h, w, gx.data(), gy.data(), minLength, 4,
                                                   6, 3, &actual.a);
                // Must stop the test on a mismatch, since the loop below indexes both lists up to
                // ne.
                ASSERT_EQ(na, ne) << static_cast<int>(kind) << " " << density << " " << minLength;
                for (int i = 0; i < ne; ++i) {
                    const Segment a = actual.at(i), e = expected.at(i);
                    ASSERT_TRUE(a.x0 == e.x0 && a.y0 == e.y0 && a.x1 == e.x1 && a.y1 == e.y1)
                        << static_cast<int>(kind) << " " << density << " " << minLength << " #" << i;
                }
                for (uint8_t v : consumed) ASSERT_EQ(v, 0);
                kept += ne;
                ++cases;
            }
    // 4 kinds x 3 densities x 4 minimum lengths; adjust it when a loop list changes.
    EXPECT_EQ(cases, 48);
    EXPECT_GT(kept, 50);  // the maps do give segments to compare
}

}  // namespace
