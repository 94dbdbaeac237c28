// Copy of the image part under a window centred on a point.
#include "decoders/framework/image_ops.h"

#include <cstring>

// The window is tightly packed, and image pixel (cx, cy) lands at column winW / 2, row winH / 2.
// Parts outside the image keep fill.
int32_t CopyWindowAround(uint8_t* window, int32_t winW, int32_t winH, int32_t cx, int32_t cy,
                         const uint8_t* image, int32_t width, int32_t height, int32_t stride,
                         uint8_t fill) {
    if (!window || !image || winW <= 0 || winH <= 0 || width <= 0 || height <= 0) return -5;
    std::memset(window, fill, static_cast<size_t>(winW) * static_cast<size_t>(winH));
    const size_t rowStep = static_cast<size_t>(stride > width ? stride : width);
    // Computed in 64 bits so that a far-off centre cannot overflow.
    const int64_t left = static_cast<int64_t>(cx) - winW / 2;
    const int64_t top = static_cast<int64_t>(cy) - winH / 2;
    // With cx 1 and winW 5, left is -1, and image columns 0 to 3 go to window columns 1 to 4.
    const int64_t x0 = left < 0 ? 0 : left;
    const int64_t x1 = left + winW < width ? left + winW : width;  // exclusive
    if (x0 >= x1) return 0;
    for (int32_t wy = 0; wy < winH; ++wy) {
        const int64_t iy = top + wy;
        if (iy < 0 || iy >= height) continue;
        std::memcpy(window + static_cast<size_t>(wy) * winW + (x0 - left),
                    image + static_cast<size_t>(iy) * rowStep + x0, static_cast<size_t>(x1 - x0));
    }
    return 0;
}
