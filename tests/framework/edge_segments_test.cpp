// Edge segment extraction, shared by the linear and Han Xin decoders.
#include <gtest/gtest.h>

#include <vector>

#include "decoders/framework/edge_segments.h"

namespace {

struct EdgeMap {
    int w, h;
    std::vector<uint8_t> map;
    std::vector<int16_t> gx, gy;
    EdgeMap(int w_, int h_) : w(w_), h(h_), map(w_ * h_, 0), gx(w_ * h_, 0), gy(w_ * h_, 0) {}
    void Set(int x, int y, int16_t sx, int16_t sy) {
        map[y * w + x] = 1;
        gx[y * w + x] = sx;
        gy[y * w + x] = sy;
    }
};

struct List {
    DynArray a{};
    List() { DynArrayInit(&a, sizeof(Segment)); }
    ~List() { DynArrayFree(&a); }
    Segment at(int i) const { return static_cast<const Segment*>(a.data)[i]; }
};

TEST(EdgeSegments, GradientOctants) {
    const struct {
        int sx, sy, octant;
    } cases[] = {{5, 0, 1}, {5, 5, 1}, {1, 5, 2}, {0, 5, 2}, {-1, 5, 3}, {-5, 5, 4}, {-5, 0, 4},
                 {-5, -1, 5}, {-5, -5, 5}, {-1, -5, 6}, {0, -5, 7}, {1, -5, 7}, {5, -5, 8}, {5, -1, 8}};
    for (const auto& c : cases) EXPECT_EQ(GradientOctant(c.sx, c.sy), c.octant) << c.sx << "," << c.sy;
}

TEST(EdgeSegments, StraightnessAndPolarity) {
    for (int16_t sx : {-400, 400}) {
        EdgeMap m(20, 20);
        for (int y = 2; y < 12; ++y) m.Set(7, y, sx, 0);
        List out;
        ASSERT_EQ(ExtractEdgeSegments(m.map.data(), 20, 20, 20, m.gx.data(), m.gy.data(), 5, 0, 0, 0,
                                      &out.a), 1);
        const Segment s = out.at(0);
        EXPECT_EQ(s.x0, 7);
        EXPECT_EQ(s.x1, 7);
        if (sx < 0) {  // dark to light: upward
            EXPECT_EQ(s.y0, 11);
            EXPECT_EQ(s.y1, 2);
        } else {
            EXPECT_EQ(s.y0, 2);
            EXPECT_EQ(s.y1, 11);
        }
        for (uint8_t v : m.map) EXPECT_EQ(v, 0);  // consumed
    }
    // One pixel off the line: fewer than 20 points must be exactly straight.
    EdgeMap bent(20, 20);
    for (int y = 2; y < 12; ++y) bent.Set(y == 7 ? 8 : 7, y, 400, 0);
    List out;
    EXPECT_EQ(ExtractEdgeSegments(bent.map.data(), 20, 20, 20, bent.gx.data(), bent.gy.data(), 5, 0, 0,
                                  0, &out.a), 0);
    // Groups shorter than minLength are dropped, as are kept segments below minKeep.
    EdgeMap shortEdge(20, 20);
    for (int y = 2; y < 6; ++y) shortEdge.Set(3, y, 400, 0);
    EXPECT_EQ(ExtractEdgeSegments(shortEdge.map.data(), 20, 20, 20, shortEdge.gx.data(),
                                  shortEdge.gy.data(), 5, 0, 0, 0, &out.a), 0);
    EdgeMap mid(20, 20);
    for (int y = 2; y < 12; ++y) mid.Set(3, y, 400, 0);
    EXPECT_EQ(ExtractEdgeSegments(mid.map.data(), 20, 20, 20, mid.gx.data(), mid.gy.data(), 5, 0, 0,
                                  12, &out.a), 0);
}

TEST(EdgeSegments, MergeAndJoin) {
    for (int d : {5, 2}) {
        List l;
        const Segment a = {0, 0, 0, 10};
        const Segment b = {0, 13, 0, 23};
        DynArrayPush(&l.a, &a);
        DynArrayPush(&l.a, &b);
        const int n = MergeEdgeSegments(&l.a, d);
        if (d == 5) {
            ASSERT_EQ(n, 1);
            EXPECT_EQ(l.at(0).y0, 0);
            EXPECT_EQ(l.at(0).y1, 23);
        } else {
            EXPECT_EQ(n, 2);
        }
    }
    // Pieces off each other's line do not merge.
    List skew;
    const Segment a = {0, 0, 0, 10};
    const Segment b = {5, 12, 5, 22};
    DynArrayPush(&skew.a, &a);
    DynArrayPush(&skew.a, &b);
    EXPECT_EQ(MergeEdgeSegments(&skew.a, 20), 2);
    // Join appends the bridged segment; distance 0 joins nothing.
    List j;
    const Segment c = {0, 0, 0, 10};
    const Segment e = {0, 15, 0, 25};
    DynArrayPush(&j.a, &c);
    DynArrayPush(&j.a, &e);
    EXPECT_EQ(JoinEdgeSegments(&j.a, 0), 2);
    ASSERT_EQ(JoinEdgeSegments(&j.a, 8), 3);
    EXPECT_EQ(j.at(2).y0, 0);
    EXPECT_EQ(j.at(2).y1, 25);
}

TEST(EdgeSegments, DirectionalFallbackThreshold) {
    // A vertical step of contrast c has a Sobel magnitude of 4c: 68 passes
    // the fallback threshold 4096 of level 8 (no gradient above 70), 60 not.
    for (int contrast : {17, 15}) {
        std::vector<uint8_t> img(40 * 40, 100);
        for (int y = 0; y < 40; ++y)
            for (int x = 20; x < 40; ++x) img[y * 40 + x] = static_cast<uint8_t>(100 + contrast);
        std::vector<uint8_t> edges(40 * 40, 7);
        List v, h, d, ad;
        ASSERT_EQ(FindDirectionalSegments(img.data(), 40, 40, 40, edges.data(), 8, 10, 0, 0, 10, &v.a,
                                          &h.a, &d.a, &ad.a), 0);
        if (contrast == 17) {
            // The column is a maximum in the vertical and both diagonal
            // maps; the duplicates between the lists are removed again.
            EXPECT_EQ(v.a.count + d.a.count + ad.a.count, 2);
            EXPECT_EQ(h.a.count, 0);
            EXPECT_EQ(edges[20 * 40 + 19] | edges[20 * 40 + 20], 255);
        } else {
            EXPECT_EQ(v.a.count + h.a.count + d.a.count + ad.a.count, 0);
            for (uint8_t e : edges) EXPECT_EQ(e, 0);
        }
    }
    List v, h, d, ad;
    EXPECT_EQ(FindDirectionalSegments(nullptr, 4, 4, 4, nullptr, 8, 1, 0, 0, 1, &v.a, &h.a, &d.a, &ad.a),
              EDGE_SEGMENTS_BAD_ARGUMENT);
}

}  // namespace

