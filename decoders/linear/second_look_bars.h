// Cheap evidence of bars along one row (or column) of the image, for the
// second look's line reader: a line is read only where its edges continue,
// parallel, on a line a few pixels beside it. Bars are long; QR modules,
// noise and texture keep their edges for a few pixels at most.
#ifndef VELLUM_LINEAR_SECOND_LOOK_BARS_H
#define VELLUM_LINEAR_SECOND_LOOK_BARS_H

#include <stdint.h>

namespace vellum::linear {

// Lines this far apart are compared; images with fewer lines across than
// twice this are read everywhere (nothing to compare with).
inline constexpr int kBarReach = 8;

// Buffers for BarEvidence, sized for lines of up to `length` samples.
struct BarScratch {
    uint8_t* line = nullptr;     // 5 x length samples (columns gathered)
    int32_t* edges = nullptr;    // 4 x length edges
    int32_t length = 0;

    bool Allocate(int32_t length);
    void Release();
};

// Edges of one line of n samples, as 2 x position + (1 when rising), in
// order: local extremes of the difference of neighbouring samples that reach
// the range of their block of 32 samples and its two neighbours over
// `divisor`, and at least `least`. With `beside` (the next line), also three
// times the mean difference across the lines, and changing more along the
// line than across it (bars cross the line at 45 degrees or more; noise does
// half the time). edges needs room for n entries.
int32_t FindBarEdges(const uint8_t* p, const uint8_t* beside, int32_t n, int32_t divisor,
                     int32_t least, int32_t* edges);

// True when row `at` (column `at` when `columns`) holds a run of edges that
// continue on the line kBarReach before or after it, each shifted by about
// the same distance, and on the line halfway at half that shift (parallel
// bars crossed by all three lines), or when the image is too thin across to
// tell.
bool LineCrossesBars(const uint8_t* image, int32_t width, int32_t height, int32_t stride,
                     bool columns, int32_t at, BarScratch* scratch);

}  // namespace vellum::linear

#endif
