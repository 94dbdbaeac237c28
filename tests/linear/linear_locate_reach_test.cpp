// The locate stage's test whether any region of the vertical-edge map spans
// the least extent, against a plain flood of every region measured: the
// same answer on maps of row maxima (no two edge pixels side by side in a
// row) of every density, on chains that span exactly the extent or one
// pixel less, down, across (zigzags over two rows), diagonally and winding
// back and forth across the bands the test floods, at the image's edges and
// on maps narrower or shorter than one 64-pixel word; maps with neighbours
// in a row are left to the segment stage. On real frames (noise, texture,
// text, a symbol) the vertical edge segments stay those of the plain map.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "decoders/framework/edge_segments.h"
#include "decoders/linear/locate.h"
#include "decoders/linear/locate_reach.h"
#include "tests/linear/linear_test_util.h"

namespace {

using vellum::linear::EdgeBitRows;

struct Map {
    int w, h;
    std::vector<uint8_t> px;  // w x h, stride w
    uint8_t& at(int x, int y) { return px[static_cast<size_t>(y) * w + x]; }
};

// Whether some 8-connected region spans minSpan across or down: every
// region flooded from its first pixel.
bool PlainMayHoldSpan(const Map& m, int minSpan) {
    std::vector<uint8_t> seen(m.px.size(), 0);
    std::vector<int> stack;
    for (int start = 0; start < m.w * m.h; ++start) {
        if (m.px[start] == 0 || seen[start] != 0) continue;
        int minX = m.w, maxX = -1, minY = m.h, maxY = -1;
        stack.assign(1, start);
        seen[start] = 1;
        while (!stack.empty()) {
            const int p = stack.back();
            stack.pop_back();
            const int x = p % m.w, y = p / m.w;
            minX = std::min(minX, x), maxX = std::max(maxX, x);
            minY = std::min(minY, y), maxY = std::max(maxY, y);
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int qx = x + dx, qy = y + dy;
                    if (qx < 0 || qy < 0 || qx >= m.w || qy >= m.h) continue;
                    const int q = qy * m.w + qx;
                    if (m.px[q] != 0 && seen[q] == 0) {
                        seen[q] = 1;
                        stack.push_back(q);
                    }
                }
        }
        if (maxX - minX >= minSpan || maxY - minY >= minSpan) return true;
    }
    return false;
}

bool FastMayHoldSpan(const Map& m, int minSpan, int stridePad) {
    // The bytes with a wider stride, filled past the width.
    const int stride = m.w + stridePad;
    std::vector<uint8_t> bytes(static_cast<size_t>(stride) * m.h, 7);
    for (int y = 0; y < m.h; ++y)
        for (int x = 0; x < m.w; ++x) bytes[static_cast<size_t>(y) * stride + x] = m.px[static_cast<size_t>(y) * m.w + x];
    EdgeBitRows rows;
    EXPECT_TRUE(vellum::linear::EdgeBitRowsAllocate(&rows, m.w, m.h));
    for (int y = 0; y < m.h; ++y) {
        // Rows one at a time and the whole map give the same bits.
        if (y % 2 == 0) vellum::linear::EdgeBitRowFromBytes(bytes.data() + static_cast<size_t>(y) * stride, y, &rows);
    }
    EdgeBitRows whole;
    EXPECT_TRUE(vellum::linear::EdgeBitRowsAllocate(&whole, m.w, m.h));
    vellum::linear::EdgeBitRowsFromMap(bytes.data(), static_cast<size_t>(stride), &whole);
    for (int y = 1; y < m.h; y += 2)
        for (int i = 0; i < rows.wordsPerRow; ++i)
            rows.words[static_cast<size_t>(y) * rows.wordsPerRow + i] = whole.words[static_cast<size_t>(y) * whole.wordsPerRow + i];
    EXPECT_EQ(std::vector<uint64_t>(rows.words, rows.words + static_cast<size_t>(m.h) * rows.wordsPerRow),
              std::vector<uint64_t>(whole.words, whole.words + static_cast<size_t>(m.h) * whole.wordsPerRow));
    const bool may = vellum::linear::EdgeMapMayHoldSpan(rows, minSpan);
    vellum::linear::EdgeBitRowsFree(&rows);
    vellum::linear::EdgeBitRowsFree(&whole);
    return may;
}

