// The second look's other binarizations of a frame: one global threshold
// from the grey histogram (between-class variance), and a local mean over
// about an eighth of the frame. Binarized images hold 0
// (dark) / 255 (light).
#ifndef VELLUM_QR_SECOND_LOOK_BINARIZE_H
#define VELLUM_QR_SECOND_LOOK_BINARIZE_H

#include <cstdint>

namespace vellum::qr {

// The level that best splits the histogram into two classes (dark is
// grey < level); -1 when the two classes lie too close to be print.
int HistogramSplitLevel(const uint8_t* grey, int width, int height, int stride);

// The split of a grey histogram of total pixels into two classes with the
// largest between-class variance: the level (dark is grey < level), and the
// two classes' means in *darkMean and *lightMean; -1 when the histogram holds
// one grey only.
int BestHistogramSplit(const int64_t hist[256], double total, double* darkMean, double* lightMean);

// Per-block thresholds: the mean grey of the 3 x 3 blocks around each block
// (blocks about a 24th of the frame's longer side), less 2.
struct LocalMeanMap {
    int block;
    int columns, rows;
    uint8_t* level;  // columns x rows, malloc-owned
};

// 0 or -4.
int BuildLocalMeanMap(const uint8_t* grey, int width, int height, int stride, LocalMeanMap* map);
void ReleaseLocalMeanMap(LocalMeanMap* map);

// out = grey < level ? 0 : 255 (stride x height).
void BinarizeGlobal(const uint8_t* grey, int width, int height, int stride, int level, uint8_t* out);
void BinarizeLocalMean(const uint8_t* grey, int width, int height, int stride, const LocalMeanMap& map,
                       uint8_t* out);

}  // namespace vellum::qr

#endif
