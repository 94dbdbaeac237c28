// Wrong texts: small, noisy, blurred Code 39 frames (the symbology without a
// check character, where a misread bar turns into another valid character)
// must give their own text or nothing, never another text.
//
// VELLUM_WRONG_TEXT_FRAMES=n renders n frames per text instead of the few the
// suite runs (for a longer run by hand).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/linear/linear_test_util.h"

namespace {

int FramesPerText(int fallback) {
    const char* env = std::getenv("VELLUM_WRONG_TEXT_FRAMES");
    return env != nullptr && std::atoi(env) > 0 ? std::atoi(env) : fallback;
}

struct Text {
    int zint;
    std::string data;
    std::string expected;
    bool fullAscii;
};

struct Tally {
    int frames = 0, read = 0, wrong = 0;
};

// Frame k of a text: modules 1.2..2.0 px, noise sigma 2..8, blur 0.5..0.8 and
// a small tilt, spread by a fixed low-discrepancy walk.
vt::GreyImage Frame(const Text& t, int k) {
    const double a = (k * 0.618034) - static_cast<int>(k * 0.618034);
    const double b = (k * 0.754878) - static_cast<int>(k * 0.754878);
    const double c = (k * 0.569840) - static_cast<int>(k * 0.569840);
    vt::Placement pl;
    pl.modulePx = 1.2 + 0.8 * a;
    pl.angleDeg = -6 + 12 * c;
    pl.barHeightPx = 80;
    vt::GreyImage img = vt::RenderToFrame(vt::MustEncode(t.zint, t.data), pl);
    vt::GaussianBlur(img, 0.5 + 0.3 * b);
    vt::AddNoise(img, 2 + 6 * (1 - a * b), static_cast<uint32_t>(17 + k));
    return img;
}

Tally ReadAll(const std::vector<Text>& texts, int frames) {
    Tally tally;
    for (const Text& t : texts) {
        LinearParams p = lt::PipelineParams();
        p.code39FullAscii = t.fullAscii ? 1 : 0;
        for (int k = 0; k < frames; ++k) {
            const lt::Decoded d = lt::Decode(Frame(t, k), &p);
            ++tally.frames;
            if (d.status != 0) continue;
            if (d.text == t.expected) {
                ++tally.read;
                continue;
            }
            ++tally.wrong;
            ADD_FAILURE() << "'" << t.data << "' frame " << k << " read as '" << d.text << "'";
        }
    }
    std::printf("wrong-text frames: %d, read %d, wrong %d\n", tally.frames, tally.read,
                tally.wrong);
    return tally;
}

TEST(LinearWrongText, NoisyCode39FramesGiveTheirTextOrNothing) {
    const std::vector<Text> texts = {
        {BARCODE_CODE39, "ABC123", "ABC123", false},
        {BARCODE_CODE39, "CODE39 LONG TEXT 0123456789-.$/+%", "CODE39 LONG TEXT 0123456789-.$/+%",
         false},
        {BARCODE_CODE39, "W7-X.9", "W7-X.9", false},
        {BARCODE_EXCODE39, "Vellum/39 ok", "Vellum/39 ok", true},
        {BARCODE_EXCODE39, "a1+b2", "a1+b2", true},
    };
    const Tally t = ReadAll(texts, FramesPerText(12));
    EXPECT_EQ(t.wrong, 0);
    // Holding wrong texts at zero must not come from reading nothing.
    EXPECT_GE(t.read * 2, t.frames) << "read " << t.read << " of " << t.frames;
}

}  // namespace

namespace {

// The same kind of frames for the other symbologies, first path and second
// look together: their check characters must hold wrong texts at zero too.
TEST(LinearWrongText, NoisyFramesOfOtherSymbologiesGiveTheirTextOrNothing) {
    const std::vector<Text> texts = {
        {BARCODE_EANX, "590123412345", lt::ZintText(BARCODE_EANX, "590123412345"), false},
        {BARCODE_UPCA, "03600029145", std::string(1, '0').append(lt::ZintText(BARCODE_UPCA, "03600029145")), false},
        {BARCODE_GS1_128, "[01]09501101530003", "]C10109501101530003", false},
        {BARCODE_CODE128, "Vellum 128", "]C0Vellum 128", false},
        {BARCODE_C25INTER, "12345678", "12345678", false},
        {BARCODE_CODABAR, "A40156B", "40156", false},
    };
    const Tally t = ReadAll(texts, FramesPerText(4));
    EXPECT_EQ(t.wrong, 0);
    EXPECT_GE(t.read * 2, t.frames) << "read " << t.read << " of " << t.frames;
}

}  // namespace
