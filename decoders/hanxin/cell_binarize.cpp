/*
 * Reduces a grey image to two levels in place, in two passes over a grid of cells. The first pass
 * measures the darkest and lightest pixel of each cell and sums thresholds and contrasts for the
 * grid's means. The second writes the pixels, so no measurement sees a pixel already binarized. A
 * cell with less contrast than the mean gets one value throughout, the others are split at their
 * own mid level. Both public entry points share this code and differ in whether the second pass
 * goes by image rows or by cells.
 */
#include "decoders/hanxin/cell_binarize.h"

#include <algorithm>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "decoders/framework/module_contract.h"

namespace hx {

int ThresholdBlock(uint8_t* pixels, int width, int height, int stride, int threshold, uint8_t dark,
                   uint8_t light) {
    if (pixels == nullptr || width <= 0 || height <= 0) return DECODER_BAD_VALUE;
    // A stride below the width is taken as the width, so that rows cannot overlap.
    const size_t step = static_cast<size_t>(std::max(stride, width));
    // These thresholds are settled before the cast to a byte: at 256 every pixel is below and
    // turns dark, whereas the cast would make it 0 and turn every pixel light.
    if (threshold <= 0 || threshold > 255) {
        const uint8_t value = threshold <= 0 ? light : dark;
        for (int y = 0; y < height; ++y) std::fill_n(pixels + step * static_cast<size_t>(y), width, value);
        return DECODER_OK;
    }
    // Byte compare and select on whole rows, which the compiler vectorises.
    const uint8_t t = static_cast<uint8_t>(threshold);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = pixels + step * static_cast<size_t>(y);
        for (int x = 0; x < width; ++x) row[x] = row[x] < t ? dark : light;
    }
    return DECODER_OK;
}

namespace {

// A cell's rectangle in pixels and its measured levels. low and high lie in 0..255, so their mid
// level fits a byte too.
struct Cell {
    int x, y, w, h;
    int32_t low, high, threshold;
};

}  // namespace

namespace {

// One row of pixels against per-column thresholds: dark below t[x] or where
// force[x] is set (0xFF), else light.
void ThresholdRow(uint8_t* row, const uint8_t* t, const uint8_t* force, int width, uint8_t dark, uint8_t light) {
    int x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), darkV = _mm_set1_epi8(static_cast<char>(dark)),
                  lightV = _mm_set1_epi8(static_cast<char>(light));
    // Dark 0 and light 255 are the mask itself.
    const bool blend = dark != 0 || light != 255;
    // Sixteen pixels a step while a whole vector fits, which keeps the loads inside t and force,
    // each width bytes long. A width of 35 takes two steps and leaves three pixels to the scalar
    // loop.
    for (; x + 16 <= width; x += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
        const __m128i th = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + x));
        const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(force + x));
        // t - v saturates to 0 exactly where v >= t: light there unless forced.
        const __m128i isLight = _mm_andnot_si128(f, _mm_cmpeq_epi8(_mm_subs_epu8(th, v), zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x),
                         blend ? _mm_or_si128(_mm_and_si128(isLight, lightV), _mm_andnot_si128(isLight, darkV)) : isLight);
    }
#endif
    // The same rule for the remaining pixels, or for the whole row without SSE2.
    for (; x < width; ++x) row[x] = (row[x] < t[x] || force[x] != 0) ? dark : light;
}

int BinarizeByCellsAs(uint8_t* pixels, int width, int height, int stride, int cellWidth, int cellHeight,
                      uint8_t dark, uint8_t light, bool plain);

}  // namespace

int BinarizeByCells(uint8_t* pixels, int width, int height, int stride, int cellWidth, int cellHeight,
                    uint8_t dark, uint8_t light) {
    return BinarizeByCellsAs(pixels, width, height, stride, cellWidth, cellHeight, dark, light, false);
}

int BinarizeByCellsPlain(uint8_t* pixels, int width, int height, int stride, int cellWidth, int cellHeight,
                         uint8_t dark, uint8_t light) {
    return BinarizeByCellsAs(pixels, width, height, stride, cellWidth, cellHeight, dark, light, true);
}

