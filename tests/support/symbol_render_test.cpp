/*
 * Checks the image source that other tests rely on: encoding data through libzint into a module
 * matrix, drawing that matrix into a grey frame, and then blurring, adding noise or packing to
 * YUY2. Expected pixels are computed from module geometry instead of stored pictures, so a wrong
 * offset or turn fails at a named module. The render tests count on the default 640 x 480 frame
 * with the symbol in its middle.
 */
#include "tests/support/symbol_render.h"

#include <zint.h>

#include <gtest/gtest.h>

namespace {

// The 7x7 finder pattern: dark ring, light ring, dark 3x3 core.
bool IsFinderAt(const vt::SymbolMatrix& m, int ox, int oy) {
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x) {
            // The larger of the two distances from the centre module (3,3) numbers the square
            // rings. Module (1,4) gives max(2,1) = 2, the light ring; 0, 1 and 3 are dark.
            const int ring = std::max(std::abs(x - 3), std::abs(y - 3));
            const uint8_t want = ring == 2 ? 0 : 1;
            if (m.at(ox + x, oy + y) != want) return false;
        }
    return true;
}

TEST(EncodeSymbol, QrVersionAndFinders) {
    vt::ZintOptions o;
    // For QR codes option2 picks the version. Version 3 has 4 * 3 + 17 = 29 modules a side, so the
    // far finders start at 29 - 7 = 22.
    o.option2 = 3;
    const vt::SymbolMatrix m = vt::MustEncode(BARCODE_QRCODE, "HELLO", o);
    ASSERT_EQ(m.width, 29);
    ASSERT_EQ(m.height, 29);
    EXPECT_TRUE(IsFinderAt(m, 0, 0));
    EXPECT_TRUE(IsFinderAt(m, 22, 0));
    EXPECT_TRUE(IsFinderAt(m, 0, 22));
    EXPECT_FALSE(IsFinderAt(m, 22, 22));
}

TEST(EncodeSymbol, LinearIsOneRowAndRefusalsReportErrors) {
    const vt::SymbolMatrix ean = vt::MustEncode(BARCODE_EANX, "590123412345");
    // A linear symbol is stored as a single row; EAN-13 is 3 + 42 + 5 + 42 + 3 = 95 modules wide.
    EXPECT_EQ(ean.height, 1);
    EXPECT_EQ(ean.width, 95);
    vt::SymbolMatrix bad;
    std::string err;
    EXPECT_FALSE(vt::EncodeSymbol(BARCODE_EANX, "12AB", {}, &bad, &err));
    EXPECT_FALSE(err.empty());
}

TEST(RenderToFrame, ModuleCentresCarryModuleColours) {
    vt::ZintOptions o;
    o.option2 = 1;
    const vt::SymbolMatrix m = vt::MustEncode(BARCODE_QRCODE, "A1", o);
    vt::Placement p;
    p.modulePx = 6;
    const vt::GreyImage img = vt::RenderToFrame(m, p);
    // Symbol centred: module (0,0) starts at centre - (21/2 + 4) modules.
    const double origin = -(21 / 2.0 + 4) * 6;
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 21; ++x) {
            // The extra 0.5 aims at the middle of a module, away from its edges. With origin -87,
            // module 0 lands on 320 - 87 + 27 = 260 and module 10 on 320.
            const int px = static_cast<int>(320 + origin + (x + 4 + 0.5) * 6);
            const int py = static_cast<int>(240 + origin + (y + 4 + 0.5) * 6);
            ASSERT_EQ(img.at(px, py), m.at(x, y) ? p.dark : p.light) << x << "," << y;
        }
    EXPECT_EQ(img.at(2, 2), p.background);
}

TEST(RenderToFrame, QuarterTurnIsClockwiseOnScreen) {
    vt::ZintOptions o;
    o.option2 = 1;
    const vt::SymbolMatrix m = vt::MustEncode(BARCODE_QRCODE, "A1", o);
    vt::Placement p;
    p.modulePx = 6;
    p.angleDeg = 90;
    const vt::GreyImage img = vt::RenderToFrame(m, p);
    // A clockwise quarter turn takes the module offset (dx, dy) from the centre
    // to the screen offset (-dy, dx).
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 21; ++x) {
            // Module 10 is the middle of 21. The top-left finder's core at (3,3) has the offset
            // (-42,-42) and so ends up at (+42,-42).
            const double dx = (x - 10) * 6.0, dy = (y - 10) * 6.0;
            ASSERT_EQ(img.at(static_cast<int>(320 - dy), static_cast<int>(240 + dx)), m.at(x, y) ? p.dark : p.light)
                << x << "," << y;
        }
    // The finder of the top-left corner is now at the top right.
    EXPECT_EQ(img.at(320 + 42, 240 - 42), p.dark);
}

TEST(Degradations, BlurKeepsFlatImagesAndNoiseIsSeeded) {
    vt::GreyImage flat(20, 10, 100);
    vt::GaussianBlur(flat, 2.0);
    // Holds only if the kernel weights sum to one and the border does not pull in darker values.
    for (uint8_t v : flat.pixels) ASSERT_EQ(v, 100);
    vt::GreyImage a(20, 10, 100), b(20, 10, 100);
    vt::AddNoise(a, 10, 7);
    vt::AddNoise(b, 10, 7);
    EXPECT_EQ(a.pixels, b.pixels);
    EXPECT_NE(a.pixels, flat.pixels);
}

TEST(Yuy2FromGrey, LumaInEvenBytesNeutralChroma) {
    vt::GreyImage g(4, 2, 0);
    for (int i = 0; i < 8; ++i) g.pixels[i] = static_cast<uint8_t>(i * 10);
    const auto y = vt::Yuy2FromGrey(g);
    ASSERT_EQ(y.size(), 16u);
    for (int i = 0; i < 8; ++i) {
        // Each pixel takes two bytes, luma first; a chroma of 128 means no colour.
        EXPECT_EQ(y[2 * i], i * 10);
        EXPECT_EQ(y[2 * i + 1], 128);
    }
}

}  // namespace
