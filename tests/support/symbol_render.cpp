/*
 * Turns data into test images in steps that callers chain: encode with libzint into a module
 * matrix, place the matrix in a grey frame, degrade the frame, and convert it to YUY2 or save it.
 * Rendering works backwards, from each frame pixel to the symbol, through a projective map solved
 * from the four placed corners, so rotation and perspective share one path. A matrix with a single
 * row is treated as a linear symbol throughout and gets its bar height from the placement. The
 * degradations change the image in place and round to bytes each time, so their order affects the
 * result.
 */
#include "tests/support/symbol_render.h"

#include <zint.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>

namespace vt {

namespace {

// zint packs eight modules into a byte, lowest bit first: column 10 is bit 2 of byte 1.
bool ModuleSet(const zint_symbol* s, int row, int col) {
    return (s->encoded_data[row][col / 8] >> (col % 8)) & 1;
}

struct ZintDeleter {
    void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
};

// Solves the 8x8 system of a projective map taking src[i] to dst[i].
bool SolveHomography(const double src[8], const double dst[8], double h[9]) {
    // Each point pair gives two rows. With h[8] fixed at 1, u = (h0 x + h1 y + h2) / (h6 x + h7 y
    // + 1) becomes linear once multiplied out; column 8 holds the right-hand side.
    double a[8][9];
    for (int i = 0; i < 4; ++i) {
        const double x = src[2 * i], y = src[2 * i + 1], u = dst[2 * i], v = dst[2 * i + 1];
        const double r0[9] = {x, y, 1, 0, 0, 0, -u * x, -u * y, u};
        const double r1[9] = {0, 0, 0, x, y, 1, -v * x, -v * y, v};
        std::memcpy(a[2 * i], r0, sizeof r0);
        std::memcpy(a[2 * i + 1], r1, sizeof r1);
    }
    for (int c = 0; c < 8; ++c) {
        // Takes the largest remaining entry as pivot, since the diagonal entry may be zero
        // although the system is solvable. If even the largest is near zero, as with coinciding
        // corners, no unique map exists and h stays unwritten.
        int p = c;
        for (int r = c + 1; r < 8; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[p][c])) p = r;
        if (std::fabs(a[p][c]) < 1e-12) return false;
        if (p != c)
            for (int k = 0; k < 9; ++k) std::swap(a[p][k], a[c][k]);
        // Clears the column above the pivot as well as below it, so no back substitution is needed
        // and each unknown is a single division at the end.
        for (int r = 0; r < 8; ++r) {
            if (r == c) continue;
            const double f = a[r][c] / a[c][c];
            for (int k = c; k < 9; ++k) a[r][k] -= f * a[c][k];
        }
    }
    for (int i = 0; i < 8; ++i) h[i] = a[i][8] / a[i][i];
    h[8] = 1;
    return true;
}

}  // namespace

bool EncodeSymbol(int zintSymbology, std::string_view data, const ZintOptions& options,
                  SymbolMatrix* out, std::string* error) {
    std::unique_ptr<zint_symbol, ZintDeleter> s(ZBarcode_Create());
    if (!s) return false;
    s->symbology = zintSymbology;
    // zint's own default for option_1 is -1, so the 0 that means default in ZintOptions has to be
    // translated.
    s->option_1 = options.option1 == 0 ? -1 : options.option1;
    s->option_2 = options.option2;
    s->option_3 = options.option3;
    s->input_mode = options.inputMode;
    s->eci = options.eci;
    if (options.structAppCount > 0) {
        s->structapp.index = options.structAppIndex;
        s->structapp.count = options.structAppCount;
        std::snprintf(s->structapp.id, sizeof s->structapp.id, "%s", options.structAppId.c_str());
    }
    const int rc = ZBarcode_Encode(s.get(), reinterpret_cast<const unsigned char*>(data.data()),
                                   static_cast<int>(data.size()));
    // Codes below ZINT_ERROR are warnings; zint has still built a symbol, and it is used.
    if (rc >= ZINT_ERROR) {
        if (error) *error = s->errtxt;
        return false;
    }
    // Linear symbols: zint may stack separator rows; keep the first bar row.
    const bool linear = s->rows == 1 || (zintSymbology != BARCODE_QRCODE && zintSymbology != BARCODE_HANXIN && zintSymbology != BARCODE_DATAMATRIX &&
                                         zintSymbology != BARCODE_MICROQR);
    out->width = s->width;
    // Every symbology other than the four matrix types named above keeps row 0 alone. Another
    // two-dimensional type must be added to that condition first, or its other rows are dropped.
    out->height = linear ? 1 : s->rows;
    out->modules.assign(static_cast<size_t>(out->width) * out->height, 0);
    for (int y = 0; y < out->height; ++y)
        for (int x = 0; x < out->width; ++x) out->modules[static_cast<size_t>(y) * out->width + x] = ModuleSet(s.get(), y, x);
    return true;
}

