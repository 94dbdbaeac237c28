// The second look: what it reads that the first path misses (one table over
// the camera classes), that it leaves every first-path read alone, that it
// makes nothing of frames without a symbol, and its stages one by one.
#include <gtest/gtest.h>
#include <zint.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "decoders/framework/module_contract.h"
#include "decoders/framework/second_look.h"
#include "decoders/hanxin/second_look.h"
#include "decoders/hanxin/version_table.h"
#include "tests/hanxin/camera_frames.h"
#include "tests/hanxin/hanxin_test_util.h"

namespace {

using hxt::FrameClass;

struct SwitchGuard {
    ~SwitchGuard() { DecoderSetSecondLook(1); }
};

// Decodes with the second look off and on; also returns the caller's pixels
// as each call left them.
struct BothWays {
    hxt::ImageOutcome off, on;
    std::vector<uint8_t> pixelsOff, pixelsOn;
};

hxt::ImageOutcome DecodeKeeping(const vt::GreyImage& image, std::vector<uint8_t>* pixels) {
    const DecoderModule* mod = GetHanXinDecoderModule();
    *pixels = image.pixels;
    ImageRecord rec{IMAGE_RECORD_MAGIC, PIXEL_FORMAT_GREY8, 0, static_cast<uint32_t>(image.width),
                    static_cast<uint32_t>(image.width), static_cast<uint32_t>(image.height), pixels->data()};
    DecodeResult* result = nullptr;
    hxt::ImageOutcome out;
    out.status = mod->decode(nullptr, nullptr, &rec, &result, nullptr);
    if (result != nullptr) {
        out.text.assign(reinterpret_cast<const char*>(result->text), static_cast<size_t>(result->length));
        mod->freeResults(result, 1);
    }
    return out;
}

BothWays Decode(const vt::GreyImage& image) {
    SwitchGuard guard;
    BothWays b;
    DecoderSetSecondLook(0);
    b.off = DecodeKeeping(image, &b.pixelsOff);
    DecoderSetSecondLook(1);
    b.on = DecodeKeeping(image, &b.pixelsOn);
    return b;
}

hxt::ClassFrame Frame(FrameClass c, int index) {
    hxt::ClassFrame f;
    EXPECT_TRUE(hxt::MakeClassFrame(c, index, &f)) << hxt::FrameClassName(c) << " " << index;
    return f;
}

// Frames of every class that the first path does not read and the second
// look does (the benchmark runs 40 frames per class of the same recipe).
TEST(SecondLookTest, ReadsWhatTheFirstPathMisses) {
    struct Case {
        FrameClass c;
        int index;
    };
    const Case cases[] = {
        {FrameClass::kSmallModules, 6},  {FrameClass::kSmallModules, 5},  {FrameClass::kInverted, 3},
        {FrameClass::kInverted, 11},     {FrameClass::kMirrored, 6},      {FrameClass::kMirrored, 13},
        {FrameClass::kFalloff, 0},       {FrameClass::kFalloff, 9},       {FrameClass::kBlur, 3},
        {FrameClass::kPerspective, 20},  {FrameClass::kRotation38, 2},    {FrameClass::kUnevenLight, 1},
        {FrameClass::kUnevenLight, 11},  {FrameClass::kCameraMix, 16},
    };
    for (const Case& k : cases) {
        const hxt::ClassFrame f = Frame(k.c, k.index);
        const BothWays b = Decode(f.image);
        SCOPED_TRACE(std::string(hxt::FrameClassName(k.c)) + " frame " + std::to_string(k.index) + ", version " +
                     std::to_string(f.version));
        EXPECT_EQ(b.off.status, -2);
        EXPECT_EQ(b.on.status, 0);
        EXPECT_EQ(b.on.text, f.text);
        // The caller's pixels hold the first path's binarization either way.
        EXPECT_EQ(b.pixelsOn, b.pixelsOff);
    }
}

// Whatever the first path reads comes back unchanged, byte for byte, with the
// second look on: clean frames over the versions and the first-path reads of
// the harder classes.
TEST(SecondLookTest, FirstPathReadsUnchanged) {
    std::vector<vt::GreyImage> frames;
    for (int v : {1, 3, 8, 20, 33, 47}) {
        const vt::SymbolMatrix m = hxt::HanXinMatrix("unchanged " + std::to_string(v), v, 1 + v % 4);
        vt::Placement p;
        p.modulePx = std::min(5.0, 440.0 / (m.width + 8));
        p.angleDeg = 90.0 * (v % 4) + 5.0;
        frames.push_back(vt::RenderToFrame(m, p));
    }
    for (int i : {0, 1, 3}) frames.push_back(Frame(FrameClass::kPerspective, i).image);
    for (int i : {0, 3}) frames.push_back(Frame(FrameClass::kRotation38, i).image);
    frames.push_back(Frame(FrameClass::kCameraMix, 0).image);
    for (size_t i = 0; i < frames.size(); ++i) {
        const BothWays b = Decode(frames[i]);
        SCOPED_TRACE("frame " + std::to_string(i));
        ASSERT_EQ(b.off.status, 0);
        EXPECT_EQ(b.on.status, 0);
        EXPECT_EQ(b.on.text, b.off.text);
        EXPECT_EQ(b.pixelsOn, b.pixelsOff);
    }
}

// Noise, textures, blocks, stripes, flat grey and a QR symbol: no Han Xin text.
TEST(SecondLookTest, NoTextWithoutSymbol) {
    std::vector<vt::GreyImage> frames;
    for (int kind = 0; kind < 5; ++kind)
        for (int index : {1, 4}) frames.push_back(hxt::MakeEmptyFrame(kind, index));
    vt::Placement p;
    p.modulePx = 4;
    frames.push_back(vt::RenderToFrame(vt::MustEncode(BARCODE_QRCODE, "not a Han Xin symbol"), p));
    for (size_t i = 0; i < frames.size(); ++i) {
        const BothWays b = Decode(frames[i]);
        EXPECT_EQ(b.on.status, -2) << "frame " << i << ": " << b.on.text;
        EXPECT_TRUE(b.on.text.empty());
    }
}

// --- stages -----------------------------------------------------------------

hx::GreyView View(const vt::GreyImage& g) { return {g.pixels.data(), g.width, g.height}; }

// The local mean decides by ratio: the same symbol at a tenth of the light
// binarizes as at full light, and a flat area stays light.
TEST(SecondLookStagesTest, LocalMeanIgnoresTheLightLevel) {
    const vt::SymbolMatrix m = hxt::HanXinMatrix("level", 5, 2);
    vt::Placement p;
    p.modulePx = 5;
    p.dark = 20;
    p.light = 230;
    const vt::GreyImage bright = vt::RenderToFrame(m, p);
    p.dark = 2;
    p.light = 23;
    p.background = 20;
    const vt::GreyImage dim = vt::RenderToFrame(m, p);
    std::vector<uint8_t> a(bright.pixels.size()), b(dim.pixels.size());
    hx::BinarizeLocalMean(View(bright), 30, a.data());
    hx::BinarizeLocalMean(View(dim), 30, b.data());
    // Module centres agree everywhere.
    const double origin = 320 - m.width * 2.5;
    const double top = 240 - m.height * 2.5;
    int differ = 0;
    for (int r = 0; r < m.height; ++r)
        for (int c = 0; c < m.width; ++c) {
            const size_t i = static_cast<size_t>(top + 5 * r + 2.5) * 640 + static_cast<size_t>(origin + 5 * c + 2.5);
            differ += a[i] != b[i];
            EXPECT_EQ(a[i] == 0, m.at(c, r) == 1) << r << "," << c;
        }
    EXPECT_EQ(differ, 0);
    const vt::GreyImage flat(640, 480, 90);
    std::vector<uint8_t> f(flat.pixels.size());
    hx::BinarizeLocalMean(View(flat), 30, f.data());
    EXPECT_EQ(std::count(f.begin(), f.end(), 0), 0);
}

// Frames for comparing a stage with its plain form: noise (seeded by
// sigma * noiseSeed), contrast-stretched blurred textures, the empty kinds
// (emptySeed) and a symbol of every camera class (seed class + classSeed),
// as rendered and inverted.
std::vector<vt::GreyImage> StageFrames(int noiseSeed, int emptySeed, int classSeed) {
    std::vector<vt::GreyImage> frames;
    for (const double sigma : {45.0, 6.0}) {
        vt::GreyImage g(320, 240, 128);
        vt::AddNoise(g, sigma, static_cast<uint32_t>(sigma * noiseSeed));
        frames.push_back(g);
    }
    for (const double blur : {1.5, 4.0}) {
        vt::GreyImage g(256, 200, 128);
        vt::AddNoise(g, 60, static_cast<uint32_t>(blur * 10));
        vt::GaussianBlur(g, blur);
        for (auto& v : g.pixels) v = static_cast<uint8_t>(std::clamp((v - 128) * 5 + 128, 0, 255));
        frames.push_back(g);
    }
    for (int kind = 0; kind < 5; ++kind) frames.push_back(hxt::MakeEmptyFrame(kind, emptySeed));
    for (int c = 0; c < static_cast<int>(FrameClass::kCount); ++c) {
        hxt::ClassFrame f;
        if (!hxt::MakeClassFrame(static_cast<FrameClass>(c), c + classSeed, &f)) continue;
        frames.push_back(f.image);
        for (uint8_t& px : f.image.pixels) px = static_cast<uint8_t>(255 - px);
        frames.push_back(f.image);
    }
    return frames;
}

// The running sums and vector steps of the local mean give every pixel the
// summed-area table's result: noise, textures, symbols of every camera class
// (and inverted), flat and extreme frames, widths and heights around the
// 4-pixel blocks and the 16-pixel vectors, and the radii the views use.
TEST(SecondLookStagesTest, LocalMeanMatchesThePlainForm) {
    std::vector<vt::GreyImage> frames = StageFrames(3, 1, 1);
    frames.push_back(vt::GreyImage(64, 48, 255));
    frames.push_back(vt::GreyImage(64, 48, 0));
    {
        // Pixel pairs of 0 and 255: means whose threshold lies next to a
        // pixel value.
        vt::GreyImage g(96, 64, 0);
        for (size_t i = 0; i < g.pixels.size(); ++i) g.pixels[i] = (i / 3) % 2 != 0 ? 255 : 0;
        frames.push_back(g);
    }
    // Cut to sizes around the blocks and vectors.
    const vt::GreyImage source = frames[0];
    for (const int width : {16, 17, 19, 31, 33, 47, 203})
        for (const int height : {16, 18, 23}) {
            vt::GreyImage cut(width, height, 0);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    cut.pixels[static_cast<size_t>(y) * width + x] = source.pixels[static_cast<size_t>(y + 7) * source.width + x + 5];
            frames.push_back(cut);
        }
    size_t dark = 0, pixels = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        const vt::GreyImage& g = frames[i];
        for (const int radius : {8, 15, 30, 96}) {
            std::vector<uint8_t> fast(g.pixels.size(), 7), plain(g.pixels.size(), 9), steps(g.pixels.size(), 5);
            hx::BinarizeLocalMean(View(g), radius, fast.data());
            hx::BinarizeLocalMeanPlain(View(g), radius, plain.data());
            // In two steps, as the second look makes it: the pixel-noise
            // test's rows, then the others.
            const hx::LocalMeanBinarizer twoSteps(View(g), radius);
            twoSteps.Rows(steps.data(), hx::kNoiseRowStep, 0);
            twoSteps.Rows(steps.data(), 1, hx::kNoiseRowStep);
            size_t differ = 0, differSteps = 0;
            for (size_t k = 0; k < fast.size(); ++k) {
                differ += fast[k] != plain[k];
                differSteps += steps[k] != plain[k];
            }
            EXPECT_EQ(differ, 0u) << "frame " << i << " (" << g.width << " x " << g.height << ") radius " << radius;
            EXPECT_EQ(differSteps, 0u) << "frame " << i << " (" << g.width << " x " << g.height << ") radius " << radius;
            dark += static_cast<size_t>(std::count(plain.begin(), plain.end(), 0));
            pixels += plain.size();
        }
    }
    // Both colours are compared.
    EXPECT_GT(dark, pixels / 10);
    EXPECT_LT(dark, pixels - pixels / 10);
}

