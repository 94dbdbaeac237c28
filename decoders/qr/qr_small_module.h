// The small-module reader: a symbol whose modules are under two pixels is cut
// out of the frame, enlarged twice in each direction, binarized, its finder
// patterns re-located, and read by the normal symbol reader.
#ifndef VELLUM_QR_SMALL_MODULE_H
#define VELLUM_QR_SMALL_MODULE_H

#include "decoders/qr/qr_bitstream.h"
#include "decoders/qr/qr_candidates.h"

#include <cstdint>

namespace vellum::qr {

struct Region {
    int left, top, right, bottom;
};

// 0 when the enlargement was read; -9 (degenerate region or no read), -4.
// budget, when given, holds the enlarged pixels the frame may still spend on
// such reads; a candidate whose enlargement would exceed it is not tried (-9)
// and the cost of one that is tried is taken off it. Each read enlarges and
// binarizes its own region, so a noisy frame with hundreds of candidate
// triples would otherwise repeat that work hundreds of times.
int ReadSmallModuleCandidate(const uint8_t* grey, int width, int height, int stride,
                             const SymbolCandidate& candidate, uint8_t* matrix, uint8_t** text,
                             int* length, AppendInfo* append, int64_t* budget = nullptr);

Region SymbolRegion(const SymbolCandidate& c, double module);

// out: rows of outRowSize bytes; 0 or -5.
int EnlargeRegion2x(const uint8_t* grey, int left, int top, int right, int bottom, int stride,
                    uint8_t* out, int outRowSize);

int RelocateFinder(FinderPattern* f, const uint8_t* binarized, int width, int height, int rowSize);

void RemeasureCandidate(SymbolCandidate* c);

}  // namespace vellum::qr

#endif
