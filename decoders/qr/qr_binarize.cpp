#include "decoders/qr/qr_binarize.h"

#include "decoders/framework/image_ops.h"

#include <cstdlib>
#include <cstring>

namespace vellum::qr {

namespace {

// Squared Sobel gradient at column x of the row `mid` (rows up and dn beside it).
inline int32_t EdgeEnergy(const uint8_t* up, const uint8_t* mid, const uint8_t* dn, int x) {
    const int gx = 2 * (mid[x - 1] - mid[x + 1]) + up[x - 1] + dn[x - 1] - up[x + 1] - dn[x + 1];
    const int gy = 2 * (up[x] - dn[x]) + up[x - 1] + up[x + 1] - dn[x - 1] - dn[x + 1];
    return gx * gx + gy * gy;
}

}  // namespace

int BuildEdgeMask(const uint8_t* image, int width, int height, int stride, uint8_t* mask) {
    if (image == nullptr || mask == nullptr || width < 0 || height < 0) return -5;
    if (stride < width) stride = width;
    // The energy is computed twice, for the reference and for the mask,
    // rather than kept: a frame's worth of int32 costs more to allocate,
    // clear and read back than the few operations per pixel. The frame's
    // outermost rows and columns have no energy (0), which neither counts
    // for the reference (> 70) nor passes it.
    uint64_t sum = 0;
    uint32_t n = 0;
    const int y0 = height / 4, y1 = height / 4 + 2 * (height / 4);
    const int x0 = width / 4, x1 = 3 * (width / 4);
    const int ey0 = y0 > 1 ? y0 : 1, ey1 = y1 < height - 1 ? y1 : height - 1;
    const int ex0 = x0 > 1 ? x0 : 1, ex1 = x1 < width - 1 ? x1 : width - 1;
    for (int y = ey0; y < ey1; ++y) {
        const uint8_t* up = image + static_cast<size_t>(y - 1) * stride;
        const uint8_t* mid = up + stride;
        const uint8_t* dn = mid + stride;
        for (int x = ex0; x < ex1; ++x) {
            const int32_t e = EdgeEnergy(up, mid, dn, x);
            if (e > 70) {
                sum += static_cast<uint32_t>(e);
                ++n;
            }
        }
    }
    // An energy is at most 2 * 1020^2, so the reference fits an int32 and the
    // comparison stays in 32-bit lanes.
    const int32_t reference = n == 0 ? 4096 : static_cast<int32_t>(sum / n);
    std::memset(mask, 0, static_cast<size_t>(stride) * height);
    for (int y = 1; y + 1 < height; ++y) {
        const uint8_t* up = image + static_cast<size_t>(y - 1) * stride;
        const uint8_t* mid = up + stride;
        const uint8_t* dn = mid + stride;
        uint8_t* m = mask + static_cast<size_t>(y) * stride;
        for (int x = 1; x + 1 < width; ++x) m[x] = EdgeEnergy(up, mid, dn, x) > reference ? 255 : 0;
    }
    return 0;
}

int MeasureEdgeWindow(const uint8_t* pixels, const uint8_t* mask, int width, int height,
                      int stride, int* threshold, uint8_t* meanGrey) {
    if (pixels == nullptr || mask == nullptr || width <= 0 || height <= 0) return -5;
    if (stride < width) stride = width;
    uint64_t all = 0, edgeSum = 0;
    uint32_t edges = 0;
    for (int y = 0; y < height; ++y) {
        const uint8_t* p = pixels + static_cast<size_t>(y) * stride;
        const uint8_t* m = mask + static_cast<size_t>(y) * stride;
        // Sums without a branch over runs of at most 65536 pixels (32 bits
        // hold them), added to the 64-bit totals.
        for (int x0 = 0; x0 < width; x0 += 65536) {
            const int x1 = width - x0 > 65536 ? x0 + 65536 : width;
            uint32_t runAll = 0, runEdge = 0, runEdges = 0;
            for (int x = x0; x < x1; ++x) {
                const uint32_t edge = m[x] == 255 ? 1u : 0u;
                runAll += p[x];
                runEdge += p[x] * edge;
                runEdges += edge;
            }
            all += runAll;
            edgeSum += runEdge;
            edges += runEdges;
        }
    }
    if (meanGrey != nullptr)
        *meanGrey = static_cast<uint8_t>(all / (static_cast<uint64_t>(width) * height));
    if (threshold != nullptr) *threshold = edges == 0 ? -1 : static_cast<int>(edgeSum / edges);
    return 0;
}

namespace {

struct TileWindow {
    int origin;
    int width;
    int height;
    int threshold;
    uint8_t mean;
};

}  // namespace

int BuildEdgeThresholdMap(const uint8_t* image, int width, int height, int stride, int tileWidth,
                          int tileHeight, uint8_t* map) {
    if (image == nullptr || map == nullptr || width < 1 || height < 1 || tileWidth < 1 ||
        tileHeight < 1)
        return -5;
    if (stride < width) stride = width;
    auto* mask = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(stride) * height));
    if (mask == nullptr) return -4;
    int status = BuildEdgeMask(image, width, height, stride, mask);
    if (status != 0) {
        std::free(mask);
        return status;
    }
    const int d = tileWidth < width ? tileWidth : width;
    const int e = tileHeight < height ? tileHeight : height;
    const int g = width / d + (width % d != 0 ? 1 : 0);
    const int rows = height / e + (height % e != 0 ? 1 : 0);
    const int a = width % d != 0 ? width % d : d;
    const int b = height % e != 0 ? height % e : e;
    const int hw = d / 2, hh = e / 2;
    auto* tiles = static_cast<TileWindow*>(std::malloc(sizeof(TileWindow) * static_cast<size_t>(g) * rows));
    if (tiles == nullptr) {
        std::free(mask);
        return -4;
    }
    uint64_t thresholdSum = 0;
    uint32_t thresholdCount = 0;
    for (int j = 0; j < rows; ++j) {
        for (int i = 0; i < g; ++i) {
            int ox = i * d, oy = j * e, w, h;
            if (g < 2 || rows < 2) {
                w = i == g - 1 ? a : d;
                h = j == rows - 1 ? b : e;
            } else {
                if (i == 0) w = d + hw;
                else if (i == g - 1) {
                    ox -= hw;
                    w = hw + a;
                } else {
                    ox -= hw;
                    w = d + hw + (i == g - 2 ? a : hw);
                }
                if (j == 0) h = e + hh;
                else if (j == rows - 1) {
                    oy -= hh;
                    h = hh + b;
                } else {
                    oy -= hh;
                    h = e + hh + (j == rows - 2 ? b : hh);
                }
            }
            TileWindow& t = tiles[j * g + i];
            t.origin = oy * stride + ox;
            t.width = w;
            t.height = h;
            MeasureEdgeWindow(image + t.origin, mask + t.origin, w, h, stride, &t.threshold, &t.mean);
            if (t.threshold != -1) {
                thresholdSum += static_cast<uint32_t>(t.threshold);
                ++thresholdCount;
            }
        }
    }
    const int global = thresholdCount == 0 ? 127 : static_cast<uint8_t>(thresholdSum / thresholdCount);
    for (int t = 0; t < g * rows; ++t) {
        const TileWindow& w = tiles[t];
        int value = w.threshold;
        if (value == -1) value = w.mean > global ? 0 : 255;
        for (int y = 0; y < w.height; ++y)
            std::memset(map + w.origin + static_cast<size_t>(y) * stride, value, static_cast<size_t>(w.width));
    }
    std::free(tiles);
    std::free(mask);
    return 0;
}

int BinarizeFrame(const uint8_t* image, int width, int height, int stride, uint8_t* out) {
    if (image == nullptr || out == nullptr || width < 1 || height < 1) return -5;
    if (stride < width) stride = width;
    auto* map = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(stride) * height));
    if (map == nullptr) return -4;
    int status = BuildEdgeThresholdMap(image, width, height, stride, width / 16, height / 16, map);
    if (status == 0)
        status = BinarizeByThresholdMap(image, map, out, width, height, stride, 0, 255);
    std::free(map);
    return status;
}

}  // namespace vellum::qr