TEST(SecondLookStagesTest, EnlargeMirrorInvert) {
    vt::GreyImage g(4, 3, 100);
    g.at(1, 1) = 200;
    std::vector<uint8_t> big(8 * 6);
    hx::Enlarge2x(View(g), 0, 0, 4, 3, big.data());
    // The four enlarged pixels of (1, 1) weigh it 9/16 and the neighbours
    // the rest; pixels two away from it do not see it.
    for (int y = 2; y < 4; ++y)
        for (int x = 2; x < 4; ++x) EXPECT_EQ(big[static_cast<size_t>(y) * 8 + x], (9 * 200 + 7 * 100 + 8) / 16);
    EXPECT_EQ(big[0 * 8 + 0], 100);
    EXPECT_EQ(big[5 * 8 + 7], 100);
    const std::vector<uint8_t> row = {1, 2, 3, 4, 5, 6};
    std::vector<uint8_t> mirrored(6);
    hx::MirrorRows(row.data(), 3, 2, mirrored.data());
    EXPECT_EQ(mirrored, (std::vector<uint8_t>{3, 2, 1, 6, 5, 4}));
    std::vector<uint8_t> inverted(6);
    hx::InvertPixels(mirrored.data(), mirrored.size(), inverted.data());
    EXPECT_EQ(inverted, (std::vector<uint8_t>{252, 253, 254, 249, 250, 251}));
    hx::InvertPixels(inverted.data(), inverted.size(), inverted.data());  // in place
    EXPECT_EQ(inverted, mirrored);
}

