// The perspective and paper-white looks of the QR second look, stage by
// stage: the nesting search for finder patterns, the grid fit through their
// corners (which tells the version apart), the reads of a steep view and of
// a fake symbol, and the paper-white level.
#include "decoders/qr/qr_binarize.h"
#include "decoders/qr/qr_nested_finder.h"
#include "decoders/qr/qr_sampling.h"
#include "decoders/qr/qr_second_look_tilt.h"
#include "decoders/qr/qr_second_look_white.h"
#include "tests/support/symbol_render.h"

#include <gtest/gtest.h>
#include <zint.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace vellum::qr;

// A steep view of a symbol: the far side a fifth of the near one, turned.
vt::GreyImage SteepView(const vt::SymbolMatrix& s, double angle) {
    vt::Placement p;
    p.modulePx = 5.0;
    p.angleDeg = angle;
    const double d = 0.40 * s.width * p.modulePx;
    const double o[8] = {d, d / 2, -d, d / 2, 0, 0, 0, 0};
    for (int i = 0; i < 8; ++i) p.cornerOffset[i] = o[i];
    auto f = vt::RenderToFrame(s, p);
    vt::AddNoise(f, 3.0, 17);
    return f;
}

// The symbol with its data modules replaced by a checkerboard: finder
// patterns, timing and format stay, no codeword block corrects.
vt::SymbolMatrix Spoiled(vt::SymbolMatrix s) {
    for (int y = 9; y < s.height - 9; ++y)
        for (int x = 9; x < s.width; ++x) s.modules[static_cast<size_t>(y) * s.width + x] = (x + y) % 2;
    return s;
}

struct Read {
    int nested = 0;
    int status = 0;
    std::string text;
};

Read ReadTilted(const vt::GreyImage& f) {
    std::vector<uint8_t> bin(f.pixels.size());
    EXPECT_EQ(BinarizeFrame(f.pixels.data(), f.width, f.height, f.width, bin.data()), 0);
    NestedFinder finders[kMaxNestedFinders];
    Read r;
    r.nested = FindNestedFinders(f.pixels.data(), bin.data(), f.width, f.height, f.width, finders, kMaxNestedFinders);
    std::vector<uint8_t> matrix(kMatrixBytes);
    SecondLookRead out{};
    r.status = ReadTiltedSymbol(f.pixels.data(), bin.data(), f.width, f.height, f.width, nullptr, 0, matrix.data(), &out);
    if (out.text != nullptr) r.text.assign(reinterpret_cast<const char*>(out.text), static_cast<size_t>(out.length));
    std::free(out.text);
    return r;
}

vt::SymbolMatrix Symbol(const std::string& data, int version) {
    vt::ZintOptions o;
    o.option1 = 2;
    o.option2 = version;
    return vt::MustEncode(BARCODE_QRCODE, data, o);
}

TEST(NestedFinders, SteepViewsReadThroughTheFittedGridAndFakesGiveNothing) {
    struct Case {
        int version;
        double angle;
        bool spoiled;
    };
    const Case cases[] = {{2, 0, false}, {4, 100, false}, {6, 215, false}, {2, 0, true}, {4, 100, true}};
    for (const Case& c : cases) {
        const std::string data = "STEEP " + std::to_string(c.version);
        auto s = Symbol(data, c.version);
        if (c.spoiled) s = Spoiled(s);
        const Read r = ReadTilted(SteepView(s, c.angle));
        // The three finder patterns, and an alignment pattern may nest as well.
        EXPECT_GE(r.nested, 3) << "version " << c.version << " angle " << c.angle;
        EXPECT_LE(r.nested, 4) << "version " << c.version << " angle " << c.angle;
        if (c.spoiled) {
            EXPECT_EQ(r.status, 0) << "version " << c.version;
            EXPECT_EQ(r.text, "");
        } else {
            EXPECT_EQ(r.status, 1) << "version " << c.version << " angle " << c.angle;
            EXPECT_EQ(r.text, data);
        }
    }
}

TEST(NestedFinders, NoiseAndBlankFramesHoldNone) {
    vt::GreyImage noise(320, 240, 128);
    vt::AddNoise(noise, 50.0, 3);
    EXPECT_EQ(ReadTilted(noise).nested, 0);
    EXPECT_EQ(ReadTilted(vt::GreyImage(200, 150, 230)).nested, 0);
    // A ring with a stone that is a disc, not a square, is no finder pattern.
    vt::GreyImage disc(120, 120, 230);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 120; ++x) {
            const double r = std::hypot(x - 60.0, y - 60.0);
            if (r < 12 || (r >= 20 && r < 28)) disc.at(x, y) = 20;
        }
    EXPECT_EQ(ReadTilted(disc).nested, 0);
}

