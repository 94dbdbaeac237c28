// The second look's other binarizations of a frame: one global threshold
// from the grey histogram (between-class variance), and a local mean over a
// window an eighth of the frame wide. Both write 0 (dark) / 255 (light).
#ifndef VELLUM_QR_SECOND_LOOK_BINARIZE_H
#define VELLUM_QR_SECOND_LOOK_BINARIZE_H

#include <cstdint>

namespace vellum::qr {

// The level that best splits the histogram into two classes; -1 when the
// frame holds (nearly) one grey level only.
int HistogramSplitLevel(const uint8_t* grey, int width, int height, int stride);

// out = grey < level ? 0 : 255 (stride x height).
void BinarizeGlobal(const uint8_t* grey, int width, int height, int stride, int level, uint8_t* out);

// out = grey < (window mean - 2) ? 0 : 255, the window about width/8 on a side
// (at least 15 pixels). 0, -4, or -5 for frames over 16 million
// pixels.
int BinarizeLocalMean(const uint8_t* grey, int width, int height, int stride, uint8_t* out);

}  // namespace vellum::qr

#endif
