// The least-squares fit of a solid rectangle of pixels, in closed form.
#ifndef VELLUM_LINE_FITTING_H
#define VELLUM_LINE_FITTING_H

#include <stdint.h>

#include "decoders/framework/geometry.h"

// The line FitLineLeastSquares gives for the points of the box
// [minX, maxX] x [minY, maxY], each listed once in any order: the same
// doubles, as every moment of a solid box is exact in doubles whatever the
// order of the sums (the means are half-integers, the squared deviations
// quarter-integers, and every partial sum stays below 2^48). Coordinates
// from 0 to 2^15 - 1; GEOMETRY_DEGENERATE where the sums of squared
// deviations reach 2^48 (the points must be listed then).
int32_t FitLineOfSolidBox(int32_t minX, int32_t minY, int32_t maxX, int32_t maxY, int32_t xOnY,
                          Line* out);

#endif