namespace {

int BinarizeByCellsAs(uint8_t* pixels, int width, int height, int stride, int cellWidth, int cellHeight,
                      uint8_t dark, uint8_t light, bool plain) {
    if (pixels == nullptr || width <= 0 || height <= 0 || cellWidth <= 0 || cellHeight <= 0)
        return DECODER_BAD_VALUE;
    // A cell larger than the image shrinks to it, so there is at least one cell and the means
    // below never divide by zero.
    cellWidth = std::min(cellWidth, width);
    cellHeight = std::min(cellHeight, height);
    const int step = std::max(stride, width);
    // Rounded up without adding to the width, which could overflow. Width 100 with cells of 32
    // gives 4 columns, the last 4 pixels wide.
    const int cols = width / cellWidth + (width % cellWidth != 0 ? 1 : 0);
    const int rows = height / cellHeight + (height % cellHeight != 0 ? 1 : 0);
    std::vector<Cell> cells;
    std::vector<uint8_t> colLow, colHigh;
    try {
        cells.resize(static_cast<size_t>(cols) * static_cast<size_t>(rows));
        colLow.resize(static_cast<size_t>(width));
        colHigh.resize(static_cast<size_t>(width));
    } catch (const std::bad_alloc&) {
        return DECODER_NO_MEMORY;
    }
    int64_t sumThreshold = 0, sumContrast = 0;
    // Per row of cells, the darkest and lightest pixel of each column first
    // (whole image rows at a time, which vectorises), then of each cell.
    for (int r = 0; r < rows; ++r) {
        const int y0 = r * cellHeight, y1 = std::min(height, y0 + cellHeight);
        // The extremes start at the opposite ends of the range and are reset for each row of
        // cells, or levels from the cells above would leak in.
        std::fill(colLow.begin(), colLow.end(), uint8_t{255});
        std::fill(colHigh.begin(), colHigh.end(), uint8_t{0});
        for (int y = y0; y < y1; ++y) {
            const uint8_t* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(step);
            uint8_t* lo = colLow.data();
            uint8_t* hi = colHigh.data();
            for (int x = 0; x < width; ++x) {
                lo[x] = std::min(lo[x], row[x]);
                hi[x] = std::max(hi[x], row[x]);
            }
        }
        for (int c = 0; c < cols; ++c) {
            Cell& cell = cells[static_cast<size_t>(r * cols + c)];
            cell.x = c * cellWidth;
            cell.y = y0;
            cell.w = std::min(cellWidth, width - cell.x);
            cell.h = y1 - y0;
            uint8_t lo = 255, hi = 0;
            for (int x = cell.x; x < cell.x + cell.w; ++x) {
                lo = std::min(lo, colLow[static_cast<size_t>(x)]);
                hi = std::max(hi, colHigh[static_cast<size_t>(x)]);
            }
            // The mid level between the darkest and the lightest pixel.
            cell.low = lo;
            cell.high = hi;
            // Levels 40 and 201 give 120, and a pixel of exactly 120 becomes light. In a cell of
            // one level the threshold equals that level, so nothing is below it.
            cell.threshold = (cell.low + cell.high) >> 1;
            sumThreshold += cell.threshold;
            sumContrast += cell.high - cell.low;
        }
    }
    const int64_t count = static_cast<int64_t>(cells.size());
    // Both means are rounded down and need the whole grid, hence the separate second pass.
    const int64_t meanThreshold = sumThreshold / count;
    const int64_t meanContrast = sumContrast / count;
    if (!plain) {
        // Row by row: each cell's threshold over its columns, a low-contrast
        // cell's value as a threshold of 0 (all light) or as forced dark.
        std::vector<uint8_t> t, force;
        // Allocated before the first pixel is written, so that running out of memory leaves the
        // image as it was.
        try {
            t.resize(static_cast<size_t>(width));
            force.resize(static_cast<size_t>(width));
        } catch (const std::bad_alloc&) {
            return DECODER_NO_MEMORY;
        }
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < cols; ++c) {
                const Cell& cell = cells[static_cast<size_t>(r * cols + c)];
                uint8_t th = static_cast<uint8_t>(cell.threshold), f = 0;
                // The comparison is strict: when all cells have equal contrast, none is made
                // uniform. With contrasts of 10 and 100 the mean is 55 and the first cell becomes
                // uniform.
                if (cell.high - cell.low < meanContrast) {
                    th = 0;
                    // Dark needs even the lightest pixel to be below the mean threshold. With a
                    // mean of 120, a cell of 90 to 110 turns dark and one of 115 to 125 light. The
                    // force flag is needed because a threshold of 0 can only give light.
                    f = cell.high < meanThreshold ? 0xFF : 0;
                }
                std::fill_n(t.data() + cell.x, cell.w, th);
                std::fill_n(force.data() + cell.x, cell.w, f);
            }
            // Cells of one grid row share their top and height, so the first one gives the image
            // rows for all of them.
            const Cell& first = cells[static_cast<size_t>(r * cols)];
            for (int y = first.y; y < first.y + first.h; ++y)
                ThresholdRow(pixels + static_cast<size_t>(y) * static_cast<size_t>(step), t.data(), force.data(), width, dark,
                             light);
        }
        return DECODER_OK;
    }
    for (const Cell& cell : cells) {
        uint8_t* origin = pixels + static_cast<size_t>(cell.y) * static_cast<size_t>(step) + cell.x;
        // The same tests as in the row-wise branch, which must stay in step for the two forms to
        // agree.
        if (cell.high - cell.low < meanContrast) {
            const uint8_t value = cell.high < meanThreshold ? dark : light;
            for (int y = 0; y < cell.h; ++y) std::fill_n(origin + static_cast<size_t>(y) * step, cell.w, value);
        } else {
            ThresholdBlock(origin, cell.w, cell.h, step, cell.threshold, dark, light);
        }
    }
    return DECODER_OK;
}

}  // namespace

}  // namespace hx
