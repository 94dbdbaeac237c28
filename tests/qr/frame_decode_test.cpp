// Whole frames through the module contract: symbols rendered by libzint at
// every version, in every orientation, with small modules and degradations.
#include "tests/qr/qr_test_util.h"

#include <gtest/gtest.h>
#include <zint.h>

#include <algorithm>

namespace {

using qrtest::DecodeFrame;

// The mask argument counts from 0, while option3 takes the mask plus one in its second byte: mask
// 0 gives 256 and mask 7 gives 2048. The default of -1 leaves option3 alone, so libzint picks the
// mask itself. Level runs from 1 (lowest error correction) to 4 (highest).
vt::SymbolMatrix Symbol(const std::string& data, int version, int level = 2, int mask = -1) {
    vt::ZintOptions o;
    o.option1 = level;
    o.option2 = version;
    if (mask >= 0) o.option3 = (mask + 1) << 8;
    return vt::MustEncode(BARCODE_QRCODE, data, o);
}

// Text that grows with the version. Each piece added ends in the length before it, so the pieces
// differ. For version 4 the start has 24 characters, and the pieces ending in 24 and 37 bring it
// to 37 and then 50, past the 48 asked for. The characters stay within QR's alphanumeric set, so a
// longer or lower-case text could stop fitting the requested version.
std::string DataFor(int version) {
    if (version <= 3) return "V" + std::to_string(version) + " QR TEST";
    std::string s = "VERSION " + std::to_string(version) + " OF THE QR TEST";
    while (static_cast<int>(s.size()) < version * 12) s += " MORE DATA " + std::to_string(s.size());
    return s;
}

// Largest module size (at most 5 px) that fits the symbol and its quiet zone
// into a 640 x 480 frame.
double ModuleFor(int version) { return std::min(5.0, 470.0 / (4 * version + 17 + 8)); }

class EveryVersionInAFrame : public ::testing::TestWithParam<int> {};

TEST_P(EveryVersionInAFrame, Decodes) {
    const int v = GetParam();
    const std::string data = DataFor(v);
    vt::Placement p;
    // Versions up to 17 get the full 5 px; from 18 on the frame's height decides, down to 470 /
    // 185, about 2.5 px, at version 40.
    p.modulePx = ModuleFor(v);
    // The level cycles with the version: versions 1, 2, 3 and 4 take levels 2, 3, 4 and 1.
    const auto r = DecodeFrame(vt::RenderToFrame(Symbol(data, v, 1 + v % 4), p));
    EXPECT_EQ(r.status, 0) << "version " << v << " at " << p.modulePx << " px";
    EXPECT_EQ(r.text, data);
    EXPECT_EQ(r.count, 1);
}

// Range leaves out its end, so this runs versions 1 to 40, all that QR has.
INSTANTIATE_TEST_SUITE_P(Versions, EveryVersionInAFrame, ::testing::Range(1, 41));

TEST(FrameDecode, EveryLevelAndMask) {
    for (int level = 1; level <= 4; ++level)
        for (int mask = 0; mask < 8; ++mask) {
            // Each of the 32 combinations carries its own text, so a match also shows that the
            // intended symbol was read.
            const std::string data = "LEVEL " + std::to_string(level) + " MASK " + std::to_string(mask);
            vt::Placement p;
            p.modulePx = 4;
            const auto r = DecodeFrame(vt::RenderToFrame(Symbol(data, 3, level, mask), p));
            EXPECT_EQ(r.text, data) << "level " << level << " mask " << mask;
        }
}

struct OrientationCase {
    double angle;
    int version;
};

class Orientations : public ::testing::TestWithParam<OrientationCase> {};

TEST_P(Orientations, Decodes) {
    const auto c = GetParam();
    const std::string data = DataFor(c.version);
    vt::Placement p;
    p.modulePx = 4;
    p.angleDeg = c.angle;
    const auto r = DecodeFrame(vt::RenderToFrame(Symbol(data, c.version), p));
    EXPECT_EQ(r.status, 0) << "angle " << c.angle << " version " << c.version;
    EXPECT_EQ(r.text, data);
}

// Quarter turns and two oblique angles. Version 1 has no alignment pattern, and versions 7 and up
// also carry version information blocks.
INSTANTIATE_TEST_SUITE_P(Angles, Orientations,
                         ::testing::Values(OrientationCase{90, 2}, OrientationCase{180, 2},
                                           OrientationCase{270, 2}, OrientationCase{90, 1},
                                           OrientationCase{180, 7}, OrientationCase{270, 9},
                                           OrientationCase{20, 4}, OrientationCase{-35, 8}));

TEST(FrameDecode, VersionOneAtAnyAngleAndQuietZone) {
    // Version 1 has no alignment pattern: its fourth corner comes from the
    // symbol's fitted edges, which must also work with a thin quiet zone.
    const vt::SymbolMatrix sym = Symbol("V1 CORNER", 1);
    for (int quiet : {4, 1})
        for (double angle : {15.0, 45.0, 135.0})
            for (double px : {3.0, 8.0}) {
                vt::Placement p;
                p.modulePx = px;
                p.angleDeg = angle;
                p.quietModules = quiet;
                const auto r = DecodeFrame(vt::RenderToFrame(sym, p));
                EXPECT_EQ(r.text, "V1 CORNER") << "quiet " << quiet << " angle " << angle << " px " << px;
            }
}

// The first path reads the matrix one way round only; the second look reads
// the transposed matrix of a mirrored symbol.
TEST(FrameDecode, MirroredSymbolIsReadByTheSecondLookOnly) {
    for (int v : {1, 3, 8}) {
        vt::Placement p;
        p.modulePx = 4;
        p.mirror = true;
        const auto frame = vt::RenderToFrame(Symbol(DataFor(v), v), p);
        {
            // Needs a name: an unnamed temporary would be gone before DecodeFrame runs. The inner
            // block ends its life ahead of the second decode, which must read the very same frame.
            const qrtest::FirstPathOnly firstPath;
            const auto r = DecodeFrame(frame);
            EXPECT_EQ(r.status, DECODER_NOT_FOUND) << "version " << v;
            EXPECT_EQ(r.text, "");
        }
        const auto r = DecodeFrame(frame);
        EXPECT_EQ(r.status, 0) << "version " << v;
        EXPECT_EQ(r.text, DataFor(v));
    }
}

struct SmallCase {
    int version;
    double modulePx;
};

class SmallModules : public ::testing::TestWithParam<SmallCase> {};

TEST_P(SmallModules, ReadThroughEnlargement) {
    const auto c = GetParam();
    const std::string data = DataFor(c.version);
    vt::Placement p;
    p.modulePx = c.modulePx;
    const auto r = DecodeFrame(vt::RenderToFrame(Symbol(data, c.version), p));
    EXPECT_EQ(r.status, 0) << "version " << c.version << " at " << c.modulePx << " px";
    EXPECT_EQ(r.text, data);
}

INSTANTIATE_TEST_SUITE_P(Sizes, SmallModules,
                         ::testing::Values(SmallCase{1, 1.5}, SmallCase{2, 1.5}, SmallCase{4, 1.5},
                                           SmallCase{6, 1.8}, SmallCase{3, 1.5}, SmallCase{8, 1.6}));

// Failure messages print these as numbers, from 0 for blur to 4 for low contrast, so reordering
// them changes what a message means.
enum class Damage { kBlur, kNoise, kLighting, kPerspective, kLowContrast };

struct DamageCase {
    Damage damage;
    int version;
};

class Degraded : public ::testing::TestWithParam<DamageCase> {};

// Perspective and low contrast are set in the placement and so take part in the rendering; blur,
// noise and lighting change the pixels of the finished frame.
TEST_P(Degraded, Decodes) {
    const auto c = GetParam();
    const std::string data = DataFor(c.version);
    vt::Placement p;
    p.modulePx = 4;
    if (c.damage == Damage::kPerspective) {
        const double off[8] = {18, 10, -12, 16, -20, -14, 8, -6};
        // Writes eight values, so cornerOffset must have room for them all.
        std::copy(off, off + 8, p.cornerOffset);
    }
    // Dark and light lie 70 grey levels apart, and the background is 10 levels darker than the
    // light modules.
    if (c.damage == Damage::kLowContrast) {
        p.dark = 90;
        p.light = 160;
        p.background = 150;
    }
    auto frame = vt::RenderToFrame(Symbol(data, c.version), p);
    if (c.damage == Damage::kBlur) vt::GaussianBlur(frame, 1.0);
    if (c.damage == Damage::kNoise) vt::AddNoise(frame, 5.0, 7);
    if (c.damage == Damage::kLighting) vt::ApplyLightingGradient(frame, 1.0, 0.6);
    const auto r = DecodeFrame(frame);
    EXPECT_EQ(r.status, 0) << "damage " << static_cast<int>(c.damage) << " version " << c.version;
    EXPECT_EQ(r.text, data);
}

INSTANTIATE_TEST_SUITE_P(
    Damages, Degraded,
    ::testing::Values(DamageCase{Damage::kBlur, 2}, DamageCase{Damage::kBlur, 10},
                      DamageCase{Damage::kNoise, 3}, DamageCase{Damage::kNoise, 12},
                      DamageCase{Damage::kLighting, 4}, DamageCase{Damage::kLighting, 15},
                      DamageCase{Damage::kPerspective, 1}, DamageCase{Damage::kPerspective, 5},
                      DamageCase{Damage::kPerspective, 9}, DamageCase{Damage::kLowContrast, 6}));

TEST(FrameDecode, EmptyAndFlatFramesGiveNothing) {
    for (uint8_t level : {0, 128, 255}) {
        const auto r = DecodeFrame(vt::GreyImage(640, 480, level));
        EXPECT_EQ(r.status, DECODER_NOT_FOUND);
        EXPECT_EQ(r.count, -1);  // not written
    }
}

TEST(FrameDecode, TinyFramesGiveNothing) {
    // The short side is tried as width and as height. At 15 px it is less than the 21 modules of
    // the smallest QR symbol, so no symbol could fit at even one pixel per module.
    for (auto [w, h] : {std::pair{15, 100}, std::pair{100, 15}, std::pair{1, 1}}) {
        EXPECT_EQ(DecodeFrame(vt::GreyImage(w, h, 0)).status, DECODER_NOT_FOUND) << w << "x" << h;
    }
}

}  // namespace
