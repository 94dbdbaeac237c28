// Binarization of the grey frame: a local-mean threshold where the
// neighbourhood has contrast, the global mid level elsewhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dm {

struct BinaryImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> dark;  // 1 = dark
    // Pixel (x, y) covers [x, x + 1) x [y, y + 1); outside the image is light.
    bool At(double x, double y) const {
        if (x < 0 || y < 0) return false;
        const int ix = static_cast<int>(x), iy = static_cast<int>(y);
        if (ix >= width || iy >= height) return false;
        return dark[static_cast<size_t>(iy) * static_cast<size_t>(width) + static_cast<size_t>(ix)] != 0;
    }
};

BinaryImage Binarize(const uint8_t* pixels, int width, int height, int stride);

// The same image with dark and light exchanged.
BinaryImage Inverted(const BinaryImage& image);

}  // namespace dm
