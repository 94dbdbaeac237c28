// Loading of PNG, JPEG, BMP and PGM/PPM files as 8-bit grey images.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vellum_decode {

struct GreyFrame {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // row-major, stride == width
};

// Images above this many pixels are refused unless the caller raises the
// limit (decoding needs about 8 bytes per pixel, a 20000 x 20000 image 3 GB).
constexpr uint64_t kDefaultMaxPixels = 64ull * 1000 * 1000;

// Loads the file ("-": standard input) and converts it to grey (ITU-R BT.601 weights); colour with
// transparency is laid over white first. An image of more than maxPixels
// pixels is refused before its pixels are decoded. On failure returns false
// with a reason in *error.
bool LoadGreyImage(const std::string& path, GreyFrame* out, std::string* error,
                   uint64_t maxPixels = kDefaultMaxPixels);

// Converts interleaved 8-bit samples of 1 (grey), 2 (grey + alpha),
// 3 (RGB) or 4 (RGBA) channels to grey.
void ConvertToGrey(const uint8_t* samples, int width, int height, int channels,
                   std::vector<uint8_t>* grey);

}  // namespace vellum_decode