SymbolMatrix MustEncode(int zintSymbology, std::string_view data, const ZintOptions& options) {
    SymbolMatrix m;
    std::string err;
    // ADD_FAILURE marks the test as failed but does not stop it. The caller gets an empty matrix,
    // which RenderToFrame turns into a plain background frame.
    if (!EncodeSymbol(zintSymbology, data, options, &m, &err))
        ADD_FAILURE() << "zint refused symbology " << zintSymbology << " data '" << data << "': " << err;
    return m;
}

GreyImage RenderToFrame(const SymbolMatrix& symbol, const Placement& p, int frameWidth, int frameHeight) {
    GreyImage img(frameWidth, frameHeight, p.background);
    if (symbol.width <= 0 || symbol.height <= 0) return img;
    const bool linear = symbol.height == 1;
    const int quiet = p.quietModules >= 0 ? p.quietModules : (linear ? 10 : 4);
    // Symbol space in module units, quiet zone included.
    const double sw = symbol.width + 2.0 * quiet;
    // Converts the bar height to modules: 120 pixels at 4 per module are 30, plus 10 quiet modules
    // above and below, make 50.
    const double sh = linear ? p.barHeightPx / p.modulePx + 2.0 * quiet : symbol.height + 2.0 * quiet;
    const double cx = p.centerX >= 0 ? p.centerX : frameWidth / 2.0;
    const double cy = p.centerY >= 0 ? p.centerY : frameHeight / 2.0;
    const double a = p.angleDeg * M_PI / 180.0;
    const double ca = std::cos(a), sa = std::sin(a);
    const double src[8] = {0, 0, sw, 0, sw, sh, 0, sh};
    double dst[8];
    for (int i = 0; i < 4; ++i) {
        const double lx = (src[2 * i] - sw / 2) * p.modulePx, ly = (src[2 * i + 1] - sh / 2) * p.modulePx;
        // The corners are rotated about the symbol's centre, and the offsets are added afterwards,
        // so they are in frame pixels whatever the angle.
        dst[2 * i] = cx + lx * ca - ly * sa + p.cornerOffset[2 * i];
        dst[2 * i + 1] = cy + lx * sa + ly * ca + p.cornerOffset[2 * i + 1];
    }
    double h[9];  // frame -> symbol space
    // The placed corners are passed as the source, which yields the inverse map. Looking up every
    // frame pixel this way leaves no holes, as drawing modules forwards could.
    if (!SolveHomography(dst, src, h)) return img;
    double minX = dst[0], maxX = dst[0], minY = dst[1], maxY = dst[1];
    for (int i = 1; i < 4; ++i) {
        minX = std::min(minX, dst[2 * i]);
        maxX = std::max(maxX, dst[2 * i]);
        minY = std::min(minY, dst[2 * i + 1]);
        maxY = std::max(maxY, dst[2 * i + 1]);
    }
    // Only the corners' bounding box, clipped to the frame, is visited. For a symbol wholly
    // outside the frame the range is empty and the background stays.
    const int x0 = std::max(0, static_cast<int>(std::floor(minX)));
    const int x1 = std::min(frameWidth - 1, static_cast<int>(std::ceil(maxX)));
    const int y0 = std::max(0, static_cast<int>(std::floor(minY)));
    const int y1 = std::min(frameHeight - 1, static_cast<int>(std::ceil(maxY)));
    const int ss = std::max(1, p.supersample);
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            int sum = 0, inside = 0;
            for (int j = 0; j < ss; ++j) {
                for (int i = 0; i < ss; ++i) {
                    // Samples sit at the centres of a ss x ss grid within the pixel: for 3, at
                    // 1/6, 1/2 and 5/6.
                    const double fx = x + (i + 0.5) / ss, fy = y + (j + 0.5) / ss;
                    const double w = h[6] * fx + h[7] * fy + h[8];
                    const double u = (h[0] * fx + h[1] * fy + h[2]) / w;
                    const double v = (h[3] * fx + h[4] * fy + h[5]) / w;
                    if (u < 0 || v < 0 || u >= sw || v >= sh) {
                        sum += p.background;
                        continue;
                    }
                    ++inside;
                    // Quiet modules fall outside 0..width-1 and so come out light: with a margin
                    // of 4, u = 3.7 gives 3 - 4 = -1.
                    int mx = static_cast<int>(std::floor(u)) - quiet;
                    const int my = linear ? 0 : static_cast<int>(std::floor(v)) - quiet;
                    // A linear symbol has its row fixed at 0, so this test is what ends the bars
                    // at the top and bottom margins.
                    const bool inBars = !linear || (v >= quiet && v < sh - quiet);
                    if (p.mirror) mx = symbol.width - 1 - mx;
                    const bool dark = inBars && mx >= 0 && mx < symbol.width && my >= 0 && my < symbol.height &&
                                      symbol.at(mx, my) != 0;
                    sum += dark ? p.dark : p.light;
                }
            }
            // Adding half the divisor rounds to nearest. With 3 dark samples of 25 and 6 light
            // ones of 230, (1455 + 4) / 9 = 162.
            if (inside > 0) img.at(x, y) = static_cast<uint8_t>((sum + ss * ss / 2) / (ss * ss));
        }
    }
    return img;
}

