// Per-tile threshold maps and binarization against a map.
#include "decoders/framework/image_ops.h"

#include <cstdlib>

#include "decoders/framework/containers.h"

// A pixel below its map value becomes low; a pixel equal to it becomes high. Returns -5, with
// nothing written, when a pointer is null or a size is not positive.
int32_t BinarizeByThresholdMap(const uint8_t* image, const uint8_t* map, uint8_t* out,
                               int32_t width, int32_t height, int32_t stride, uint8_t low,
                               uint8_t high) {
    if (!image || !map || !out || width <= 0 || height <= 0) return -5;
    // One row step serves the image, the map and the output; a stride below width counts as rows
    // without padding.
    const size_t rowStep = static_cast<size_t>(stride > width ? stride : width);
    for (int32_t y = 0; y < height; ++y) {
        const size_t row = static_cast<size_t>(y) * rowStep;
        for (int32_t x = 0; x < width; ++x) {
            out[row + x] = image[row + x] < map[row + x] ? low : high;
        }
    }
    return 0;
}

namespace {

struct TileStats {
    int32_t min;
    int32_t max;
    int32_t mid;
    int32_t contrast;
};

}  // namespace

int32_t BuildTileThresholdMap(const uint8_t* image, int32_t width, int32_t height,
                              int32_t stride, int32_t tileW, int32_t tileH, uint8_t* map) {
    if (!image || !map || width <= 0 || height <= 0 || tileW <= 0 || tileH <= 0) return -5;
    if (tileW > width) tileW = width;
    if (tileH > height) tileH = height;
    const size_t rowStep = static_cast<size_t>(stride > width ? stride : width);
    // Rounded up without adding to width: 100 pixels in tiles of 32 give 4 columns, the last one 4
    // pixels wide.
    const int32_t cols = width / tileW + (width % tileW != 0 ? 1 : 0);
    const int32_t rows = height / tileH + (height % tileH != 0 ? 1 : 0);
    // Tile indices are int32_t below, so the product is checked in 64 bits first.
    if (static_cast<int64_t>(cols) * rows > INT32_MAX) return -5;
    const int32_t tiles = cols * rows;
    TileStats* stats = static_cast<TileStats*>(ContainerAllocate(static_cast<size_t>(tiles) * sizeof(TileStats)));
    if (!stats) return -4;

    auto tileWidth = [&](int32_t c) { return c * tileW + tileW <= width ? tileW : width - c * tileW; };
    auto tileHeight = [&](int32_t r) { return r * tileH + tileH <= height ? tileH : height - r * tileH; };

    uint64_t contrastSum = 0;
    uint64_t midSum = 0;
    // The levels need a pass of their own, because a tile is judged against the averages and
    // against neighbours that come after it.
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t c = 0; c < cols; ++c) {
            int32_t hist[256];
            const uint8_t* origin = image + static_cast<size_t>(r) * tileH * rowStep +
                                    static_cast<size_t>(c) * tileW;
            BuildGrayHistogram(origin, tileWidth(c), tileHeight(r), static_cast<int32_t>(rowStep), hist);
            TileStats& s = stats[r * cols + c];
            s.mid = HistogramMidLevelStrict(hist, &s.max, &s.min);
            s.contrast = s.max - s.min;
            contrastSum += static_cast<uint64_t>(s.contrast);
            midSum += static_cast<uint64_t>(s.mid);
        }
    }
    const uint8_t avgContrast = static_cast<uint8_t>(contrastSum / static_cast<uint64_t>(tiles));
    const uint8_t avgMid = static_cast<uint8_t>(midSum / static_cast<uint64_t>(tiles));
    const int32_t darkLimit = static_cast<int32_t>(avgMid * 0.9);

    for (int32_t i = 0; i < tiles; ++i) {
        const TileStats& s = stats[i];
        bool weak = s.contrast < avgContrast;
        // Neighbours in row-major order: the +-1 neighbours of a tile at the
        // end of a row are the tiles at the other end of the adjacent row.
        const int32_t neighbours[4] = {i - cols, i + cols, i - 1, i + 1};
        // Indices before the first or past the last tile drop out here. A tile of contrast 0 turns
        // weak beside any neighbour that has contrast.
        for (int32_t n : neighbours) {
            if (n >= 0 && n < tiles && stats[n].contrast > 2 * s.contrast) weak = true;
        }
        int32_t value = s.mid;
        // A weak tile is treated as one tone, and its threshold moves away from that tone. Dark:
        // max 40 and mid 40 under a limit of 108 give 64, so pixels of 40 turn low. Otherwise: mid
        // 200 gives 176, so pixels of 200 turn high.
        if (weak) value = s.max < darkLimit ? s.mid + 24 : s.mid - 24;
        // Without the clamp the cast to uint8_t below would wrap -4 to 252.
        if (value < 0) value = 0;
        if (value > 255) value = 255;

        const int32_t r = i / cols;
        const int32_t c = i % cols;
        const int32_t w = tileWidth(c);
        const int32_t h = tileHeight(r);
        for (int32_t y = 0; y < h; ++y) {
            uint8_t* row = map + static_cast<size_t>(r * tileH + y) * rowStep + static_cast<size_t>(c) * tileW;
            for (int32_t x = 0; x < w; ++x) row[x] = static_cast<uint8_t>(value);
        }
    }
    std::free(stats);
    return 0;
}
