// Frames for the simulated cameras: grey pictures placed on a light 640 x 480
// (or any size) background and packed as YUY2.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vellum::sim {

struct GreyImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // row-major, width * height bytes
};

// Loads an image file (PNG, JPEG, BMP, PGM, ...) as grey; false when it
// cannot be read.
bool LoadGreyImage(const std::string& path, GreyImage* image);

// A frame of frameWidth x frameHeight with the image centred on it (scaled
// down, keeping its proportions, when it is larger; background grey 255),
// packed as YUY2: Y0 U Y1 V with U = V = 128. frameWidth is rounded up to
// an even number.
std::vector<uint8_t> MakeYuy2Frame(const GreyImage& image, int frameWidth, int frameHeight);
// A frame of one grey level.
std::vector<uint8_t> MakeBlankYuy2Frame(int frameWidth, int frameHeight, uint8_t grey = 255);

}  // namespace vellum::sim
