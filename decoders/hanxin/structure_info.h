// The structural information of a Han Xin symbol: version, error-correction
// level and data mask, stored twice in four groups of 17 modules beside the
// finder patterns and protected by a Reed-Solomon code over GF(16).
#ifndef VELLUM_HANXIN_STRUCTURE_INFO_H
#define VELLUM_HANXIN_STRUCTURE_INFO_H

#include <cstdint>

#include "decoders/hanxin/corner_hypotheses.h"

namespace hx {

constexpr uint8_t kUnreadable = 2;

struct StructureInfo {
    int version = 0;  // 1..84
    int level = 0;    // 0..3
    int mask = 0;     // 0..3
};

// Checks and decodes one word of 34 values (0 light, 1 dark, 2 unreadable);
// 0, or -1 when it has more than 8 unreadable values, cannot be corrected or
// names a version outside 1..84.
int DecodeStructureWord(const uint8_t values[34], StructureInfo* info);

// Reads the four groups of a module matrix and tries the pairings (TL, TR),
// (TL, BL), (BR, TR), (BR, BL); true when one decodes (the last that
// decodes gives the result).
bool ReadStructureInfoFromMatrix(const uint8_t* modules, int size, StructureInfo* info);

// The module size in pixels along s2 near the core at z, measured on lines
// spread along s1; 0 when nothing could be measured.
double MeasureModuleAlong(const BinaryImage& img, Point z, const HxEdge& s1, const HxEdge& s2);

// Samples the 17 structural-information values of corner `corner` (0 TL,
// 1 TR, 2 BR, 3 BL) of the hypothesis: 1 dark, 0 light, 2 unreadable.
void SampleCornerInfo(const BinaryImage& img, const HxCandidate& c, int corner, uint8_t values[17]);

// The image path: reads the corners in the order TL, TR, BR, BL and tries
// each pairing as soon as both its halves are read.
bool ReadStructureInfo(const BinaryImage& img, const HxCandidate& c, StructureInfo* info);

}  // namespace hx

#endif
