#include "decoders/hanxin/cell_binarize.h"

#include <algorithm>
#include <new>
#include <vector>

#include "decoders/framework/image_ops.h"
#include "decoders/framework/module_contract.h"

namespace hx {

int ThresholdBlock(uint8_t* pixels, int width, int height, int stride, int threshold, uint8_t dark,
                   uint8_t light) {
    if (pixels == nullptr || width <= 0 || height <= 0) return DECODER_BAD_VALUE;
    const size_t step = static_cast<size_t>(std::max(stride, width));
    for (int y = 0; y < height; ++y) {
        uint8_t* row = pixels + step * static_cast<size_t>(y);
        for (int x = 0; x < width; ++x) row[x] = row[x] < threshold ? dark : light;
    }
    return DECODER_OK;
}

namespace {

struct Cell {
    int x, y, w, h;
    int32_t low, high, threshold;
};

}  // namespace

int BinarizeByCells(uint8_t* pixels, int width, int height, int stride, int cellWidth, int cellHeight,
                    uint8_t dark, uint8_t light) {
    if (pixels == nullptr || width <= 0 || height <= 0 || cellWidth <= 0 || cellHeight <= 0)
        return DECODER_BAD_VALUE;
    cellWidth = std::min(cellWidth, width);
    cellHeight = std::min(cellHeight, height);
    const int step = std::max(stride, width);
    const int cols = width / cellWidth + (width % cellWidth != 0 ? 1 : 0);
    const int rows = height / cellHeight + (height % cellHeight != 0 ? 1 : 0);
    std::vector<Cell> cells;
    try {
        cells.resize(static_cast<size_t>(cols) * static_cast<size_t>(rows));
    } catch (const std::bad_alloc&) {
        return DECODER_NO_MEMORY;
    }
    int64_t sumThreshold = 0, sumContrast = 0;
    int32_t hist[256];
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            Cell& cell = cells[static_cast<size_t>(r * cols + c)];
            cell.x = c * cellWidth;
            cell.y = r * cellHeight;
            cell.w = std::min(cellWidth, width - cell.x);
            cell.h = std::min(cellHeight, height - cell.y);
            BuildGrayHistogram(pixels + static_cast<size_t>(cell.y) * static_cast<size_t>(step) + cell.x, cell.w,
                               cell.h, step, hist);
            cell.threshold = HistogramMidLevel(hist, &cell.high, &cell.low);
            sumThreshold += cell.threshold;
            sumContrast += cell.high - cell.low;
        }
    }
    const int64_t count = static_cast<int64_t>(cells.size());
    const int64_t meanThreshold = sumThreshold / count;
    const int64_t meanContrast = sumContrast / count;
    for (const Cell& cell : cells) {
        uint8_t* origin = pixels + static_cast<size_t>(cell.y) * static_cast<size_t>(step) + cell.x;
        if (cell.high - cell.low < meanContrast) {
            const uint8_t value = cell.high < meanThreshold ? dark : light;
            for (int y = 0; y < cell.h; ++y) std::fill_n(origin + static_cast<size_t>(y) * step, cell.w, value);
        } else {
            ThresholdBlock(origin, cell.w, cell.h, step, cell.threshold, dark, light);
        }
    }
    return DECODER_OK;
}

}  // namespace hx