namespace {

// The image-gradient entry must give exactly the segments of the array entry
// (the linear locator relies on it): bars of both polarities, some slanted,
// some touching the image border, over noise, with a padded stride.
TEST(EdgeSegments, ImageGradientsGiveTheSameSegmentsAsGradientArrays) {
    const int w = 97, h = 61, stride = 104;
    std::vector<uint8_t> image(static_cast<size_t>(stride) * h, 7);
    uint32_t seed = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1103515245u + 12345u;
            const int bar = ((x + y / 7) / 5) % 2 == 0 ? 40 : 210;
            image[static_cast<size_t>(y) * stride + x] = static_cast<uint8_t>(bar + (seed >> 28));
        }
    std::vector<int16_t> gx(static_cast<size_t>(w) * h), gy(gx.size());
    ASSERT_EQ(SobelGradients(image.data(), w, h, stride, gx.data(), gy.data()), EDGE_SEGMENTS_OK);
    std::vector<uint8_t> map(static_cast<size_t>(w) * h, 0);
    for (size_t i = 0; i < map.size(); ++i) map[i] = gx[i] * gx[i] > 4 * gy[i] * gy[i] + 10000 ? 1 : 0;
    for (int x = 0; x < w; x += 13) map[x] = map[static_cast<size_t>(h - 1) * w + x] = 1;  // border pixels
    std::vector<uint8_t> map2 = map;
    List fromArrays, fromImage;
    const int n1 = ExtractEdgeSegments(map.data(), w, h, w, gx.data(), gy.data(), 8, 4, 6, 5, &fromArrays.a);
    const int n2 = ExtractEdgeSegmentsOfImage(map2.data(), w, h, w, image.data(), stride, 8, 4, 6, 5,
                                              &fromImage.a);
    ASSERT_GT(n1, 4);
    ASSERT_EQ(n1, n2);
    for (int i = 0; i < n1; ++i) {
        const Segment a = fromArrays.at(i), b = fromImage.at(i);
        EXPECT_TRUE(a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1) << i;
    }
    EXPECT_EQ(map, map2);  // both cleared their maps
}