// Finder evidence: small dark cores in a symbol of 1.6 px modules, light
// cores in an inverted one, nothing in flat grey; the enlargement region
// covers the symbol and leaves a stray core out once trimmed.
TEST(SecondLookStagesTest, FinderEvidenceAndRegion) {
    const vt::SymbolMatrix m = hxt::HanXinMatrix("evidence", 20, 1);
    vt::Placement p;
    p.modulePx = 1.6;
    const vt::GreyImage small = vt::RenderToFrame(m, p);
    std::vector<uint8_t> bin(small.pixels.size());
    hx::BinarizeLocalMean(View(small), 30, bin.data());
    hx::FinderEvidence ev = hx::ScanFinderEvidence(bin.data(), 640, 480);
    EXPECT_GE(ev.small[0].size(), 3u);
    EXPECT_GE(ev.smallRings[0], 3);
    hx::Region r;
    ASSERT_TRUE(hx::SmallCoreRegion(ev, 0, false, 640, 480, &r));
    const double half = 0.5 * m.width * p.modulePx;
    EXPECT_LE(r.left, 320 - half);
    EXPECT_GE(r.right, 320 + half);
    EXPECT_LE(r.top, 240 - half);
    EXPECT_GE(r.bottom, 240 + half);
    // One far stray among many cores is trimmed away.
    hx::FinderEvidence stray;
    for (int i = 0; i < 20; ++i) stray.small[0].push_back({300 + i, 200 + i});
    stray.small[0].push_back({630, 470});
    stray.smallWidth[0] = 21 * 4;
    ASSERT_TRUE(hx::SmallCoreRegion(stray, 0, true, 640, 480, &r));
    EXPECT_LT(r.right, 600);
    ASSERT_TRUE(hx::SmallCoreRegion(stray, 0, false, 640, 480, &r));
    EXPECT_EQ(r.right, 640);

    p.modulePx = 4;
    p.dark = 230;
    p.light = 30;
    p.background = 40;
    const vt::GreyImage inverted = vt::RenderToFrame(m, p);
    hx::BinarizeLocalMean(View(inverted), 30, bin.data());
    ev = hx::ScanFinderEvidence(bin.data(), 640, 480);
    EXPECT_GE(ev.light, 3);

    const vt::GreyImage flat(640, 480, 128);
    hx::BinarizeLocalMean(View(flat), 30, bin.data());
    ev = hx::ScanFinderEvidence(bin.data(), 640, 480);
    EXPECT_EQ(ev.dark + ev.light, 0);
}

