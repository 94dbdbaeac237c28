// Symbol candidates: triples of finder patterns put in symbol order
// (bottom-left, top-left, top-right), checked for plausible spacing, with the
// module size of each finder along the symbol's two edges.
#ifndef VELLUM_QR_CANDIDATES_H
#define VELLUM_QR_CANDIDATES_H

#include "decoders/framework/geometry.h"
#include "decoders/qr/qr_finder.h"

namespace vellum::qr {

struct SymbolCandidate {
    Point corners[4];  // top-left, top-right, bottom-left, top-left
    FinderPattern bl;  // slot 0
    FinderPattern tl;  // slot 1 (the corner)
    FinderPattern tr;  // slot 2
};

// Finder records beyond this many are not combined into candidates.
constexpr int kMaxCandidateFinders = 24;

// Number of candidates, -5 (fewer than two finders), -4.
int AssembleSymbolCandidates(FinderLocator* l);
void ReleaseCandidates(FinderLocator* l);

// 1 and the candidate, or -1546, -1547, -1548.
int BuildCandidateFromTriple(const FinderPattern& a, const FinderPattern& b, const FinderPattern& c,
                             SymbolCandidate* out);

// Module size along the direction p1 -> p2; -5.0 on failure.
double FinderWidthAlong(const FinderPattern& f, Point p1, Point p2);

int CheckFinderSide(int64_t squaredDistance, double a, double b);

int EstimateVersion(const SymbolCandidate& c);

}  // namespace vellum::qr

#endif