// Segments of the w x h map from the Sobel gradient arrays of the image and
// from the image itself (minimum length 3, no merging, joining or sieving):
// the same segments in the same order; *compared counts them.
void ExpectSameSegmentsFromImage(const std::vector<uint8_t>& image, int w, int h, int stride,
                                 const std::vector<uint8_t>& map, int* compared) {
    std::vector<int16_t> gx(static_cast<size_t>(w) * h), gy(gx.size());
    ASSERT_EQ(SobelGradients(image.data(), w, h, stride, gx.data(), gy.data()), EDGE_SEGMENTS_OK);
    std::vector<uint8_t> map1 = map, map2 = map;
    List fromArrays, fromImage;
    const int n1 = ExtractEdgeSegments(map1.data(), w, h, w, gx.data(), gy.data(), 3, 0, 0, 0, &fromArrays.a);
    const int n2 = ExtractEdgeSegmentsOfImage(map2.data(), w, h, w, image.data(), stride, 3, 0, 0, 0,
                                              &fromImage.a);
    ASSERT_EQ(n1, n2);
    for (int i = 0; i < n1; ++i) {
        const Segment a = fromArrays.at(i), b = fromImage.at(i);
        ASSERT_TRUE(a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1) << "#" << i;
    }
    *compared += n1;
}

// Pseudo-random numbers of 16 bits from a linear congruential generator.
struct Lcg {
    uint32_t seed;
    uint32_t operator()() {
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    }
};

// The same on short lines over a noisy image, many along or beside the
// image's sides (the gradient of a side pixel is 0), with random specks.
TEST(EdgeSegments, ImageGradientsGiveTheSameSegmentsOnRandomMaps) {
    const int w = 61, h = 43, stride = 64;
    Lcg next{4242};
    int compared = 0;
    for (int density : {0, 2, 4}) {
        std::vector<uint8_t> image(static_cast<size_t>(stride) * h);
        for (uint8_t& v : image) v = static_cast<uint8_t>(next());
        std::vector<uint8_t> map(static_cast<size_t>(w) * h, 0);
        for (uint8_t& v : map) v = next() % 100 < static_cast<uint32_t>(density) ? 1 : 0;
        // Short upright and lying lines, many along or beside the image's sides.
        for (int k = 0; k < 40; ++k) {
            const int sides[6] = {0, 1, w - 2, w - 1, static_cast<int>(next() % w), static_cast<int>(next() % w)};
            const bool upright = k % 2 == 0;
            const int at = upright ? sides[next() % 6] : static_cast<int>(next() % h) % 4 == 0 ? 1 : static_cast<int>(next() % h);
            const int length = 4 + static_cast<int>(next() % 12);
            const int from = static_cast<int>(next() % ((upright ? h : w) - length));
            for (int i = from; i < from + length; ++i)
                map[upright ? static_cast<size_t>(i) * w + at : static_cast<size_t>(at) * w + i] = 1;
        }
        // Solid blocks two or three pixels across, some on the sides
        // (fitted and summed over their box).
        for (int k = 0; k < 8; ++k) {
            const bool upright = k % 2 == 0;
            const int across = 2 + static_cast<int>(next() % 2), along = 5 + static_cast<int>(next() % 20);
            const int bw = upright ? across : along, bh = upright ? along : across;
            const int x0 = k < 2 ? (k == 0 ? 0 : w - bw) : static_cast<int>(next() % (w - bw + 1));
            const int y0 = k == 3 ? h - bh : k == 5 ? 0 : static_cast<int>(next() % (h - bh + 1));
            for (int y = y0; y < y0 + bh; ++y)
                for (int x = x0; x < x0 + bw; ++x) map[static_cast<size_t>(y) * w + x] = 1;
        }
        SCOPED_TRACE(density);
        ASSERT_NO_FATAL_FAILURE(ExpectSameSegmentsFromImage(image, w, h, stride, map, &compared));
    }
    EXPECT_GT(compared, 20);
}

