// The perspective look of the second look: for symbols seen at a steep angle
// or printed skewed, whose finder patterns the run search does not find or
// whose triple the candidate checks refuse. Finder patterns are found by
// their nesting, and the symbol's grid is fitted to the corners of all three
// (24 points, so the perspective follows from the finders alone, without a
// fourth corner); each version the fit allows is sampled at module centres
// and decoded straight and transposed, through the format, version and
// Reed-Solomon checks.
#ifndef VELLUM_QR_SECOND_LOOK_TILT_H
#define VELLUM_QR_SECOND_LOOK_TILT_H

#include "decoders/framework/geometry.h"
#include "decoders/qr/qr_nested_finder.h"
#include "decoders/qr/qr_second_look.h"

#include <cstdint>

namespace vellum::qr {

// Module (x, y) to image: u = (m0 x + m1 y + m2) / w, v = (m3 x + m4 y + m5) / w,
// w = m6 x + m7 y + m8.
struct GridMap {
    double m[9];
    bool Map(double x, double y, double* u, double* v) const;
};

// Least-squares fit of the map through count point pairs (module, image);
// the root mean square distance in pixels between the mapped module points
// and the image points in *residual. False when degenerate.
bool FitGridMap(const Corner* module, const Corner* image, int count, GridMap* map, double* residual);

// Reads a symbol from three nested finder patterns in any order: each is
// tried at the top-left, and the versions whose grids fit the corners best
// are sampled. grey is dark on light, binarized its binarization. 1 and *out
// when read, 0 when not, -4. matrix: kMatrixBytes.
int ReadFinderTriple(const uint8_t* grey, const uint8_t* binarized, int width, int height, int stride,
                     const NestedFinder& a, const NestedFinder& b, const NestedFinder& c, uint8_t* matrix,
                     SecondLookRead* out);

// The look over a frame: nested finder patterns in the binarization, their
// plausible triples read in turn. 1 when read, 0 when not, -4. `sound`
// holds soundCount triples of finder centres (any order) whose grid the
// centre reader found sound (format word and timing patterns) and decoded
// without a text: a triple of nested finders at those centres whose sizes
// agree within kSoundSizeRatio is passed over (it still counts among the
// triples read).
int ReadTiltedSymbol(const uint8_t* grey, const uint8_t* binarized, int width, int height, int stride,
                     const Point (*sound)[3], int soundCount, uint8_t* matrix, SecondLookRead* out);

// Finder patterns that agree in size within this factor are seen about
// square on: the centre reader's maps (parallelogram, alignment pattern,
// fitted corner) read their grid as well as the fitted one. Every triple
// the perspective look read after the centre reader had found its grid
// sound had a near finder 3.2 times the far one; the triples it read with
// sizes closer than that were ones no other reader had read.
constexpr double kSoundSizeRatio = 1.5;

}  // namespace vellum::qr

#endif
