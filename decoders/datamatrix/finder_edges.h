// The four outer edges of a candidate symbol: lines fitted to the first dark
// pixels met when scanning inward across each side of the candidate's
// rectangle. The solid finder edges are met at nearly every scan, the timing
// edges at about half; that tells the L's corner.
#pragma once

#include "decoders/datamatrix/binarize.h"
#include "decoders/datamatrix/components.h"

namespace dm {

struct EdgeLine {
    Vec2 point;       // a point on the edge
    Vec2 direction;   // unit vector along it
    double solidity;  // share of the scans that met the edge on the line
    bool valid;
};

// Fits the edge near the side corner[k] -> corner[k + 1] of the candidate.
EdgeLine FitSideEdge(const BinaryImage& image, const Candidate& candidate, int k);

// Where two edges cross; false for (nearly) parallel edges.
bool IntersectEdges(const EdgeLine& a, const EdgeLine& b, Vec2* out);

}  // namespace dm