// The finder evidence with the row runs found sixteen pixels at a time and
// the windows of runs tested four at a time matches the one with them found
// pixel by pixel and tested one by one: noise, textures, empty frames,
// symbols of every camera class in both polarities, at widths around the
// blocks of sixteen.
TEST(SecondLookStagesTest, FinderEvidenceMatchesThePlainScan) {
    std::vector<vt::GreyImage> frames = StageFrames(7, 2, 3);
    // A symbol at 1.6 px cut to widths around the blocks.
    {
        vt::Placement p;
        p.modulePx = 1.6;
        const vt::GreyImage g = vt::RenderToFrame(hxt::HanXinMatrix("blocks", 20, 1), p);
        for (const int width : {41, 200, 203, 207}) {
            vt::GreyImage cut(width, 200, 255);
            for (int y = 0; y < cut.height; ++y)
                for (int x = 0; x < width; ++x)
                    cut.pixels[static_cast<size_t>(y) * width + x] =
                        g.pixels[static_cast<size_t>(y + 140) * g.width + x + 220];
            frames.push_back(cut);
        }
    }
    int cores = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        const vt::GreyImage& g = frames[i];
        std::vector<uint8_t> bin(g.pixels.size());
        hx::BinarizeLocalMean(View(g), 30, bin.data());
        const hx::FinderEvidence a = hx::ScanFinderEvidence(bin.data(), g.width, g.height);
        const hx::FinderEvidence b = hx::ScanFinderEvidencePlain(bin.data(), g.width, g.height);
        SCOPED_TRACE("frame " + std::to_string(i));
        EXPECT_EQ(a.dark, b.dark);
        EXPECT_EQ(a.light, b.light);
        EXPECT_EQ(a.alone, b.alone);
        EXPECT_EQ(a.aloneRings, b.aloneRings);
        EXPECT_EQ(a.aloneLight, b.aloneLight);
        EXPECT_EQ(a.aloneLightRings, b.aloneLightRings);
        for (int p = 0; p < 2; ++p) {
            EXPECT_EQ(a.loose[p], b.loose[p]);
            EXPECT_EQ(a.smallWidth[p], b.smallWidth[p]);
            EXPECT_EQ(a.smallRings[p], b.smallRings[p]);
            ASSERT_EQ(a.small[p].size(), b.small[p].size());
            for (size_t k = 0; k < a.small[p].size(); ++k)
                EXPECT_TRUE(a.small[p][k].x == b.small[p][k].x && a.small[p][k].y == b.small[p][k].y) << k;
            cores += b.loose[p];
        }
    }
    // The frames hold cores to compare.
    EXPECT_GT(cores, 50);
}

