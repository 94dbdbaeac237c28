// The finder ratio test over every window of five runs of a line at once:
// the line scan's inner loop, eight windows at a time where AVX2 is there.
#ifndef VELLUM_QR_RUN_WINDOWS_H
#define VELLUM_QR_RUN_WINDOWS_H

#include <cstdint>

namespace vellum::qr {

// Extra entries the run-length array must have past its runs: the wide test
// reads (and ignores) that far.
constexpr int kRunWindowPadding = 24;

// Writes the first runs i (even, i + 4 < runs, increasing) of the windows
// runLengths[i .. i + 4] that pass IsFinderRatio(runLengths + i, maxModule)
// into `passing` (room for runs / 2 entries); returns their number.
int FinderRatioWindows(const int32_t* runLengths, int runs, int maxModule, int32_t* passing);

// Extra entries the run-start array must have past its end entry: the wide
// test over starts reads (and ignores) that far.
constexpr int kRunStartWindowPadding = 64;

// FinderRatioWindows of the runs between the starts runStarts[0 .. runs]
// (runStarts[runs] the end of the last run): run k is runStarts[k + 1] -
// runStarts[k]. The line scan's form: no lengths array is written.
int FinderRatioWindowsOfStarts(const int32_t* runStarts, int runs, int maxModule, int32_t* passing);

// Tests: false makes FinderRatioWindows and FinderRatioWindowsOfStarts use
// the plain loop only.
void FinderRatioUseWide(bool wide);
// Tests: false keeps FinderRatioWindowsOfStarts off its sixteen-bit lanes
// (the wide form then takes 32-bit lanes only).
void FinderRatioUseNarrow(bool narrow);

}  // namespace vellum::qr

#endif
