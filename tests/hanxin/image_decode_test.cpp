// The image entry on frames rendered from libzint symbols.
#include <gtest/gtest.h>

#include <random>

#include "tests/hanxin/hanxin_test_util.h"

namespace {

using hxt::DecodeImage;
using hxt::HanXinMatrix;

// One rendering setup. A blur or noise of 0 skips that step, and the name also becomes part of the
// test's name.
struct FrameCase {
    const char* name;
    int version;
    double modulePx;
    double angle;
    double blur;
    double noise;
    double perspective = 0;  // pixels the top-left and bottom-right corners move
};

class ImageDecodeTest : public testing::TestWithParam<FrameCase> {};

// Encodes a text that names its version, distorts the rendering as the case asks and expects the
// same text back, so a mismatch also shows which symbol was drawn.
TEST_P(ImageDecodeTest, DecodesRenderedFrame) {
    const FrameCase c = GetParam();
    const std::string data = "HX" + std::to_string(c.version) + " 01234";
    const vt::SymbolMatrix m = HanXinMatrix(data, c.version, 2);
    vt::Placement p;
    p.modulePx = c.modulePx;
    p.angleDeg = c.angle;
    // Offsets are x, y pairs per corner: 0 and 1 move the top-left, 4 and 5 the bottom-right. A
    // perspective of 40 shifts them by (40, 20) and (-40, 20), so both move inwards horizontally
    // but downwards vertically, which no plain rotation or scaling can produce.
    p.cornerOffset[0] = c.perspective;
    p.cornerOffset[1] = c.perspective / 2;
    p.cornerOffset[4] = -c.perspective;
    p.cornerOffset[5] = c.perspective / 2;
    vt::GreyImage frame = vt::RenderToFrame(m, p);
    // Blur comes before noise, otherwise it would smooth the noise away. The fixed seed 17 keeps
    // each frame the same from run to run.
    if (c.blur > 0) vt::GaussianBlur(frame, c.blur);
    if (c.noise > 0) vt::AddNoise(frame, c.noise, 17);
    const hxt::ImageOutcome out = DecodeImage(frame);
    ASSERT_EQ(out.status, 0) << c.name;
    EXPECT_EQ(out.text, data) << c.name;
}

// Large symbols need small modules to fit the frame: version 84 has 189 modules a side, so 2.3 px
// per module makes about 435 px, within 480 rows.
INSTANTIATE_TEST_SUITE_P(
    Frames, ImageDecodeTest,
    testing::Values(FrameCase{"v1 upright", 1, 4, 0, 0, 0}, FrameCase{"v2 rot90", 2, 4, 90, 0, 0},
                    FrameCase{"v3 rot180", 3, 4, 180, 0, 0}, FrameCase{"v1 rot270", 1, 5, 270, 0, 0},
                    FrameCase{"v1 rot20", 1, 5, 20, 0, 0}, FrameCase{"v4 upright", 4, 4, 0, 0, 0},
                    FrameCase{"v10 upright", 10, 3, 0, 0, 0}, FrameCase{"v2 2px", 2, 2, 0, 0, 0},
                    FrameCase{"v3 blur", 3, 4, 0, 1.0, 0}, FrameCase{"v3 noise", 3, 4, 0, 0, 12},
                    FrameCase{"v1 2px", 1, 2, 0, 0, 0}, FrameCase{"v4 2px", 4, 2, 0, 0, 0},
                    FrameCase{"v10 2px", 10, 2, 0, 0, 0}, FrameCase{"v11 rot90", 11, 4, 90, 0, 0},
                    FrameCase{"v11 rot180", 11, 4, 180, 0, 0}, FrameCase{"v11 rot270", 11, 4, 270, 0, 0},
                    FrameCase{"v20 rot33", 20, 3, 33, 0, 0}, FrameCase{"v30 blur", 30, 3, 0, 0.8, 0},
                    FrameCase{"v40 noise", 40, 3, 90, 0, 10}, FrameCase{"v84", 84, 2.3, 0, 0, 0},
                    FrameCase{"v30 2.2px", 30, 2.2, 0, 0, 0}, FrameCase{"v11 rot45", 11, 3, 45, 0, 0},
                    FrameCase{"v11 perspective", 11, 4, 0, 0, 0, 40}, FrameCase{"v30 perspective", 30, 3, 270, 0, 0, 30},
                    FrameCase{"v2 perspective", 2, 5, 0, 0, 0, 30}),
    [](const testing::TestParamInfo<FrameCase>& info) {
        // GoogleTest accepts only letters, digits and underscores here, and names must stay unique
        // after the replacement: "v30 2.2px" becomes "v30_2_2px".
        std::string n = info.param.name;
        for (char& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

}  // namespace

namespace {

// One finder pattern and its structural information covered: the three
// remaining corners carry the symbol.
TEST(ImageOcclusionTest, SymbolWithOneFinderCovered) {
    for (int version : {3, 11}) {
        for (int corner = 0; corner < 4; ++corner) {
            const std::string data = "cover" + std::to_string(version);
            const vt::SymbolMatrix m = hxt::HanXinMatrix(data, version, 2);
            vt::Placement p;
            p.modulePx = 5;
            vt::GreyImage frame = vt::RenderToFrame(m, p);
            // Half the symbol's side in pixels around the frame centre (320, 240): version 3 has
            // 27 modules, so 27 * 5 / 2 = 67.
            const int half = m.width * 5 / 2;
            // Corners run clockwise from the top-left. The 65 px patch reaches 20 px outside the
            // symbol and 45 px, or 9 modules, inside it. For version 3 the left patch starts at
            // 320 - 67 - 20 = 233, the right one at 320 + 67 - 45 = 342.
            const int x0 = (corner == 0 || corner == 3) ? 320 - half - 20 : 320 + half - 45;
            const int y0 = corner < 2 ? 240 - half - 20 : 240 + half - 45;
            for (int y = y0; y < y0 + 65; ++y)
                for (int x = x0; x < x0 + 65; ++x) frame.at(x, y) = 200;
            const hxt::ImageOutcome out = hxt::DecodeImage(frame);
            EXPECT_EQ(out.status, 0) << "version " << version << " corner " << corner;
            EXPECT_EQ(out.text, data);
        }
    }
}

}  // namespace