// Solid blocks alone (summed over their box from the image), apart from
// each other, some on the image's sides: the same segments, ends in the same
// order (the gradient sum's sign decides it), as from gradient arrays.
TEST(EdgeSegments, ImageGradientsOfSolidBlocksGiveTheSameSegments) {
    const int w = 47, h = 39, stride = 48;
    Lcg next{77};
    int compared = 0;
    for (int round = 0; round < 30; ++round) {
        std::vector<uint8_t> image(static_cast<size_t>(stride) * h);
        for (uint8_t& v : image) v = static_cast<uint8_t>(next());
        std::vector<uint8_t> map(static_cast<size_t>(w) * h, 0);
        // Blocks in bands of their own: uprights in columns 12 apart, one
        // lying block along the top or bottom side.
        for (int k = 0; k < 4; ++k) {
            const int bw = 1 + static_cast<int>(next() % 3), bh = 5 + static_cast<int>(next() % 25);
            const int x0 = k == 0 ? 0 : k == 3 ? w - bw : 12 * k + static_cast<int>(next() % 4);
            const int y0 = 3 + static_cast<int>(next() % (h - bh - 6));
            for (int y = y0; y < y0 + bh; ++y)
                for (int x = x0; x < x0 + bw; ++x) map[static_cast<size_t>(y) * w + x] = 1;
        }
        const int ly = round % 2 == 0 ? 0 : h - 2 + static_cast<int>(next() % 2);
        for (int x = 6; x < w - 6; ++x) map[static_cast<size_t>(ly) * w + x] = 1;
        SCOPED_TRACE(round);
        ASSERT_NO_FATAL_FAILURE(ExpectSameSegmentsFromImage(image, w, h, stride, map, &compared));
    }
    EXPECT_GT(compared, 100);
}

}  // namespace

#include "decoders/framework/edge_region_fill.h"
#include "decoders/framework/image_ops.h"

namespace {

// The segment stage's own fill must list exactly what FloodFillRegion lists
// (the line fit sums in that order): same points, same order, duplicates
// included, same box, same map afterwards, on sparse and dense random maps,
// also maps of row maxima (no two edge pixels side by side, the one-pixel
// runs the fill takes a short path for).
TEST(EdgeSegments, RegionFillListsWhatTheFloodFillLists) {
    // Negative densities: row maxima; above 1000: sparse row maxima crossed
    // by chains (bar edges: straight down, a pixel aside now and then, some
    // reaching the image's sides, some touching each other).
    for (int density : {15, 45, 70, -40, -90, 1003, 1010}) {
        const int w = 53, h = 41;
        std::vector<uint8_t> a(static_cast<size_t>(w) * h), b;
        uint32_t seed = 99u + static_cast<uint32_t>(density);
        const bool chains = density > 1000;
        const bool rowMaxima = density < 0 || chains;
        const int percent = chains ? density - 1000 : rowMaxima ? -density : density;
        for (size_t i = 0; i < a.size(); ++i) {
            seed = seed * 1664525u + 1013904223u;
            a[i] = (seed >> 24) % 100 < static_cast<uint32_t>(percent) ? 1 : 0;
            if (rowMaxima && i % w != 0 && a[i - 1] != 0) a[i] = 0;
        }
        for (int c = 0; chains && c < 12; ++c) {
            seed = seed * 1664525u + 1013904223u;
            int x = static_cast<int>((seed >> 8) % w);
            const int top = static_cast<int>((seed >> 20) % (h / 2));
            for (int y = top; y < h; ++y) {
                seed = seed * 1664525u + 1013904223u;
                const int step = (seed >> 24) % 8;
                x += step == 0 ? -1 : step == 1 ? 1 : 0;
                x = x < 0 ? 0 : x >= w ? w - 1 : x;
                a[static_cast<size_t>(y) * w + x] = 1;
            }
        }
        b = a;
        DynArray pa{}, pb{};
        ASSERT_TRUE(DynArrayInit(&pa, sizeof(Point)));
        ASSERT_TRUE(DynArrayInit(&pb, sizeof(Point)));
        EdgeRegionFill fill;
        fill.map = b.data();
        fill.width = w;
        fill.height = h;
        fill.rowStep = static_cast<size_t>(w);
        int regions = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                if (a[static_cast<size_t>(y) * w + x] == 0) continue;
                ASSERT_NE(b[static_cast<size_t>(y) * w + x], 0);
                DynArrayClear(&pa);
                DynArrayClear(&pb);
                Box ba{}, bb{};
                const int na = FloodFillRegion(a.data(), w, h, w, x, y, 0, 0, &pa, &ba);
                const int nb = EdgeRegionFillRun(&fill, x, y, &pb, &bb);
                ASSERT_EQ(na, nb);
                ASSERT_EQ(pa.count, pb.count);
                const Point* qa = static_cast<const Point*>(pa.data);
                const Point* qb = static_cast<const Point*>(pb.data);
                for (int i = 0; i < pa.count; ++i)
                    ASSERT_TRUE(qa[i].x == qb[i].x && qa[i].y == qb[i].y) << density << " " << i;
                EXPECT_TRUE(ba.minX == bb.minX && ba.minY == bb.minY && ba.maxX == bb.maxX &&
                            ba.maxY == bb.maxY);
                ASSERT_EQ(a, b);
                ++regions;
            }
        EXPECT_GT(regions, 0);
        EdgeRegionFillFree(&fill);
        DynArrayFree(&pa);
        DynArrayFree(&pb);
    }
}

