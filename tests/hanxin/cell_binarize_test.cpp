// Cell binarization against a plain per-cell reference, on sizes with
// remainder cells and padded rows.
#include "decoders/hanxin/cell_binarize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>


namespace {

// Each cell's mid level between its darkest and lightest pixel; cells of
// less than the mean contrast filled by their high level against the mean
// threshold, the others thresholded at their own mid level.
std::vector<uint8_t> ReferenceCells(const std::vector<uint8_t>& img, int w, int h, int stride, int cw, int ch) {
    struct C {
        int x, y, lo, hi;
    };
    std::vector<C> cells;
    for (int y = 0; y < h; y += ch)
        for (int x = 0; x < w; x += cw) {
            C c{x, y, 255, 0};
            for (int yy = y; yy < std::min(h, y + ch); ++yy)
                for (int xx = x; xx < std::min(w, x + cw); ++xx) {
                    c.lo = std::min<int>(c.lo, img[static_cast<size_t>(yy * stride + xx)]);
                    c.hi = std::max<int>(c.hi, img[static_cast<size_t>(yy * stride + xx)]);
                }
            cells.push_back(c);
        }
    long sumT = 0, sumC = 0;
    for (const C& c : cells) {
        sumT += (c.lo + c.hi) / 2;
        sumC += c.hi - c.lo;
    }
    const long n = static_cast<long>(cells.size()), meanT = sumT / n, meanC = sumC / n;
    std::vector<uint8_t> out = img;
    for (const C& c : cells)
        for (int yy = c.y; yy < std::min(h, c.y + ch); ++yy)
            for (int xx = c.x; xx < std::min(w, c.x + cw); ++xx) {
                uint8_t& p = out[static_cast<size_t>(yy * stride + xx)];
                if (c.hi - c.lo < meanC) p = c.hi < meanT ? 0 : 255;
                else p = p < (c.lo + c.hi) / 2 ? 0 : 255;
            }
    return out;
}

TEST(CellBinarizeTest, MatchesThePerCellReferenceWithRemaindersAndPadding) {
    struct Case {
        int w, h, stride, cw, ch;
    };
    const Case cases[] = {{101, 77, 109, 7, 5}, {640, 480, 640, 40, 30}, {33, 9, 33, 40, 30}, {17, 250, 20, 3, 16}};
    std::mt19937 rng(5);
    for (const Case& c : cases) {
        std::vector<uint8_t> img(static_cast<size_t>(c.stride) * static_cast<size_t>(c.h));
        // Blocks of different contrast, so that both kinds of cell occur.
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.stride; ++x) {
                const int spread = ((x / 11 + y / 9) % 3) * 60 + 1;
                img[static_cast<size_t>(y * c.stride + x)] = static_cast<uint8_t>(100 + static_cast<int>(rng() % spread) - spread / 3);
            }
        const std::vector<uint8_t> want = ReferenceCells(img, c.w, c.h, c.stride, c.cw, c.ch);
        ASSERT_EQ(hx::BinarizeByCells(img.data(), c.w, c.h, c.stride, c.cw, c.ch, 0, 255), 0);
        EXPECT_EQ(img, want) << c.w << "x" << c.h << " stride " << c.stride;  // padding untouched as well
    }
}

TEST(CellBinarizeTest, ThresholdsOutsideTheGreyRange) {
    struct Case {
        int threshold;
        uint8_t zero, mid, full;  // results for pixels 0, 128, 255
    };
    const Case cases[] = {{-3, 9, 9, 9}, {0, 9, 9, 9}, {1, 1, 9, 9}, {128, 1, 9, 9}, {255, 1, 1, 9}, {256, 1, 1, 1}};
    for (const Case& c : cases) {
        uint8_t px[3] = {0, 128, 255};
        ASSERT_EQ(hx::ThresholdBlock(px, 3, 1, 3, c.threshold, 1, 9), 0);
        EXPECT_EQ(px[0], c.zero) << c.threshold;
        EXPECT_EQ(px[1], c.mid) << c.threshold;
        EXPECT_EQ(px[2], c.full) << c.threshold;
    }
}

}  // namespace