// Row maxima at random: a pixel set with the given chance where its left
// neighbour is clear.
Map RandomApart(int w, int h, int percent, std::mt19937& rng) {
    Map m{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h, 0)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if ((x == 0 || m.at(x - 1, y) == 0) && static_cast<int>(rng() % 100) < percent) m.at(x, y) = 1;
    return m;
}

// A chain from (x, y) that steps down a row at a time, dx columns each
// step, for n steps (dx = 0: upright; 1: diagonal).
void Chain(Map& m, int x, int y, int dx, int n) {
    for (int k = 0; k <= n; ++k) m.at(x + dx * k, y + k) = 1;
}

// A zigzag across two rows: (x, y), (x + 1, y + 1), (x + 2, y), ... spanning
// n columns.
void Zigzag(Map& m, int x, int y, int n) {
    for (int k = 0; k <= n; ++k) m.at(x + k, y + (k % 2)) = 1;
}

TEST(LinearLocateReach, SameAnswerAsThePlainFlood) {
    std::mt19937 rng(2026);
    struct Case {
        std::string name;
        Map map;
        int minSpan;
    };
    std::vector<Case> cases;
    // Maps of every density; the densest make regions across whole bands.
    for (const int percent : {0, 2, 10, 25, 35, 45, 60})
        for (const auto& size : {std::pair{640, 480}, std::pair{150, 97}, std::pair{40, 300}, std::pair{300, 33}})
            for (const int minSpan : {3, 8, 56})
                cases.push_back({"random " + std::to_string(percent) + "% " + std::to_string(size.first) + "x" +
                                     std::to_string(size.second) + " span " + std::to_string(minSpan),
                                 RandomApart(size.first, size.second, percent, rng), minSpan});
    // Chains of exactly the span and of one pixel less, at offsets across
    // the band and word boundaries, in a clear map and in sparse noise.
    for (const int minSpan : {3, 4, 17, 56})
        for (const int offset : {0, 1, 13, 27, 28, 29, 61, 63, 64})
            for (const int less : {0, 1})
                for (const int kind : {0, 1, 2, 3}) {
                    const int n = minSpan - less;
                    Map m{200, 160, std::vector<uint8_t>(200u * 160u, 0)};
                    if (kind == 3) m = RandomApart(200, 160, 4, rng);
                    const int at = offset % 90;
                    if (kind == 0 || kind == 3) Chain(m, 5 + at, at, 0, n);   // down
                    if (kind == 1) Chain(m, 5 + at, at, 1, n);                // diagonal
                    if (kind == 2) Zigzag(m, at, 70 + at % 7, n);             // across
                    if (kind == 3) {
                        // The noise must not have joined the chain to anything longer.
                        for (int y = 0; y < 160; ++y)
                            for (int x = 0; x < 200; ++x)
                                if (x >= 3 + at && x <= 7 + at && y <= at + n + 2) m.at(x, y) = x == 5 + at && y >= at && y <= at + n;
                    }
                    cases.push_back({"chain kind " + std::to_string(kind) + " span " + std::to_string(minSpan) + " offset " +
                                         std::to_string(offset) + " less " + std::to_string(less),
                                     m, minSpan});
                }
    // Chains along the image's edges and corners, wide and tall.
    {
        Map m{130, 70, std::vector<uint8_t>(130u * 70u, 0)};
        Chain(m, 129, 0, 0, 69);
        cases.push_back({"right edge", m, 56});
        Map z{130, 70, std::vector<uint8_t>(130u * 70u, 0)};
        Zigzag(z, 0, 68, 129);
        cases.push_back({"bottom edge", z, 56});
        Map s{130, 70, std::vector<uint8_t>(130u * 70u, 0)};
        Zigzag(s, 73, 68, 56);
        cases.push_back({"bottom edge short", s, 57});
    }
    // Regions ending on the last row or column that span exactly the
    // extent (or one pixel less): only the last band or strip is crossed
    // whole by them.
    for (const int minSpan : {17, 56})
        for (const int less : {0, 1}) {
            const int n = minSpan - less;
            const std::string tail = " span " + std::to_string(minSpan) + " less " + std::to_string(less);
            Map down{130, 70, std::vector<uint8_t>(130u * 70u, 0)};
            Chain(down, 64, 69 - n, 0, n);
            cases.push_back({"last rows" + tail, down, minSpan});
            Map across{130, 70, std::vector<uint8_t>(130u * 70u, 0)};
            Zigzag(across, 129 - n, 30, n);
            cases.push_back({"last columns" + tail, across, minSpan});
        }
    // A serpent of upright runs four columns apart, joined over the top and
    // under the bottom in turn: in the columns (turned) each run is a row
    // of neighbours, and the flood winds back and forth. From row 50 the
    // runs cross a word boundary of the turned bits, entered on either side.
    for (const int columns : {10, 14, 15, 20})
        for (const int tall : {20, 30})
            for (const int top : {20, 50}) {
                Map m{160, 100, std::vector<uint8_t>(160u * 100u, 0)};
                const int bottom = top + tall - 1;
                for (int c = 0; c < columns; ++c) {
                    const int x = 10 + 4 * c;
                    for (int y = top; y <= bottom; ++y) m.at(x, y) = 1;
                    if (c + 1 == columns) continue;
                    const int step = c % 2 == 0 ? 1 : -1, end = c % 2 == 0 ? bottom : top;
                    m.at(x + 1, end + step) = 1;
                    m.at(x + 2, end + 2 * step) = 1;
                    m.at(x + 3, end + step) = 1;
                }
                cases.push_back({"serpent " + std::to_string(columns) + "x" + std::to_string(tall) + " from " +
                                     std::to_string(top),
                                 m, 56});
            }
    // Tiny maps.
    cases.push_back({"1x1", Map{1, 1, {1}}, 3});
    cases.push_back({"3x3 clear", Map{3, 3, std::vector<uint8_t>(9, 0)}, 3});

    int wide = 0, narrow = 0;
    for (const Case& c : cases) {
        const bool plain = PlainMayHoldSpan(c.map, c.minSpan);
        for (const int pad : {0, 3}) EXPECT_EQ(FastMayHoldSpan(c.map, c.minSpan, pad), plain) << c.name << " pad " << pad;
        (plain ? wide : narrow) += 1;
    }
    // Both answers are met often.
    EXPECT_GT(wide, 80);
    EXPECT_GT(narrow, 80);
}

