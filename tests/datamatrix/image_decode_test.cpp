// Camera-like frames through decode: rotation, small modules, blur, noise,
// perspective, inversion, mirroring, rectangular sizes; and frames without a
// symbol give no text.
#include <gtest/gtest.h>
#include <zint.h>

#include <string>

#include "tests/datamatrix/dm_test_util.h"

namespace {

// The cases below fill this struct by position, so a field added or moved here shifts the values
// of each of them. Zero blur or noise skips that step, and zero perspective leaves the corners
// where they are.
struct FrameCase {
    const char* name;
    int version;  // 0: zint's choice
    double modulePx;
    double angle;
    double blur;
    double noise;
    double perspective;  // pixels the top corners move inward
    bool inverted;
    bool mirror;
};

class CameraFrames : public ::testing::TestWithParam<FrameCase> {};

TEST_P(CameraFrames, SymbolReads) {
    const FrameCase& c = GetParam();
    const std::string text = "VELLUM DM 2026-12";
    const vt::SymbolMatrix m = dmt::DataMatrix(text, c.version);
    vt::Placement p;
    p.modulePx = c.modulePx;
    p.angleDeg = c.angle;
    p.mirror = c.mirror;
    // Entries 0 and 2 get opposite signs, so the top edge shrinks from both ends: the perspective
    // case's 12 becomes +12 and -12, a top edge 24 pixels shorter, while the other offsets keep
    // their defaults.
    p.cornerOffset[0] = c.perspective;
    p.cornerOffset[2] = -c.perspective;
    if (c.inverted) {
        // The level for dark modules becomes the bright one. Background 60 lies between the two
        // levels but near the light modules' 25, so the symbol still stands out as bright on dark.
        p.dark = 230;
        p.light = 25;
        p.background = 60;
    }
    vt::GreyImage frame = vt::RenderToFrame(m, p);
    // Blur comes before noise, as lens and sensor would apply them. The other way round the blur
    // would smooth the noise away and make the noisy cases easier than they claim to be.
    if (c.blur > 0) vt::GaussianBlur(frame, c.blur);
    if (c.noise > 0) vt::AddNoise(frame, c.noise, 7);
    const dmt::Outcome o = dmt::DecodeFrame(frame);
    EXPECT_EQ(o.status, DECODER_OK) << c.name;
    EXPECT_EQ(o.text, text) << c.name;
    EXPECT_EQ(o.symbology, SYMBOLOGY_CODE_DATAMATRIX);
}

// The lambda turns the case name into part of the test name, and GoogleTest accepts just letters,
// digits and underscores there, each name once.
INSTANTIATE_TEST_SUITE_P(
    Frames, CameraFrames,
    ::testing::Values(FrameCase{"upright", 0, 6, 0, 0, 0, 0, false, false},
                      FrameCase{"rotated_17", 0, 5, 17, 0, 0, 0, false, false},
                      FrameCase{"rotated_123", 0, 5, 123, 0, 0, 0, false, false},
                      FrameCase{"rotated_250", 0, 5, 250, 0, 0, 0, false, false},
                      FrameCase{"two_pixel_modules", 0, 2, 0, 0, 0, 0, false, false},
                      FrameCase{"blur", 0, 5, 8, 1.2, 0, 0, false, false},
                      FrameCase{"noise", 0, 5, 0, 0, 14, 0, false, false},
                      FrameCase{"heavy_noise", 0, 5, 45, 0, 25, 0, false, false},
                      FrameCase{"three_pixels_rotated_blurred", 0, 3, 70, 1.0, 8, 0, false, false},
                      FrameCase{"two_pixels_rotated", 0, 2, 33, 0, 0, 0, false, false},
                      FrameCase{"perspective", 0, 6, 5, 0, 0, 12, false, false},
                      FrameCase{"inverted", 0, 5, 30, 0, 0, 0, true, false},
                      FrameCase{"mirrored", 0, 5, 40, 0, 0, 0, false, true},
                      FrameCase{"rectangle_16x48", 30, 4, 12, 0.8, 4, 0, false, false},
                      FrameCase{"dmre_12x64", 37, 4, 0, 0, 0, 0, false, false},
                      FrameCase{"multi_region_64", 16, 3, 3, 0.6, 3, 0, false, false}),
    [](const ::testing::TestParamInfo<FrameCase>& info) { return std::string(info.param.name); });

TEST(DataMatrixFrames, SmallBlurredModulesRead) {
    // Modules of 2.5 pixels, blurred: the binarized edges come out a fraction
    // of a module off and small light modules grey.
    const struct {
        const char* text;
        int version;
    } cases[] = {{"https://example.com/path?q=12345&x=abcdef", 0}, {"VELLUM DM 2026-12", 33}};
    for (const auto& c : cases) {
        const vt::SymbolMatrix m = dmt::DataMatrix(c.text, c.version);
        vt::Placement p;
        p.modulePx = 2.5;
        p.angleDeg = 10;
        vt::GreyImage frame = vt::RenderToFrame(m, p);
        vt::GaussianBlur(frame, 0.8);
        vt::AddNoise(frame, 3, 3);
        const dmt::Outcome o = dmt::DecodeFrame(frame);
        // With version 0 zint picks the size, so the message prints the one that came out.
        EXPECT_EQ(o.status, DECODER_OK) << c.text << " " << m.height << "x" << m.width;
        EXPECT_EQ(o.text, c.text);
    }
}

// Each frame must end in DECODER_NOT_FOUND, which is the plain answer for a readable image without
// a symbol and differs from the codes for a bad image record.
TEST(DataMatrixFrames, NoSymbolGivesNoText) {
    vt::GreyImage flat(640, 480, 180);
    EXPECT_EQ(dmt::DecodeFrame(flat).status, DECODER_NOT_FOUND);
    vt::GreyImage noise(640, 480, 128);
    // Noise around mid grey scatters dark and light pixels over the whole frame, so the search
    // meets many false edges, where the flat frame offers none.
    vt::AddNoise(noise, 60, 3);
    EXPECT_EQ(dmt::DecodeFrame(noise).status, DECODER_NOT_FOUND);
    // Other symbologies are no Data Matrix.
    vt::Placement p;
    p.modulePx = 5;
    const vt::GreyImage qr = vt::RenderToFrame(vt::MustEncode(BARCODE_QRCODE, "NOT A DATA MATRIX"), p);
    EXPECT_EQ(dmt::DecodeFrame(qr).status, DECODER_NOT_FOUND);
    p.modulePx = 3;
    const vt::GreyImage code128 = vt::RenderToFrame(vt::MustEncode(BARCODE_CODE128, "SCAN-42"), p);
    EXPECT_EQ(dmt::DecodeFrame(code128).status, DECODER_NOT_FOUND);
}

// One record is spoiled field by field, and each field is repaired before the next is broken, so
// that each status can be put down to a single cause.
TEST(DataMatrixFrames, BadImageRecordsGiveAStatus) {
    const DecoderModule* m = GetDataMatrixDecoderModule();
    DecodeResult* r = nullptr;
    uint8_t px[16] = {0};
    // The width, height and stride are all 4, which the 16 bytes of px cover exactly. The pixels
    // are all 0, so the one call that passes the checks has nothing to find.
    ImageRecord image{IMAGE_RECORD_MAGIC, PIXEL_FORMAT_GREY8, 0, 4, 4, 4, px};
    EXPECT_EQ(m->decode(nullptr, nullptr, nullptr, &r, nullptr), DECODER_NULL_POINTER);
    image.magic = 1;
    EXPECT_EQ(m->decode(nullptr, nullptr, &image, &r, nullptr), DECODER_BAD_MAGIC);
    image.magic = IMAGE_RECORD_MAGIC;
    image.pixelFormat = 1;
    EXPECT_EQ(m->decode(nullptr, nullptr, &image, &r, nullptr), DECODER_BAD_FORMAT);
    image.pixelFormat = PIXEL_FORMAT_GREY8;
    image.width = 0;
    EXPECT_EQ(m->decode(nullptr, nullptr, &image, &r, nullptr), DECODER_BAD_VALUE);
    image.width = 4;
    image.stride = 1;  // raised to the width
    EXPECT_EQ(m->decode(nullptr, nullptr, &image, &r, nullptr), DECODER_NOT_FOUND);
    // The decoder writes the corrected stride back into the caller's record: 1 is less than the
    // width 4, so it becomes 4. A caller that reuses the record sees the changed value.
    EXPECT_EQ(image.stride, 4u);
    image.pixels = nullptr;
    EXPECT_EQ(m->decode(nullptr, nullptr, &image, &r, nullptr), DECODER_NULL_POINTER);
    // No failed call may leave a result behind, so a caller has nothing to free after an error.
    EXPECT_EQ(r, nullptr);
}

}  // namespace

