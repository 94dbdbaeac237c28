// Grey-level histograms and their mid levels.
#include "decoders/framework/image_ops.h"

#include <cstring>

// Counts the pixels of each grey level and finds the level halfway between the darkest and the
// brightest one that occur often enough. Both mid-level functions share one search and differ only
// in the count a level must exceed.
int32_t BuildGrayHistogram(const uint8_t* image, int32_t width, int32_t height, int32_t stride,
                           int32_t hist[256]) {
    if (!image || !hist || width <= 0 || height <= 0) return -5;
    std::memset(hist, 0, 256 * sizeof(int32_t));
    const size_t rowStep = static_cast<size_t>(stride > width ? stride : width);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = image + static_cast<size_t>(y) * rowStep;
        for (int32_t x = 0; x < width; ++x) ++hist[row[x]];
    }
    return 0;
}

namespace {

int32_t MidLevelAbove(const int32_t hist[256], int32_t minCount, int32_t* outMax,
                      int32_t* outMin) {
    int32_t lo = 0;
    int32_t hi = 255;
    if (hist) {
        int32_t first = -1;
        int32_t last = -1;
        for (int32_t v = 0; v < 256; ++v) {
            if (hist[v] > minCount) {
                if (first < 0) first = v;
                last = v;
            }
        }
        // Without a qualifying level, or with a null histogram, the range stays 0..255 and the
        // result is 127.
        if (first >= 0) {
            lo = first;
            hi = last;
        }
    }
    if (outMax) *outMax = hi;
    if (outMin) *outMin = lo;
    return (lo + hi) >> 1;
}

}  // namespace

int32_t HistogramMidLevel(const int32_t hist[256], int32_t* outMax, int32_t* outMin) {
    return MidLevelAbove(hist, 0, outMax, outMin);
}

// Ignores levels seen once: with counts 1, 5 and 5 at levels 10, 40 and 200 it gives 120, where
// HistogramMidLevel gives 105.
int32_t HistogramMidLevelStrict(const int32_t hist[256], int32_t* outMax, int32_t* outMin) {
    return MidLevelAbove(hist, 1, outMax, outMin);
}