// A region that fills its box solid is listed once per pixel: the segment
// stage relies on it to take such a region from its box without filling.
TEST(EdgeSegments, RegionFillListsASolidBoxOncePerPixel) {
    const int w = 9, h = 8;
    int boxes = 0;
    for (int minY = 0; minY < h; ++minY)
        for (int maxY = minY; maxY < h; ++maxY)
            for (int minX = 0; minX < w; ++minX)
                for (int maxX = minX; maxX < w; ++maxX) {
                    std::vector<uint8_t> map(static_cast<size_t>(w) * h, 0);
                    for (int y = minY; y <= maxY; ++y)
                        for (int x = minX; x <= maxX; ++x) map[static_cast<size_t>(y) * w + x] = 1;
                    DynArray points{};
                    ASSERT_TRUE(DynArrayInit(&points, sizeof(Point)));
                    EdgeRegionFill fill;
                    fill.map = map.data();
                    fill.width = w;
                    fill.height = h;
                    fill.rowStep = static_cast<size_t>(w);
                    Box box{};
                    const int n = EdgeRegionFillRun(&fill, minX, minY, &points, &box);
                    std::vector<int> seen(map.size(), 0);
                    const Point* p = static_cast<const Point*>(points.data);
                    for (int i = 0; i < points.count; ++i) ++seen[static_cast<size_t>(p[i].y) * w + p[i].x];
                    EdgeRegionFillFree(&fill);
                    DynArrayFree(&points);
                    ASSERT_EQ(n, (maxX - minX + 1) * (maxY - minY + 1)) << minX << "," << minY << " " << maxX << "," << maxY;
                    for (int v : seen) ASSERT_LE(v, 1);
                    ++boxes;
                }
    EXPECT_EQ(boxes, 36 * 45);
}

}  // namespace

namespace {

// One-row runs with nothing below them are whole regions: shorter than the
// minimum length they go, at the minimum length they are segments; a run
// with an edge pixel diagonally below it is one region with that pixel.
TEST(EdgeSegments, SingleRowRunsAtTheMinimumLength) {
    const struct {
        int length;
        bool pixelBelow;
        int minLength;
        int expected;
    } cases[] = {{9, false, 10, 0}, {11, false, 10, 1}, {9, true, 10, 0}, {24, true, 20, 1}, {3, false, 0, 1}};
    for (const auto& c : cases) {
        EdgeMap m(30, 8);
        for (int x = 4; x < 4 + c.length; ++x) m.Set(x, 3, 0, 300);
        if (c.pixelBelow) m.Set(4 + c.length, 4, 0, 300);  // diagonal neighbour of the run's end
        List out;
        EXPECT_EQ(ExtractEdgeSegments(m.map.data(), 30, 8, 30, m.gx.data(), m.gy.data(), c.minLength, 0, 0, 0,
                                      &out.a),
                  c.expected)
            << c.length << " " << c.pixelBelow;
        for (uint8_t v : m.map) EXPECT_EQ(v, 0);
    }
}

}  // namespace