namespace {

// Modules of uneven size, as on a label wrapped round a vial: column c is
// 3 + 3 * (c % 3 == 0) pixels wide, rows grow from 3 to 6 pixels downward;
// strong: the left half's columns 2 pixels wide, the right half's 6.
vt::GreyImage UnevenFrame(const vt::SymbolMatrix& m, bool strong = false) {
    std::vector<int> xs{20}, ys{20};
    // Entry c of xs is the left edge of column c and entry c + 1 its right edge, starting after a
    // 20 pixel margin. Normal widths run 6, 3, 3, 6 and so on; with strong and 10 columns, columns
    // 0 to 4 are 2 pixels wide and 5 to 9 are 6.
    for (int c = 0; c < m.width; ++c)
        xs.push_back(xs.back() + (strong ? (2 * c < m.width ? 2 : 6) : 3 + 3 * (c % 3 == 0)));
    // The integer division makes three bands of rows: with 10 rows, rows 0 to 3 are 3 pixels high,
    // 4 to 6 are 4, and 7 to 9 are 5.
    for (int r = 0; r < m.height; ++r) ys.push_back(ys.back() + 3 + (3 * r) / m.height);
    vt::GreyImage g(xs.back() + 20, ys.back() + 20, 220);
    for (int r = 0; r < m.height; ++r)
        for (int c = 0; c < m.width; ++c)
            if (m.at(c, r))
                for (int y = ys[static_cast<size_t>(r)]; y < ys[static_cast<size_t>(r) + 1]; ++y)
                    for (int x = xs[static_cast<size_t>(c)]; x < xs[static_cast<size_t>(c) + 1]; ++x) g.at(x, y) = 30;
    return g;
}

// An even grid laid over such a symbol reads the wrong modules. With strong and 10 columns the
// symbol is 40 pixels wide, so an even pitch of 4 puts the centre of column 4 at 18, which lies in
// the true column 6 (16 to 22).
TEST(DataMatrixFrames, UnevenModulesReadAlongTheTimingEdges) {
    for (int version : {3, 10, 27}) {
        const std::string text = "UNEVEN " + std::to_string(version);
        for (bool strong : {false, true}) {
            const dmt::Outcome o = dmt::DecodeFrame(UnevenFrame(dmt::DataMatrix(text, version), strong));
            EXPECT_EQ(o.status, DECODER_OK) << version << " " << strong;
            EXPECT_EQ(o.text, text) << version << " " << strong;
        }
    }
}

}  // namespace
