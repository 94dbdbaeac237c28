// Two-level binarization of a grey image in place with one threshold per
// cell of a grid.
#ifndef VELLUM_HANXIN_CELL_BINARIZE_H
#define VELLUM_HANXIN_CELL_BINARIZE_H

#include <cstdint>

namespace hx {

// Every pixel below threshold becomes dark, every other light. 0 or -5.
int ThresholdBlock(uint8_t* pixels, int width, int height, int stride, int threshold, uint8_t dark,
                   uint8_t light);

// Cells of cellWidth x cellHeight (narrower remainder cells at the right and
// bottom). Low-contrast cells become uniform; the others are thresholded at
// their own mid level. 0, -5 (bad arguments) or -4 (image untouched).
int BinarizeByCells(uint8_t* pixels, int width, int height, int stride, int cellWidth, int cellHeight,
                    uint8_t dark, uint8_t light);
// The same, pixel for pixel, thresholding cell by cell (the reference the
// row-wide thresholding of BinarizeByCells is checked against).
int BinarizeByCellsPlain(uint8_t* pixels, int width, int height, int stride, int cellWidth, int cellHeight,
                         uint8_t dark, uint8_t light);

}  // namespace hx

#endif
