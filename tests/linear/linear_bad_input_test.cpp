// Images that hold no readable symbol: random noise, a single edge, tiny and
// empty images, a flat crop of a symbol, a symbol with a wrong check
// character. Each returns its status code without a result.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "tests/linear/linear_test_util.h"

namespace {

bool OnlyBlackAndWhite(const vt::GreyImage& img) {
    return std::all_of(img.pixels.begin(), img.pixels.end(),
                       [](uint8_t v) { return v == 0 || v == 255; });
}

// Runs the decoder on a copy and returns its status; *after receives the
// pixels the decoder left behind.
int32_t DecodeCopy(const vt::GreyImage& img, vt::GreyImage* after = nullptr) {
    const LinearParams p = lt::PipelineParams();
    vt::GreyImage work = img;
    const DecoderModule* m = GetLinearDecoderModule();
    ImageRecord rec{IMAGE_RECORD_MAGIC, 2, 0, static_cast<uint32_t>(work.width),
                    static_cast<uint32_t>(work.width), static_cast<uint32_t>(work.height),
                    work.pixels.data()};
    DecodeResult* result = nullptr;
    const int32_t s = m->decode(nullptr, const_cast<LinearParams*>(&p), &rec, &result, nullptr);
    if (s == 0) m->freeResults(result, 1);
    else EXPECT_EQ(result, nullptr);
    if (after != nullptr) *after = work;
    return s;
}

// Bars of the given module widths (first bar first), centred in a frame.
vt::GreyImage DrawBars(const std::vector<int32_t>& modules, int px, int w = 640, int h = 480) {
    vt::GreyImage img(w, h, 210);
    int total = 0;
    for (int32_t m : modules) total += m * px;
    int x = (w - total) / 2;
    for (size_t i = 0; i < modules.size(); ++i) {
        const int end = x + modules[i] * px;
        if (i % 2 == 0)
            for (int y = h / 2 - 80; y < h / 2 + 80; ++y)
                for (int xx = x; xx < end; ++xx) img.at(xx, y) = 30;
        x = end;
    }
    return img;
}

std::vector<int32_t> RowModules(int zint, const std::string& data) {
    const vt::SymbolMatrix m = vt::MustEncode(zint, data);
    std::vector<int32_t> w;
    int first = 0, last = m.width - 1;
    while (m.at(first, 0) == 0) ++first;
    while (m.at(last, 0) == 0) --last;
    for (int x = first; x <= last; ++x) {
        if (x == first || m.at(x, 0) != m.at(x - 1, 0)) w.push_back(0);
        ++w.back();
    }
    return w;
}

TEST(LinearBadInput, RandomImages) {
    const struct {
        int w, h;
    } sizes[] = {{640, 480}, {1, 1}, {3, 500}, {500, 3}, {17, 17}, {16, 15}, {333, 77}};
    std::mt19937 rng(1234);
    for (const auto& sz : sizes) {
        for (int kind = 0; kind < 3; ++kind) {
            vt::GreyImage img(sz.w, sz.h, 0);
            for (uint8_t& v : img.pixels) {
                const uint32_t r = rng();
                v = kind == 0 ? static_cast<uint8_t>(r) : kind == 1 ? ((r & 1) ? 255 : 0)
                                                                    : static_cast<uint8_t>(100 + r % 40);
            }
            // Random vertical stripes give edges, so the later stages run too.
            if (kind == 1 && sz.w > 20)
                for (int x = 0; x < sz.w; ++x) {
                    const uint8_t col = (rng() % 3 == 0) ? 20 : 230;
                    for (int y = 0; y < sz.h; ++y) img.at(x, y) = col;
                }
            const int32_t s = DecodeCopy(img);
            EXPECT_LT(s, 0) << sz.w << "x" << sz.h << " kind " << kind;
        }
    }
}

TEST(LinearBadInput, SingleEdgeAndNoEdge) {
    vt::GreyImage edge(320, 240, 220);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 160; ++x) edge.at(x, y) = 30;
    EXPECT_EQ(DecodeCopy(edge), -579);
    EXPECT_EQ(DecodeCopy(vt::GreyImage(320, 240, 128)), -578);
}

TEST(LinearBadInput, NoGuardPatternLeavesPixelsUntouched) {
    // Three broad bars: straight edges on a common line, but nothing that
    // looks like a start or stop pattern.
    const vt::GreyImage img = DrawBars({12, 10, 12, 10, 12}, 8);
    vt::GreyImage after;
    EXPECT_EQ(DecodeCopy(img, &after), -515);
    EXPECT_EQ(after.pixels, img.pixels);
}

TEST(LinearBadInput, WrongCheckCharacterGoesThroughBothPasses) {
    std::vector<int32_t> bars = RowModules(BARCODE_CODE128, "Wrong");
    const vt::GreyImage good = DrawBars(bars, 3);
    EXPECT_EQ(DecodeCopy(good), 0);
    const size_t check = bars.size() - 7 - 6;
    for (int i = 0; i < 6; ++i) bars[check + i] = bars[6 + i];
    vt::GreyImage after;
    EXPECT_EQ(DecodeCopy(DrawBars(bars, 3), &after), -562);
    // The second pass ran on the binarized image, left in the caller's buffer.
    EXPECT_TRUE(OnlyBlackAndWhite(after));
}

TEST(LinearBadInput, FlatCropSkipsTheSecondPass) {
    vt::Placement pl;
    pl.modulePx = 1.5;
    pl.quietModules = 10;
    const vt::GreyImage frame = lt::Render(BARCODE_CODE128, "Crop", pl);
    // 200 x 15 pixels around the symbol's centre row.
    vt::GreyImage crop(200, 15, 0);
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 200; ++x) crop.at(x, y) = frame.at(220 + x, 233 + y);
    vt::GreyImage after;
    const int32_t s = DecodeCopy(crop, &after);
    // The bars are found; what follows is the first pass's outcome, and the
    // image is never binarized (no tiles of 200/16 x 15/16 pixels exist).
    EXPECT_NE(s, -578);
    EXPECT_NE(s, -579);
    EXPECT_EQ(after.pixels, crop.pixels) << "status " << s;
    // Even a damaged crop that fails the first pass keeps its pixels.
    vt::GreyImage damaged = crop;
    for (int x = 95; x < 105; ++x)
        for (int y = 0; y < 15; ++y) damaged.at(x, y) = 128;
    const int32_t s2 = DecodeCopy(damaged, &after);
    EXPECT_LT(s2, 0);
    EXPECT_EQ(after.pixels, damaged.pixels) << "status " << s2;
}

}  // namespace
