// Test support: symbols rendered by libzint (used as a black-box encoder) into
// module matrices and into synthetic camera frames with controllable geometry,
// blur, noise and lighting.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vt {

// One byte per module, 1 = dark, 0 = light, row-major (the decoders' module
// matrix convention). Linear symbols have a single row of modules.
struct SymbolMatrix {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> modules;
    uint8_t at(int x, int y) const { return modules[static_cast<size_t>(y) * width + x]; }
};

// libzint symbol options; zero means "zint's default".
struct ZintOptions {
    int option1 = 0;    // QR/Han Xin: error-correction level 1..4
    int option2 = 0;    // QR/Han Xin: version; Code 39/I2of5: check digit
    int option3 = 0;    // QR/Han Xin: mask as (mask + 1) << 8, ZINT_FULL_MULTIBYTE
    int inputMode = 0;  // DATA_MODE (0), UNICODE_MODE (1), GS1_MODE (2)
    int eci = 0;
    int structAppIndex = 0;  // 1-based; 0 = none
    int structAppCount = 0;
    std::string structAppId;
};

// Encodes data with libzint. Returns false (and the zint message in *error)
// when zint refuses the data or options.
bool EncodeSymbol(int zintSymbology, std::string_view data, const ZintOptions& options,
                  SymbolMatrix* out, std::string* error = nullptr);

// Convenience: encodes or fails the current test with zint's message.
SymbolMatrix MustEncode(int zintSymbology, std::string_view data, const ZintOptions& options = {});

struct GreyImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // stride == width
    GreyImage() = default;
    GreyImage(int w, int h, uint8_t fill) : width(w), height(h), pixels(static_cast<size_t>(w) * h, fill) {}
    uint8_t& at(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
    uint8_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// How a symbol is placed into a frame.
struct Placement {
    double modulePx = 4.0;     // size of one module in pixels
    double angleDeg = 0.0;     // rotation about the symbol centre, clockwise on screen
    double centerX = -1.0;     // symbol centre in the frame; < 0 means the frame centre
    double centerY = -1.0;
    int quietModules = -1;     // light margin in modules; < 0: 4 for 2D symbols, 10 for linear
    double barHeightPx = 120;  // single-row (linear) symbols: bar height in pixels
    bool mirror = false;       // mirror the symbol left-right
    // Perspective: pixel offsets added to the four outer corners (including the
    // quiet zone) of the placed symbol: top-left, top-right, bottom-right,
    // bottom-left, as (dx, dy) pairs.
    double cornerOffset[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    uint8_t dark = 25;
    uint8_t light = 230;
    uint8_t background = 200;  // frame outside the quiet zone
    int supersample = 3;       // samples per pixel per axis (anti-aliasing)
};

// Renders the matrix into a new frame of the given size.
GreyImage RenderToFrame(const SymbolMatrix& symbol, const Placement& placement, int frameWidth = 640,
                        int frameHeight = 480);

// Image degradations, deterministic for a given seed.
void GaussianBlur(GreyImage& image, double sigma);
void AddNoise(GreyImage& image, double stddev, uint32_t seed);
// Multiplies the image by a brightness factor that goes linearly from
// leftFactor at x = 0 to rightFactor at the right edge.
void ApplyLightingGradient(GreyImage& image, double leftFactor, double rightFactor);

// 640 x 480 and other YUY2 frames: Y0 U Y1 V per pixel pair, chroma neutral.
std::vector<uint8_t> Yuy2FromGrey(const GreyImage& image);

// Debugging aid: writes a binary PGM file.
bool WritePgm(const GreyImage& image, const std::string& path);

}  // namespace vt