// Dark-on-light text: rows of small glyph outlines make many small light
// cores between the strokes, but almost none of them shows its rings, which
// is what the light-on-dark enlargement asks for (most such frames: some
// layouts still show a few ringed light cores and pay for the view).
TEST(SecondLookStagesTest, TextGivesSmallLightCoresWithoutRings) {
    vt::GreyImage g(640, 480, 225);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> glyphW(3, 9), gap(2, 5), stroke(1, 2);
    for (int row = 20; row + 14 < g.height; row += 22)
        for (int x = 10; x < g.width - 12;) {
            const int gw = glyphW(rng), s = stroke(rng);
            for (int yy = row; yy < row + 12; ++yy)
                for (int xx = x; xx < x + gw; ++xx) {
                    const bool edge = xx < x + s || xx >= x + gw - s || yy < row + s || yy >= row + 12 - s;
                    if (edge && (xx + yy + row) % 5 != 0) g.at(xx, yy) = 30;
                }
            x += gw + gap(rng) + (rng() % 9 == 0 ? 8 : 0);
        }
    vt::GaussianBlur(g, 0.7);
    vt::AddNoise(g, 3, 99);
    std::vector<uint8_t> bin(g.pixels.size());
    hx::BinarizeLocalMean(View(g), 30, bin.data());
    const hx::FinderEvidence ev = hx::ScanFinderEvidence(bin.data(), g.width, g.height);
    EXPECT_GE(ev.small[1].size(), 10u);
    EXPECT_LT(ev.smallRings[1], 3);
    EXPECT_LE(ev.smallRings[1], ev.light) << ev.small[1].size();
}