void GaussianBlur(GreyImage& image, double sigma) {
    if (sigma <= 0 || image.width == 0 || image.height == 0) return;
    // The kernel reaches three sigmas each way, at least one pixel; sigma 1 gives 7 weights.
    const int r = std::max(1, static_cast<int>(std::ceil(sigma * 3)));
    std::vector<double> k(2 * r + 1);
    double total = 0;
    for (int i = -r; i <= r; ++i) total += k[i + r] = std::exp(-(i * i) / (2 * sigma * sigma));
    // Weights that add up to 1 keep a flat area at its grey level.
    for (double& v : k) v /= total;
    // The horizontal pass is kept in doubles so that rounding happens once, after the vertical
    // pass. Both passes repeat the edge pixel beyond the border.
    std::vector<double> tmp(image.pixels.size());
    const int w = image.width, hgt = image.height;
    for (int y = 0; y < hgt; ++y)
        for (int x = 0; x < w; ++x) {
            double s = 0;
            for (int i = -r; i <= r; ++i) s += k[i + r] * image.at(std::clamp(x + i, 0, w - 1), y);
            tmp[static_cast<size_t>(y) * w + x] = s;
        }
    for (int y = 0; y < hgt; ++y)
        for (int x = 0; x < w; ++x) {
            double s = 0;
            for (int i = -r; i <= r; ++i) s += k[i + r] * tmp[static_cast<size_t>(std::clamp(y + i, 0, hgt - 1)) * w + x];
            image.at(x, y) = static_cast<uint8_t>(std::clamp(std::lround(s), 0L, 255L));
        }
}

void AddNoise(GreyImage& image, double stddev, uint32_t seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> n(0.0, stddev);
    // Values past either end stick at 0 or 255; a bare cast would wrap, turning a bright pixel
    // dark.
    for (uint8_t& px : image.pixels) px = static_cast<uint8_t>(std::clamp(std::lround(px + n(rng)), 0L, 255L));
}

void ApplyLightingGradient(GreyImage& image, double leftFactor, double rightFactor) {
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            // A one-pixel-wide image would divide by zero, so it takes the left factor. With 5
            // columns and factors 0.5 to 1.0, column 2 has t = 0.5 and factor 0.75, and a grey of
            // 200 becomes 150.
            const double t = image.width > 1 ? static_cast<double>(x) / (image.width - 1) : 0.0;
            const double f = leftFactor + (rightFactor - leftFactor) * t;
            image.at(x, y) = static_cast<uint8_t>(std::clamp(std::lround(image.at(x, y) * f), 0L, 255L));
        }
}

std::vector<uint8_t> Yuy2FromGrey(const GreyImage& image) {
    std::vector<uint8_t> out(static_cast<size_t>(image.width) * image.height * 2);
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        out[2 * i] = image.pixels[i];
        // The odd bytes serve as U and V in turn, and 128 means no colour in both.
        out[2 * i + 1] = 128;
    }
    return out;
}

bool WritePgm(const GreyImage& image, const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::fprintf(f, "P5\n%d %d\n255\n", image.width, image.height);
    const size_t n = std::fwrite(image.pixels.data(), 1, image.pixels.size(), f);
    std::fclose(f);
    // A short write, such as on a full disk, is reported as failure, though the partial file
    // remains.
    return n == image.pixels.size();
}

}  // namespace vt