TEST(LinearLocateReach, NeighboursInARowAreLeftToTheSegmentStage) {
    Map m{100, 100, std::vector<uint8_t>(10000, 0)};
    m.at(40, 40) = m.at(41, 40) = 1;  // one small region: no span, but not row maxima
    EXPECT_FALSE(PlainMayHoldSpan(m, 56));
    EXPECT_TRUE(FastMayHoldSpan(m, 56, 0));
    EXPECT_TRUE(FastMayHoldSpan(Map{100, 100, std::vector<uint8_t>(10000, 0)}, 2, 0));  // spans under 3
    EXPECT_FALSE(FastMayHoldSpan(Map{100, 100, std::vector<uint8_t>(10000, 0)}, 56, 0));
}

// The vertical-edge map by its definition, pixel by pixel, then the segment
// stage on it: the same segments as the locate stage (which tests the
// map's regions first) on frames that hold none and on one that holds bars.
std::vector<Segment> Segments(const std::vector<uint8_t>& image, int w, int h, bool plain, int32_t* status) {
    DynArray list;
    DynArrayInit(&list, sizeof(Segment));
    const int minExtent = (h / 10 + w / 10) >> 1;
    if (plain) {
        const auto I = [&](int x, int y) { return int{image[static_cast<size_t>(y) * w + x]}; };
        std::vector<uint8_t> map(image.size(), 0);
        std::vector<int> e(image.size(), 0), gx(e.size(), 0), gy(e.size(), 0);
        for (int y = 1; y + 1 < h; ++y)
            for (int x = 1; x + 1 < w; ++x) {
                const size_t i = static_cast<size_t>(y) * w + x;
                gx[i] = 2 * (I(x - 1, y) - I(x + 1, y)) + I(x - 1, y - 1) + I(x - 1, y + 1) - I(x + 1, y - 1) - I(x + 1, y + 1);
                gy[i] = 2 * (I(x, y - 1) - I(x, y + 1)) + I(x - 1, y - 1) + I(x + 1, y - 1) - I(x - 1, y + 1) - I(x + 1, y + 1);
                e[i] = gx[i] * gx[i] + gy[i] * gy[i];
            }
        for (int y = 1; y + 1 < h; ++y)
            for (int x = 1; x + 1 < w; ++x) {
                const size_t i = static_cast<size_t>(y) * w + x;
                map[i] = e[i] > 64 * 81 && gx[i] * gx[i] >= gy[i] * gy[i] && e[i] >= e[i - 1] && e[i] > e[i + 1];
            }
        const int32_t n = ExtractEdgeSegmentsOfImage(map.data(), w, h, w, image.data(), w, minExtent, 20, 20, 10, &list);
        *status = n == 0 ? -578 : 0;
    } else {
        *status = vellum::linear::FindVerticalEdgeSegments(image.data(), w, h, w, 9, minExtent, 20, 20, 10, &list);
    }
    const auto* s = static_cast<const Segment*>(list.data);
    std::vector<Segment> out(s, s + list.count);
    DynArrayFree(&list);
    return out;
}

