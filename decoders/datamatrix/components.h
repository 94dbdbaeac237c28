// Finder candidates: the 8-connected dark components of the binary image
// that are large enough to hold an L-shaped finder, each with the
// minimum-area rectangle around it.
#pragma once

#include <vector>

#include "decoders/datamatrix/binarize.h"

namespace dm {

struct Vec2 {
    double x = 0;
    double y = 0;
};

struct Candidate {
    int pixels = 0;
    // Corners of the minimum-area enclosing rectangle, in order around it.
    Vec2 corner[4];
};

// At most maxCount candidates, the ones with the most pixels first.
std::vector<Candidate> FindCandidates(const BinaryImage& image, int maxCount);

}  // namespace dm
