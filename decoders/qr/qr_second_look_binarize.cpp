#include "decoders/qr/qr_second_look_binarize.h"

#include <algorithm>
#include <cstdlib>

namespace vellum::qr {

int HistogramSplitLevel(const uint8_t* grey, int width, int height, int stride) {
    int64_t hist[256] = {};
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = grey + static_cast<size_t>(y) * stride;
        for (int x = 0; x < width; ++x) ++hist[row[x]];
    }
    const double total = static_cast<double>(width) * height;
    double sumAll = 0;
    for (int i = 0; i < 256; ++i) sumAll += static_cast<double>(i) * hist[i];
    double below = 0, sumBelow = 0, best = -1;
    int level = -1;
    for (int t = 0; t < 255; ++t) {
        below += hist[t];
        sumBelow += static_cast<double>(t) * hist[t];
        const double above = total - below;
        if (below == 0 || above == 0) continue;
        const double m0 = sumBelow / below, m1 = (sumAll - sumBelow) / above;
        const double between = below * above * (m1 - m0) * (m1 - m0);
        if (between > best) {
            best = between;
            level = t + 1;  // dark is grey < level
        }
    }
    if (level < 0) return -1;
    // Classes whose means are this close are noise on one level, not print.
    double n0 = 0, s0 = 0;
    for (int i = 0; i < level; ++i) {
        n0 += hist[i];
        s0 += static_cast<double>(i) * hist[i];
    }
    const double m0 = s0 / n0, m1 = (sumAll - s0) / (total - n0);
    return m1 - m0 < 24 ? -1 : level;
}

void BinarizeGlobal(const uint8_t* grey, int width, int height, int stride, int level, uint8_t* out) {
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = grey + static_cast<size_t>(y) * stride;
        uint8_t* o = out + static_cast<size_t>(y) * stride;
        for (int x = 0; x < width; ++x) o[x] = row[x] < level ? 0 : 255;
    }
}

int BinarizeLocalMean(const uint8_t* grey, int width, int height, int stride, uint8_t* out) {
    // 32-bit window sums hold frames of up to 16 million pixels.
    if (static_cast<int64_t>(width) * height > (int64_t{1} << 24)) return -5;
    const int w1 = width + 1;
    auto* sums = static_cast<uint32_t*>(std::calloc(static_cast<size_t>(w1) * (height + 1), sizeof(uint32_t)));
    if (sums == nullptr) return -4;
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = grey + static_cast<size_t>(y) * stride;
        uint32_t run = 0;
        const uint32_t* above = sums + static_cast<size_t>(y) * w1;
        uint32_t* here = sums + static_cast<size_t>(y + 1) * w1;
        for (int x = 0; x < width; ++x) {
            run += row[x];
            here[x + 1] = above[x + 1] + run;
        }
    }
    const int r = std::max(7, std::max(width, height) / 16);
    for (int y = 0; y < height; ++y) {
        const int y0 = std::max(0, y - r), y1 = std::min(height, y + r + 1);
        const uint32_t* top = sums + static_cast<size_t>(y0) * w1;
        const uint32_t* bottom = sums + static_cast<size_t>(y1) * w1;
        const uint8_t* row = grey + static_cast<size_t>(y) * stride;
        uint8_t* o = out + static_cast<size_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            const int x0 = std::max(0, x - r), x1 = std::min(width, x + r + 1);
            const uint32_t sum = bottom[x1] - bottom[x0] - top[x1] + top[x0];
            const uint32_t area = static_cast<uint32_t>((x1 - x0) * (y1 - y0));
            o[x] = static_cast<uint32_t>(row[x] + 2) * area < sum ? 0 : 255;
        }
    }
    std::free(sums);
    return 0;
}

}  // namespace vellum::qr