// The fit through the finder corners of a known perspective map: exact for
// the right version, clearly off for its neighbours.
TEST(GridFit, RecoversAPerspectiveMapAndTellsTheVersionApart) {
    const GridMap truth{{9.0, 2.5, 40.0, -1.5, 7.0, 60.0, 0.004, 0.0015, 1.0}};
    const int version = 3, n = 4 * version + 17;
    const double outer[4][2] = {{1, 1}, {6, 1}, {6, 6}, {1, 6}};
    const double inner[4][2] = {{2, 2}, {5, 2}, {5, 5}, {2, 5}};
    auto modulePoints = [&](int side, Corner* out) {
        const int origins[3][2] = {{0, 0}, {side - 7, 0}, {0, side - 7}};
        int k = 0;
        for (const auto& o : origins)
            for (const auto* set : {outer, inner})
                for (int i = 0; i < 4; ++i) out[k++] = Corner{o[0] + set[i][0], o[1] + set[i][1]};
    };
    Corner module[24], image[24];
    modulePoints(n, module);
    for (int i = 0; i < 24; ++i) ASSERT_TRUE(truth.Map(module[i].x, module[i].y, &image[i].x, &image[i].y));
    GridMap fit{};
    double residual = -1;
    ASSERT_TRUE(FitGridMap(module, image, 24, &fit, &residual));
    EXPECT_LT(residual, 1e-6);
    double u = 0, v = 0, tu = 0, tv = 0;
    ASSERT_TRUE(fit.Map(n - 3.5, n - 3.5, &u, &v));
    ASSERT_TRUE(truth.Map(n - 3.5, n - 3.5, &tu, &tv));
    EXPECT_NEAR(u, tu, 1e-6);
    EXPECT_NEAR(v, tv, 1e-6);
    for (int other : {version - 1, version + 1}) {
        Corner wrong[24];
        modulePoints(4 * other + 17, wrong);
        ASSERT_TRUE(FitGridMap(wrong, image, 24, &fit, &residual));
        EXPECT_GT(residual, 0.5) << "version " << other;
    }
}

TEST(PaperWhite, LevelOnlyForPrintWithMidGreysUnderAPaperWhite) {
    // Paper white with black outlines around grey fills: the level lies
    // between the fills and the white.
    vt::GreyImage art(200, 200, 250);
    for (int y = 40; y < 160; ++y)
        for (int x = 40; x < 160; ++x) {
            const bool edge = x < 44 || x >= 156 || y < 44 || y >= 156;
            art.at(x, y) = edge ? 10 : static_cast<uint8_t>(60 + (x * 7 + y * 3) % 140);
        }
    const int level = PaperWhiteLevel(art.pixels.data(), art.width, art.height, art.width);
    EXPECT_GT(level, 200);
    EXPECT_LT(level, 250);
    // Plain black on white: no mid greys, nothing to add to the split.
    vt::GreyImage plain(200, 200, 250);
    for (int y = 40; y < 160; ++y)
        for (int x = 40; x < 160; ++x) plain.at(x, y) = (x / 10 + y / 10) % 2 ? 10 : 250;
    EXPECT_EQ(PaperWhiteLevel(plain.pixels.data(), plain.width, plain.height, plain.width), -1);
    // Flat grey and noise: no paper white.
    vt::GreyImage noise(200, 200, 128);
    vt::AddNoise(noise, 40.0, 9);
    EXPECT_EQ(PaperWhiteLevel(noise.pixels.data(), noise.width, noise.height, noise.width), -1);
}

// The sample counts four at a time into two tables are those of the plain
// one-at-a-time loop, on rows of every width modulo eight, a stride wider
// than the row, and the texture, noise and symbol frames the look meets.
TEST(PaperWhite, SampleCountsMatchThePlainLoop) {
    struct Frame {
        int width, height, stride;
        std::vector<uint8_t> grey;
    };
    std::vector<Frame> frames;
    uint32_t state = 12345u;
    for (int width : {21, 22, 23, 24, 25, 26, 27, 28, 29, 333, 640}) {
        const int height = width == 640 ? 480 : 37 + width % 5;
        const int stride = width + (width % 3);
        Frame f{width, height, stride, std::vector<uint8_t>(static_cast<size_t>(stride) * height)};
        for (auto& v : f.grey) {
            state = state * 1664525u + 1013904223u;
            v = static_cast<uint8_t>(state >> 24);
        }
        frames.push_back(std::move(f));
    }
    vt::GreyImage texture(640, 480, 128);
    vt::AddNoise(texture, 60, 150);
    vt::GaussianBlur(texture, 1.5);
    vt::ZintOptions o;
    o.option2 = 4;
    const auto symbol = vt::RenderToFrame(vt::MustEncode(BARCODE_QRCODE, "PAPER WHITE SAMPLES", o), vt::Placement{});
    for (const vt::GreyImage* g : {static_cast<const vt::GreyImage*>(&texture), &symbol})
        frames.push_back(Frame{g->width, g->height, g->width, g->pixels});
    for (const Frame& f : frames) {
        int64_t plain[256], fast[256];
        SetPaperWhiteShortcuts(false);
        PaperWhiteSamples(f.grey.data(), f.width, f.height, f.stride, plain);
        SetPaperWhiteShortcuts(true);
        PaperWhiteSamples(f.grey.data(), f.width, f.height, f.stride, fast);
        int64_t samples = 0;
        for (int i = 0; i < 256; ++i) {
            EXPECT_EQ(fast[i], plain[i]) << f.width << "x" << f.height << " grey " << i;
            samples += plain[i];
        }
        // Half the pixels of every other row.
        int64_t want = 0;
        for (int y = 0; y < f.height; y += 2) want += (f.width - (y & 2 ? 1 : 0) + 1) / 2;
        EXPECT_EQ(samples, want) << f.width << "x" << f.height;
    }
}

}  // namespace
