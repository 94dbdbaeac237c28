/*
 * Turns picture files into grey images and grey images into YUY2 frames. MakeYuy2Frame starts from
 * a blank white frame and overwrites only the luma bytes under the picture, so the chroma stays
 * neutral. The functions keep no state between calls.
 */
#include "platform/sim/capture_frames.h"

#include <algorithm>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace vellum::sim {

bool LoadGreyImage(const std::string& path, GreyImage* image) {
  int w = 0, h = 0, channels = 0;
  // The last argument asks stb_image for one channel, so data holds w * h grey bytes whatever the
  // file contains; channels receives the file's own count.
  unsigned char* data = stbi_load(path.c_str(), &w, &h, &channels, 1);
  if (!data) return false;
  image->width = w;
  image->height = h;
  image->pixels.assign(data, data + static_cast<size_t>(w) * static_cast<size_t>(h));
  stbi_image_free(data);
  return true;
}

std::vector<uint8_t> MakeBlankYuy2Frame(int frameWidth, int frameHeight, uint8_t grey) {
  // Two neighbouring pixels share one U and V pair, so the width has to be even: 641 becomes 642.
  // Negative sizes count as 0 and give an empty frame.
  const int w = (std::max(frameWidth, 0) + 1) & ~1;
  const size_t n = static_cast<size_t>(w) * static_cast<size_t>(std::max(frameHeight, 0));
  std::vector<uint8_t> frame(n * 2);
  for (size_t i = 0; i < n; ++i) {
    frame[2 * i] = grey;
    // 128 is the neutral chroma value, which makes the pixel grey.
    frame[2 * i + 1] = 128;
  }
  return frame;
}

std::vector<uint8_t> MakeYuy2Frame(const GreyImage& image, int frameWidth, int frameHeight) {
  std::vector<uint8_t> frame = MakeBlankYuy2Frame(frameWidth, frameHeight);
  const int fw = (std::max(frameWidth, 0) + 1) & ~1;
  const int fh = std::max(frameHeight, 0);
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() < static_cast<size_t>(image.width) * static_cast<size_t>(image.height))
    return frame;
  // Scale factor num/den <= 1 so the image fits.
  long num = 1, den = 1;
  if (image.width > fw || image.height > fh) {
    // Compares the proportions by cross-multiplying, without rounding. A 1280 x 720 picture on 640
    // x 480 gives 614400 > 460800, so the width limits: the scale is 640/1280, the result 640 x
    // 360, and y0 is 60.
    if (static_cast<long>(image.width) * fh > static_cast<long>(image.height) * fw) {
      num = fw;
      den = image.width;
    } else {
      num = fh;
      den = image.height;
    }
  }
  const int dw = static_cast<int>(image.width * num / den);
  const int dh = static_cast<int>(image.height * num / den);
  const int x0 = (fw - dw) / 2;
  const int y0 = (fh - dh) / 2;
  for (int y = 0; y < dh; ++y) {
    // Each frame pixel takes the picture pixel under its centre.
    const int sy = static_cast<int>((2L * y + 1) * den / (2 * num));
    for (int x = 0; x < dw; ++x) {
      const int sx = static_cast<int>((2L * x + 1) * den / (2 * num));
      // Doubling the index skips the chroma bytes. At half scale, frame pixel 0 takes source pixel
      // 1.
      frame[2 * (static_cast<size_t>(y0 + y) * fw + (x0 + x))] =
          image.pixels[static_cast<size_t>(sy) * image.width + sx];
    }
  }
  return frame;
}

}  // namespace vellum::sim
