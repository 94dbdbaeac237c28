/*
 * Checks how image files and raw samples become frames with one grey byte per pixel. A gradient is
 * written in each format and loaded back, broken paths must yield a reason, and ConvertToGrey is
 * tried on single pixels whose results can be worked out by hand. Transparency is treated as white
 * paper throughout, which the file test and the pixel test both rely on.
 */
#include "tools/vellum_decode/grey_image_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/tools/tool_test_files.h"

namespace {

using tool_test::FileFormat;
using vellum_decode::ConvertToGrey;
using vellum_decode::GreyFrame;
using vellum_decode::LoadGreyImage;

// A 13 x 7 gradient, odd sizes so that row padding in BMP shows up.
vt::GreyImage Gradient() {
    vt::GreyImage img(13, 7, 0);
    // Neighbouring pixels differ by 19 across and 5 down, so swapped axes or a slipped row change
    // the values. Only the last corner leaves the byte range: 12 * 19 + 6 * 5 = 258 wraps to 2.
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) img.at(x, y) = static_cast<uint8_t>(x * 19 + y * 5);
    return img;
}

TEST(LoadGreyImage, ReadsEveryFormat) {
    const std::string dir = tool_test::MakeTempFolder();
    const vt::GreyImage img = Gradient();
    struct Case {
        FileFormat format;
        const char* name;
        int tolerance;  // JPEG is lossy
        bool clearFirstColumn;  // written transparent: reads as white paper
    };
    const Case cases[] = {
        {FileFormat::kPng, "g.png", 0, false},
        {FileFormat::kBmp, "g.bmp", 0, false},
        {FileFormat::kPgm, "g.pgm", 0, false},
        {FileFormat::kJpeg, "g.jpg", 12, false},
        {FileFormat::kPngGreyAlpha, "ga.png", 0, true},
        {FileFormat::kPngRgba, "rgba.png", 0, true},
    };
    for (const auto& c : cases) {
        const std::string path = dir + "/" + c.name;
        tool_test::WriteImage(img, c.format, path);
        // A new frame for each case keeps the previous format's pixels from passing the checks.
        GreyFrame frame;
        std::string error;
        ASSERT_TRUE(LoadGreyImage(path, &frame, &error)) << c.name << ": " << error;
        ASSERT_EQ(frame.width, img.width) << c.name;
        ASSERT_EQ(frame.height, img.height) << c.name;
        // Must hold before the loop below indexes both buffers with the same i.
        ASSERT_EQ(frame.pixels.size(), img.pixels.size());
        for (size_t i = 0; i < img.pixels.size(); ++i) {
            // Pixels are stored row by row, so a multiple of the width is column 0: with width 13,
            // index 26 is the start of row 2. WriteImage gives that column alpha 0.
            const int expected = c.clearFirstColumn && i % static_cast<size_t>(img.width) == 0 ? 255 : img.pixels[i];
            ASSERT_LE(std::abs(frame.pixels[i] - expected), c.tolerance) << c.name << " pixel " << i;
        }
    }
}

TEST(LoadGreyImage, UnreadableFilesGiveAReason) {
    const std::string dir = tool_test::MakeTempFolder();
    tool_test::WriteBytes(dir + "/empty.png", "");
    tool_test::WriteBytes(dir + "/text.png", "this is not an image\n");
    // The explicit length is needed because the literal contains NUL bytes, where a plain
    // conversion would stop. The file ends right after the IHDR tag, before any image size.
    tool_test::WriteBytes(dir + "/cut.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    struct Case {
        std::string path;
        const char* reason;
    };
    // The first two reasons are the system's own error texts; the others stand for files that open
    // but hold no usable image.
    const Case cases[] = {
        {dir + "/missing.png", "No such file"},
        {dir, "Is a directory"},  // a folder
        {dir + "/empty.png", "not a readable"},
        {dir + "/text.png", "not a readable"},
        {dir + "/cut.png", "not a readable"},
    };
    for (const auto& c : cases) {
        GreyFrame frame;
        std::string error;
        EXPECT_FALSE(LoadGreyImage(c.path, &frame, &error)) << c.path;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.path << ": " << error;
    }
}

TEST(ConvertToGrey, ChannelsAndTransparency) {
    struct Case {
        int channels;
        std::vector<uint8_t> samples;  // one pixel
        uint8_t grey;
    };
    // Half transparent black gives 255 * (255 - 128) / 255 = 127. Weights of 77, 150 and 29 out of
    // 256, rounded, give the three pure colours 77, 149 and 29; as they sum to 256, an even grey
    // of 200 stays 200.
    const Case cases[] = {
        {1, {90}, 90},
        {2, {0, 255}, 0},
        {2, {0, 0}, 255},      // transparent reads as white paper
        {2, {0, 128}, 127},    // half over white
        {3, {255, 0, 0}, 77},  // BT.601 weights
        {3, {0, 255, 0}, 149},
        {3, {0, 0, 255}, 29},
        {3, {200, 200, 200}, 200},
        {4, {10, 10, 10, 255}, 10},
        {4, {10, 10, 10, 0}, 255},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> grey;
        ConvertToGrey(c.samples.data(), 1, 1, c.channels, &grey);
        ASSERT_EQ(grey.size(), 1u);
        // The cast prints the sample as a number, since a uint8_t would go out as a character.
        EXPECT_EQ(grey[0], c.grey) << c.channels << " channels, first " << int(c.samples[0]);
    }
}

}  // namespace
