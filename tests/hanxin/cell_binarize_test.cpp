// Cell binarization against a plain per-cell reference, on sizes with
// remainder cells and padded rows.
#include "decoders/hanxin/cell_binarize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "tests/hanxin/camera_frames.h"
#include "tests/support/symbol_render.h"


namespace {

// Each cell's mid level between its darkest and lightest pixel; cells of
// less than the mean contrast filled by their high level against the mean
// threshold, the others thresholded at their own mid level.
std::vector<uint8_t> ReferenceCells(const std::vector<uint8_t>& img, int w, int h, int stride, int cw, int ch) {
    // One cell: its top left pixel and its darkest and lightest values.
    struct C {
        int x, y, lo, hi;
    };
    std::vector<C> cells;
    for (int y = 0; y < h; y += ch)
        for (int x = 0; x < w; x += cw) {
            // Starting at 255 and 0 lets the first pixel set both limits.
            C c{x, y, 255, 0};
            // The min cuts off cells at the right and bottom edge: a width of 101 with cells of 7
            // gives 14 full cells and one of 3 pixels.
            for (int yy = y; yy < std::min(h, y + ch); ++yy)
                for (int xx = x; xx < std::min(w, x + cw); ++xx) {
                    c.lo = std::min<int>(c.lo, img[static_cast<size_t>(yy * stride + xx)]);
                    c.hi = std::max<int>(c.hi, img[static_cast<size_t>(yy * stride + xx)]);
                }
            cells.push_back(c);
        }
    // Each cell counts once, whatever its size, so a narrow remainder cell weighs as much as a
    // full one.
    long sumT = 0, sumC = 0;
    for (const C& c : cells) {
        sumT += (c.lo + c.hi) / 2;
        sumC += c.hi - c.lo;
    }
    // Integer division drops fractions here and in each mid level, and the code under test has to
    // round the same way to match. The image must have at least one cell, or n is zero.
    const long n = static_cast<long>(cells.size()), meanT = sumT / n, meanC = sumC / n;
    std::vector<uint8_t> out = img;
    for (const C& c : cells)
        for (int yy = c.y; yy < std::min(h, c.y + ch); ++yy)
            for (int xx = c.x; xx < std::min(w, c.x + cw); ++xx) {
                uint8_t& p = out[static_cast<size_t>(yy * stride + xx)];
                // With cells of 10..20 and 100..200, meanT is (15 + 150) / 2 = 82 and meanC is 55.
                // The first has contrast 10 and high level 20, so it turns 0 as a whole; the
                // second splits at 150, where 149 gives 0 and 150 gives 255. Contrast equal to the
                // mean takes the second branch, so an evenly grey image becomes 255.
                if (c.hi - c.lo < meanC) p = c.hi < meanT ? 0 : 255;
                else p = p < (c.lo + c.hi) / 2 ? 0 : 255;
            }
    return out;
}

TEST(CellBinarizeTest, MatchesThePerCellReferenceWithRemaindersAndPadding) {
    struct Case {
        int w, h, stride, cw, ch;
    };
    // In turn: remainders both ways with padding, an exact 16 x 16 grid, a cell larger than the
    // image, and narrow cells with remainders and padding.
    const Case cases[] = {{101, 77, 109, 7, 5}, {640, 480, 640, 40, 30}, {33, 9, 33, 40, 30}, {17, 250, 20, 3, 16}};
    std::mt19937 rng(5);
    for (const Case& c : cases) {
        std::vector<uint8_t> img(static_cast<size_t>(c.stride) * static_cast<size_t>(c.h));
        // Blocks of different contrast, so that both kinds of cell occur.
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.stride; ++x) {
                // The spread is 1, 61 or 121, giving greys of exactly 100, 80..140 or 60..180.
                // Padding is filled too, so a stray write there shows up.
                const int spread = ((x / 11 + y / 9) % 3) * 60 + 1;
                img[static_cast<size_t>(y * c.stride + x)] = static_cast<uint8_t>(100 + static_cast<int>(rng() % spread) - spread / 3);
            }
        // The reference must run first, because BinarizeByCells overwrites img.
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
    // Pixels below the threshold get 1, the others 9, so 128 at threshold 128 gives 9. Narrowed to
    // a byte, -3 would act as 253 and 256 as 0, and those rows would fail.
    const Case cases[] = {{-3, 9, 9, 9}, {0, 9, 9, 9}, {1, 1, 9, 9}, {128, 1, 9, 9}, {255, 1, 1, 9}, {256, 1, 1, 1}};
    for (const Case& c : cases) {
        uint8_t px[3] = {0, 128, 255};
        ASSERT_EQ(hx::ThresholdBlock(px, 3, 1, 3, c.threshold, 1, 9), 0);
        EXPECT_EQ(px[0], c.zero) << c.threshold;
        EXPECT_EQ(px[1], c.mid) << c.threshold;
        EXPECT_EQ(px[2], c.full) << c.threshold;
    }
}

// The row-wide thresholding gives every pixel the per-cell form's value:
// noise, textures, frames of every camera class and without a symbol, cut
// to widths around the 16-pixel steps, with padded rows (left untouched)
// and other dark and light values.
TEST(CellBinarizeTest, RowThresholdsMatchThePlainForm) {
    std::vector<vt::GreyImage> frames;
    for (const double sigma : {45.0, 6.0}) {
        vt::GreyImage g(320, 240, 128);
        vt::AddNoise(g, sigma, static_cast<uint32_t>(sigma * 5));
        frames.push_back(g);
    }
    {
        vt::GreyImage g(256, 200, 128);
        vt::AddNoise(g, 60, 150);
        vt::GaussianBlur(g, 1.5);
        // Blurring flattens the noise, so contrast is stretched fivefold around 128: 118 becomes
        // 78, and 160 would be 288 and is cut to 255.
        for (auto& v : g.pixels) v = static_cast<uint8_t>(std::clamp((v - 128) * 5 + 128, 0, 255));
        frames.push_back(g);
    }
    for (int kind = 0; kind < 5; ++kind) frames.push_back(hxt::MakeEmptyFrame(kind, 3));
    for (int c = 0; c < static_cast<int>(hxt::FrameClass::kCount); ++c) {
        hxt::ClassFrame f;
        if (hxt::MakeClassFrame(static_cast<hxt::FrameClass>(c), c + 2, &f)) frames.push_back(f.image);
    }
    struct Cut {
        int w, h, pad;
    };
    // A zero takes the frame's full size. The other cuts must fit the smallest frame, such as the
    // 256 x 200 one above.
    const Cut cuts[] = {{0, 0, 0}, {0, 0, 5}, {15, 40, 0}, {33, 17, 3}, {47, 64, 9}, {203, 61, 0}};
    // Totals over all runs, padding included; the final checks use them to rule out agreement on
    // nearly uniform output.
    size_t dark = 0, pixels = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        const vt::GreyImage& g = frames[i];
        for (const Cut& cut : cuts) {
            // Padding holds the pixels that follow in the row, and past the frame's width the copy
            // below wraps to the row's start: with pad 5 on 640 columns, 640..644 repeat 0..4.
            const int w = cut.w == 0 ? g.width : cut.w, h = cut.h == 0 ? g.height : cut.h, stride = w + cut.pad;
            std::vector<uint8_t> img(static_cast<size_t>(stride) * static_cast<size_t>(h));
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < stride; ++x)
                    img[static_cast<size_t>(y) * stride + x] = g.pixels[static_cast<size_t>(y) * g.width + x % g.width];
            for (const uint8_t lightValue : {uint8_t{255}, uint8_t{9}}) {
                const uint8_t darkValue = lightValue == 255 ? 0 : 1;
                std::vector<uint8_t> fast = img, plain = img;
                // About 16 cells each way plus a remainder: width 203 gives cells of 12 and a last
                // one of 11. The max is needed for width 15, where 15 / 16 is 0.
                ASSERT_EQ(hx::BinarizeByCells(fast.data(), w, h, stride, std::max(1, w / 16), std::max(1, h / 16), darkValue,
                                              lightValue),
                          0);
                ASSERT_EQ(hx::BinarizeByCellsPlain(plain.data(), w, h, stride, std::max(1, w / 16), std::max(1, h / 16),
                                                   darkValue, lightValue),
                          0);
                size_t differ = 0;
                for (size_t k = 0; k < fast.size(); ++k) differ += fast[k] != plain[k];
                EXPECT_EQ(differ, 0u) << "frame " << i << " " << w << " x " << h << " stride " << stride << " light "
                                      << int{lightValue};
                dark += static_cast<size_t>(std::count(plain.begin(), plain.end(), darkValue));
                pixels += plain.size();
            }
        }
    }
    // Both values are compared.
    EXPECT_GT(dark, pixels / 10);
    EXPECT_LT(dark, pixels - pixels / 10);
}

}  // namespace