TEST(LinearLocateReach, FramesKeepTheirSegments) {
    std::vector<std::pair<std::string, vt::GreyImage>> frames;
    for (const double sigma : {6.0, 20.0, 45.0}) {
        vt::GreyImage g(640, 480, 128);
        vt::AddNoise(g, sigma, static_cast<uint32_t>(sigma * 10));
        frames.emplace_back("noise " + std::to_string(sigma), g);
    }
    for (const double blur : {1.5, 4.0}) {
        vt::GreyImage g(320, 240, 128);
        vt::AddNoise(g, 60, static_cast<uint32_t>(blur * 100));
        vt::GaussianBlur(g, blur);
        for (auto& p : g.pixels) p = static_cast<uint8_t>(std::clamp((p - 128) * 5 + 128, 0, 255));
        frames.emplace_back("texture " + std::to_string(blur), g);
    }
    vt::Placement pl;
    pl.modulePx = 2.0;
    pl.angleDeg = 30;
    pl.barHeightPx = 70;
    frames.emplace_back("symbol", lt::Render(BARCODE_CODE128, "REACH-42", pl));
    vt::AddNoise(frames.back().second, 20, 5);
    int without = 0;
    for (const auto& [name, f] : frames) {
        int32_t fastStatus = 0, plainStatus = 0;
        const std::vector<Segment> fast = Segments(f.pixels, f.width, f.height, false, &fastStatus);
        const std::vector<Segment> plain = Segments(f.pixels, f.width, f.height, true, &plainStatus);
        EXPECT_EQ(fastStatus, plainStatus) << name;
        ASSERT_EQ(fast.size(), plain.size()) << name;
        for (size_t i = 0; i < fast.size(); ++i)
            EXPECT_TRUE(fast[i].x0 == plain[i].x0 && fast[i].y0 == plain[i].y0 && fast[i].x1 == plain[i].x1 &&
                        fast[i].y1 == plain[i].y1)
                << name << " segment " << i;
        without += plain.empty();
    }
    EXPECT_GE(without, 4);  // the noise and texture frames hold no segment
}

}  // namespace