// The dark enlarged view is left out where the small cores are only the light
// gaps between dark strokes (a turned barcode or Data Matrix at 2-3 px per
// module), kept for Han Xin symbols of small modules, turned as well.
TEST(SecondLookStagesTest, LightGapsOfStrokesSkipTheDarkEnlargement) {
    struct Case {
        const char* name;
        vt::SymbolMatrix matrix;
        double modulePx, angleDeg, blur, noise;
        bool gaps;
    };
    const Case cases[] = {
        {"code 128", vt::MustEncode(BARCODE_CODE128, "VELLUM-0123456789"), 2.0, -35, 0.6, 12, true},
        {"data matrix", vt::MustEncode(BARCODE_DATAMATRIX, "VELLUM data matrix 0123456789 abcdefgh"), 3.0, -35,
         0.6, 12, true},
        {"han xin 1.6 px", hxt::HanXinMatrix("evidence", 20, 1), 1.6, 0, 0, 0, false},
        {"han xin 2 px turned", hxt::HanXinMatrix("evidence turned", 12, 1), 2.0, -35, 0.4, 4, false},
    };
    for (const Case& c : cases) {
        vt::Placement p;
        p.modulePx = c.modulePx;
        p.angleDeg = c.angleDeg;
        p.barHeightPx = 200;
        vt::GreyImage g = vt::RenderToFrame(c.matrix, p);
        if (c.blur > 0) vt::GaussianBlur(g, c.blur);
        if (c.noise > 0) vt::AddNoise(g, c.noise, 13);
        std::vector<uint8_t> bin(g.pixels.size());
        hx::BinarizeLocalMean(View(g), 30, bin.data());
        const hx::FinderEvidence ev = hx::ScanFinderEvidence(bin.data(), g.width, g.height);
        EXPECT_EQ(hx::LightGapsOnly(ev), c.gaps)
            << c.name << ": small " << ev.small[0].size() << "/" << ev.small[1].size() << " rings "
            << ev.smallRings[0] << "/" << ev.smallRings[1];
        if (!c.gaps) {
            std::vector<uint8_t> text;
            EXPECT_EQ(hx::SecondLook(g.pixels.data(), g.width, g.height, text), 0) << c.name;
        }
    }
}

// Frames the light-on-dark enlargement tells apart: small light-on-dark
// symbols whose data modules leave hardly a small dark core (read by that
// view alone), and Data Matrix and QR at 2-3 px, whose light gaps between
// dark modules give small light cores by the dozen. Both look like light
// gaps only; the symbols' light cores show their rings one time in four or
// more, the gaps' about one in seven, and the view is left out. So it is
// for a large light-on-dark QR symbol (one in about eighteen).
TEST(SecondLookStagesTest, RingedLightCoresKeepTheLightEnlargement) {
    for (const auto& [c, index] : {std::pair{FrameClass::kSmallModules, 8}, std::pair{FrameClass::kCameraMix, 35}}) {
        hxt::ClassFrame f = Frame(c, index);
        for (uint8_t& px : f.image.pixels) px = static_cast<uint8_t>(255 - px);
        SCOPED_TRACE(std::string(hxt::FrameClassName(c)) + " frame " + std::to_string(index) + ", inverted");
        std::vector<uint8_t> bin(f.image.pixels.size());
        hx::BinarizeLocalMean(View(f.image), 30, bin.data());
        const hx::FinderEvidence ev = hx::ScanFinderEvidence(bin.data(), f.image.width, f.image.height);
        EXPECT_TRUE(hx::LightGapsOnly(ev));
        EXPECT_TRUE(hx::RingedLightCores(ev)) << ev.smallRings[1] << " of " << ev.small[1].size();
        const BothWays b = Decode(f.image);
        EXPECT_EQ(b.off.status, -2);
        EXPECT_EQ(b.on.status, 0);
        EXPECT_EQ(b.on.text, f.text);
    }
    struct Case {
        const char* name;
        vt::SymbolMatrix matrix;
        double modulePx, angleDeg;
    };
    const Case gaps[] = {
        {"data matrix 3 px", vt::MustEncode(BARCODE_DATAMATRIX, "VELLUM data matrix 0123456789 abcdefgh"), 3.0, -35},
        {"data matrix 3 px", vt::MustEncode(BARCODE_DATAMATRIX, "VELLUM data matrix 0123456789 abcdefgh"), 3.0, 7},
        {"qr 2.5 px", vt::MustEncode(BARCODE_QRCODE, "VELLUM qr 0123456789 abcdefghijklmnopqrstuvwxyz 0123456789"), 2.5,
         12},
    };
    for (const Case& k : gaps) {
        vt::Placement p;
        p.modulePx = k.modulePx;
        p.angleDeg = k.angleDeg;
        vt::GreyImage g = vt::RenderToFrame(k.matrix, p);
        vt::GaussianBlur(g, 0.6);
        vt::AddNoise(g, 12, 13);
        std::vector<uint8_t> bin(g.pixels.size());
        hx::BinarizeLocalMean(View(g), 30, bin.data());
        const hx::FinderEvidence ev = hx::ScanFinderEvidence(bin.data(), g.width, g.height);
        EXPECT_TRUE(hx::LightGapsOnly(ev)) << k.name;
        EXPECT_FALSE(hx::RingedLightCores(ev)) << k.name << ": " << ev.smallRings[1] << " of " << ev.small[1].size();
    }
    // A large light-on-dark QR symbol at 2.4 px: small cores of both
    // polarities, few of the light ones with rings.
    vt::ZintOptions v35;
    v35.option1 = 2;
    v35.option2 = 35;
    const vt::SymbolMatrix qr = vt::MustEncode(BARCODE_QRCODE, std::string(600, 'W'), v35);
    vt::Placement p;
    p.modulePx = 2.4;
    p.dark = 230;
    p.light = 25;
    p.background = 40;
    const vt::GreyImage g = vt::RenderToFrame(qr, p);
    std::vector<uint8_t> bin(g.pixels.size());
    hx::BinarizeLocalMean(View(g), 30, bin.data());
    const hx::FinderEvidence ev = hx::ScanFinderEvidence(bin.data(), g.width, g.height);
    EXPECT_FALSE(hx::LightGapsOnly(ev));
    EXPECT_FALSE(hx::RingedLightCores(ev)) << ev.smallRings[1] << " of " << ev.small[1].size();
}

