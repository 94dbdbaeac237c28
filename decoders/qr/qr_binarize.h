// Frame binarization by edge-guided tile thresholds: each tile's threshold is
// the mean grey of the strong-edge pixels in a window around it.
#ifndef VELLUM_QR_BINARIZE_H
#define VELLUM_QR_BINARIZE_H

#include <cstdint>

namespace vellum::qr {

// mask: stride x height bytes, 255 on edge pixels. 0, -4, -5.
int BuildEdgeMask(const uint8_t* image, int width, int height, int stride, uint8_t* mask);

// Grey statistics of one window; threshold -1 when it holds no edge pixel.
int MeasureEdgeWindow(const uint8_t* pixels, const uint8_t* mask, int width, int height,
                      int stride, int* threshold, uint8_t* meanGrey);

// map: stride x height bytes, caller-owned. 0, -4, -5.
int BuildEdgeThresholdMap(const uint8_t* image, int width, int height, int stride, int tileWidth,
                          int tileHeight, uint8_t* map);

// The whole frame preparation: map with tiles of width/16 x height/16, then
// 0 (dark) / 255 (light) into out (stride x height). 0, -4, -5.
int BinarizeFrame(const uint8_t* image, int width, int height, int stride, uint8_t* out);

// Where the processor has them, the frame binarizer's edge sums run on
// 256-bit vectors; false keeps them on the 128-bit loops (for tests that
// compare both). Not for use while another thread binarizes.
void BinarizeUseWideRows(bool wide);

}  // namespace vellum::qr

#endif
