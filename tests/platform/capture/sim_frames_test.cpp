// Pictures turned into YUY2 frames for the simulated cameras.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "platform/sim/capture_frames.h"

namespace {

using vellum::sim::GreyImage;

// Reads the luma of one pixel: YUY2 spends two bytes on each, with luma in the even one. The index
// is widened before multiplying so that it is computed as size_t.
uint8_t Y(const std::vector<uint8_t>& frame, int width, int x, int y) {
  return frame[2 * (static_cast<size_t>(y) * width + x)];
}

TEST(SimFrames, SmallPictureIsCentredOnALightFrame) {
  GreyImage image{4, 2, {10, 20, 30, 40, 50, 60, 70, 80}};
  const auto frame = vellum::sim::MakeYuy2Frame(image, 8, 4);
  ASSERT_EQ(frame.size(), 8u * 4 * 2);
  // The 4 x 2 picture gets a margin of (8 - 4) / 2 = 2 columns and (4 - 2) / 2 = 1 row on each
  // side, filled with 255.
  const uint8_t expected[4][8] = {{255, 255, 255, 255, 255, 255, 255, 255},
                                  {255, 255, 10, 20, 30, 40, 255, 255},
                                  {255, 255, 50, 60, 70, 80, 255, 255},
                                  {255, 255, 255, 255, 255, 255, 255, 255}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(Y(frame, 8, x, y), expected[y][x]) << x << "," << y;
  // The odd bytes hold chroma, and 128 is its neutral value, so the frame is pure grey.
  for (size_t i = 1; i < frame.size(); i += 2) ASSERT_EQ(frame[i], 128) << i;
}

TEST(SimFrames, LargePictureIsScaledDownKeepingItsShape) {
  // 1280 x 480: halved to 640 x 240, centred vertically.
  GreyImage image;
  image.width = 1280;
  image.height = 480;
  image.pixels.assign(1280 * 480, 0);
  // Only the last source column is marked, so the mark shows whether scaling reaches the right
  // edge.
  for (int y = 0; y < 480; ++y) image.pixels[static_cast<size_t>(y) * 1280 + 1279] = 77;  // right column
  const auto frame = vellum::sim::MakeYuy2Frame(image, 640, 480);
  ASSERT_EQ(frame.size(), 614400u);
  EXPECT_EQ(Y(frame, 640, 0, 119), 255);  // above the picture
  EXPECT_EQ(Y(frame, 640, 0, 120), 0);    // its first row
  // Source columns 1278 (0) and 1279 (77) fall together in column 639. The result is exactly 77,
  // so a pixel is picked and not averaged. The picture's rows run from 120 to 359.
  EXPECT_EQ(Y(frame, 640, 639, 359), 77); // last row, right column
  EXPECT_EQ(Y(frame, 640, 0, 360), 255);  // below it
}

TEST(SimFrames, OddWidthsAndBrokenPictures) {
  // Two neighbouring pixels share their chroma in YUY2, so an odd width is rounded up: 5 becomes
  // 6, giving 6 * 3 * 2 = 36 bytes.
  EXPECT_EQ(vellum::sim::MakeBlankYuy2Frame(5, 3, 9).size(), 6u * 3 * 2);
  GreyImage broken{10, 10, {1, 2, 3}};  // fewer pixels than it claims
  const auto frame = vellum::sim::MakeYuy2Frame(broken, 8, 8);
  // Three pixels where 100 are claimed: the picture is ignored as a whole and the frame stays
  // blank, with no read past the data.
  for (size_t i = 0; i < frame.size(); i += 2) ASSERT_EQ(frame[i], 255);
  EXPECT_TRUE(vellum::sim::MakeBlankYuy2Frame(-4, 10).empty());
}

TEST(SimFrames, LoadsImageFiles) {
  const std::string path = ::testing::TempDir() + "/vellum_sim_frame.pgm";
  {
    // The inner block closes the stream, so the file is complete on disk before it is loaded.
    std::ofstream out(path, std::ios::binary);
    out << "P5\n3 2\n255\n";
    const char pixels[6] = {0, 50, 100, static_cast<char>(150), static_cast<char>(200), static_cast<char>(250)};
    out.write(pixels, 6);
  }
  GreyImage image;
  ASSERT_TRUE(vellum::sim::LoadGreyImage(path, &image));
  EXPECT_EQ(image.width, 3);
  EXPECT_EQ(image.height, 2);
  EXPECT_EQ(image.pixels, (std::vector<uint8_t>{0, 50, 100, 150, 200, 250}));
  std::remove(path.c_str());
  // The file was just removed, so this covers the missing file.
  EXPECT_FALSE(vellum::sim::LoadGreyImage(path, &image));
}

}  // namespace