// The dark finder cores of the symbols that the dark and flattened views of
// the whole frame read (shadows, falloff, mirrored) stand alone
// inside their inner ring; the core-like runs of Data Matrix modules and of
// block textures join their neighbours, and those views are left out.
TEST(SecondLookStagesTest, FinderCoresStandAloneCodeModulesDoNot) {
    for (const auto& [c, index] : {std::pair{FrameClass::kUnevenLight, 1}, std::pair{FrameClass::kUnevenLight, 11},
                                   std::pair{FrameClass::kMirrored, 6}, std::pair{FrameClass::kFalloff, 0},
                                   std::pair{FrameClass::kFalloff, 9}, std::pair{FrameClass::kMirrored, 13}}) {
        const hxt::ClassFrame f = Frame(c, index);
        std::vector<uint8_t> bin(f.image.pixels.size());
        hx::BinarizeLocalMean(View(f.image), 30, bin.data());
        const hx::FinderEvidence ev = hx::ScanFinderEvidence(bin.data(), f.image.width, f.image.height);
        EXPECT_GE(ev.aloneRings, 2) << hxt::FrameClassName(c) << " frame " << index << ": " << ev.dark
                                       << " ringed dark cores, " << ev.alone << " alone";
    }
    auto render = [](const vt::SymbolMatrix& m, double modulePx, double angleDeg) {
        vt::Placement p;
        p.modulePx = modulePx;
        p.angleDeg = angleDeg;
        vt::GreyImage g = vt::RenderToFrame(m, p);
        vt::GaussianBlur(g, 0.6);
        vt::AddNoise(g, 12, 21);
        return g;
    };
    const vt::SymbolMatrix dm = vt::MustEncode(BARCODE_DATAMATRIX, "VELLUM data matrix 0123456789 abcdefgh");
    const std::pair<const char*, vt::GreyImage> others[] = {
        {"data matrix 3 px turned", render(dm, 3.0, -35)},
        {"data matrix 6 px turned", render(dm, 6.0, 23)},
        {"rectangles", hxt::MakeEmptyFrame(2, 1)},
    };
    for (const auto& [name, image] : others) {
        std::vector<uint8_t> bin(image.pixels.size());
        hx::BinarizeLocalMean(View(image), 30, bin.data());
        const hx::FinderEvidence ev = hx::ScanFinderEvidence(bin.data(), image.width, image.height);
        EXPECT_EQ(ev.alone, 0) << name << ": " << ev.loose[0] << " dark cores, " << ev.dark << " ringed";
    }
}

