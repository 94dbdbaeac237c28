#include "decoders/datamatrix/binarize.h"

#include <algorithm>
#include <cstddef>

namespace dm {

namespace {

// Otsu's threshold over the histogram.
int GlobalThreshold(const std::vector<uint32_t>& hist, uint64_t total) {
    uint64_t sumAll = 0;
    for (int i = 0; i < 256; ++i) sumAll += static_cast<uint64_t>(i) * hist[static_cast<size_t>(i)];
    uint64_t below = 0, sumBelow = 0;
    double best = -1;
    int threshold = 128;
    for (int t = 0; t < 256; ++t) {
        below += hist[static_cast<size_t>(t)];
        sumBelow += static_cast<uint64_t>(t) * hist[static_cast<size_t>(t)];
        if (below == 0 || below == total) continue;
        const double w0 = static_cast<double>(below), w1 = static_cast<double>(total - below);
        const double m0 = static_cast<double>(sumBelow) / w0;
        const double m1 = static_cast<double>(sumAll - sumBelow) / w1;
        const double between = w0 * w1 * (m0 - m1) * (m0 - m1);
        if (between > best) {
            best = between;
            threshold = t + 1;  // dark: below threshold
        }
    }
    return threshold;
}

}  // namespace

BinaryImage Binarize(const uint8_t* pixels, int width, int height, int stride) {
    BinaryImage out;
    out.width = width;
    out.height = height;
    out.dark.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);

    std::vector<uint32_t> hist(256, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) ++hist[pixels[static_cast<size_t>(y) * static_cast<size_t>(stride) + static_cast<size_t>(x)]];
    const int global = GlobalThreshold(hist, static_cast<uint64_t>(width) * static_cast<uint64_t>(height));

    // Integral images of the grey values and their squares.
    const size_t W = static_cast<size_t>(width) + 1;
    // The grey sums wrap modulo 2^32 on huge images, but a window's sum (at
    // most 81 x 81 x 255) comes out right in unsigned arithmetic; the
    // squares are kept in 64 bits.
    std::vector<uint64_t> sq(W * (static_cast<size_t>(height) + 1), 0);
    std::vector<uint32_t> sum(sq.size(), 0);
    for (int y = 0; y < height; ++y) {
        uint64_t rowSum = 0, rowSq = 0;
        for (int x = 0; x < width; ++x) {
            const uint64_t v = pixels[static_cast<size_t>(y) * static_cast<size_t>(stride) + static_cast<size_t>(x)];
            rowSum += v;
            rowSq += v * v;
            sum[(static_cast<size_t>(y) + 1) * W + static_cast<size_t>(x) + 1] =
                sum[static_cast<size_t>(y) * W + static_cast<size_t>(x) + 1] + static_cast<uint32_t>(rowSum);
            sq[(static_cast<size_t>(y) + 1) * W + static_cast<size_t>(x) + 1] = sq[static_cast<size_t>(y) * W + static_cast<size_t>(x) + 1] + rowSq;
        }
    }
    const int radius = std::clamp(std::min(width, height) / 8, 6, 40);
    for (int y = 0; y < height; ++y) {
        const int y0 = std::max(0, y - radius), y1 = std::min(height, y + radius + 1);
        for (int x = 0; x < width; ++x) {
            const int x0 = std::max(0, x - radius), x1 = std::min(width, x + radius + 1);
            const double n = static_cast<double>((x1 - x0) * (y1 - y0));
            auto box = [&](const auto& t) {
                return static_cast<double>(t[static_cast<size_t>(y1) * W + static_cast<size_t>(x1)] -
                                           t[static_cast<size_t>(y0) * W + static_cast<size_t>(x1)] -
                                           t[static_cast<size_t>(y1) * W + static_cast<size_t>(x0)] +
                                           t[static_cast<size_t>(y0) * W + static_cast<size_t>(x0)]);
            };
            const double mean = box(sum) / n;
            const double var = box(sq) / n - mean * mean;
            const int v = pixels[static_cast<size_t>(y) * static_cast<size_t>(stride) + static_cast<size_t>(x)];
            bool isDark;
            if (var < 12.0 * 12.0)
                isDark = v < global;  // flat neighbourhood: the global level decides
            else
                isDark = v < mean;
            out.dark[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = isDark;
        }
    }
    return out;
}

BinaryImage Inverted(const BinaryImage& image) {
    BinaryImage out = image;
    for (uint8_t& d : out.dark) d = d ? 0 : 1;
    return out;
}

}  // namespace dm