// A symbol under a shadow so deep that its dark modules on the light side
// are lighter than its light modules on the dark side: one threshold cannot
// read it, the finder patterns' own levels and the module mean can.
TEST(SecondLookStagesTest, GreyResamplingFollowsTheSymbolsLevels) {
    const vt::SymbolMatrix m = hxt::HanXinMatrix("shadow", 4, 1);
    const int n = m.width, px = 4;
    const hx::HxVersionInfo& info = hx::TheVersionLib().Get(4, 0);
    ASSERT_EQ(info.size, n);
    vt::GreyImage g(n * px, n * px, 0);
    std::vector<Point> points;
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) points.push_back({c * px + px / 2, r * px + px / 2});
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x) {
            const double light = 40 + 200.0 * x / g.width;  // 40 on the left, 240 on the right
            g.at(x, y) = static_cast<uint8_t>(m.at(x / px, y / px) == 1 ? 0.3 * light : light);
        }
    // The left edge's light modules are darker than the right edge's dark ones.
    ASSERT_LT(g.at(1, 1 + 7 * px), g.at(g.width - 2, 1));
    std::vector<uint8_t> modules;
    ASSERT_TRUE(hx::SampleWithFinderLevels(View(g), info, points, modules));
    EXPECT_EQ(modules, m.modules);
    ASSERT_TRUE(hx::SampleWithModuleMean(View(g), n, points, modules));
    int wrong = 0;
    for (size_t i = 0; i < modules.size(); ++i) wrong += modules[i] != m.modules[i];
    // The mean of the neighbourhood misjudges only a few modules in areas
    // of one colour, far fewer than the code corrects.
    EXPECT_LT(wrong, n * n / 50);
}

}  // namespace


// Blotchy textures (noise, blurred, contrast stretched) give core-like runs
// of both polarities. Their light cores join their neighbours, so the
// light-on-dark view of the frame is left out, and where light blocks
// outnumber the dark cores the flattened view as well; the light finder
// cores of light-on-dark symbols stand alone inside their ring.
TEST(SecondLookStagesTest, TexturesLeaveOutTheLightAndFlattenedViews) {
    for (const double blur : {1.5, 4.0}) {
        vt::GreyImage g(640, 480, 128);
        vt::AddNoise(g, 60, static_cast<uint32_t>(blur * 100));
        vt::GaussianBlur(g, blur);
        for (auto& p : g.pixels) p = static_cast<uint8_t>(std::clamp((p - 128) * 5 + 128, 0, 255));
        std::vector<uint8_t> bin(g.pixels.size());
        hx::BinarizeLocalMean(View(g), 30, bin.data());
        const hx::FinderEvidence ev = hx::ScanFinderEvidence(bin.data(), g.width, g.height);
        EXPECT_EQ(ev.aloneLightRings, 0) << "blur " << blur << ": " << ev.light << " ringed light cores";
        if (blur > 2) {
            EXPECT_GT(ev.loose[1], 3 * ev.loose[0]) << ev.loose[1] << " light, " << ev.loose[0] << " dark";
        }
        std::vector<uint8_t> text;
        EXPECT_EQ(hx::SecondLook(g.pixels.data(), g.width, g.height, text), DECODER_NOT_FOUND);
    }
    for (int index : {0, 3, 7}) {
        const hxt::ClassFrame f = Frame(FrameClass::kInverted, index);
        std::vector<uint8_t> bin(f.image.pixels.size());
        hx::BinarizeLocalMean(View(f.image), 30, bin.data());
        const hx::FinderEvidence ev = hx::ScanFinderEvidence(bin.data(), f.image.width, f.image.height);
        EXPECT_GE(ev.aloneLightRings, 2) << "inverted frame " << index << ": " << ev.light << " ringed light cores, "
                                         << ev.aloneLight << " alone";
    }
}
