// The structural information of a Han Xin symbol: version, error-correction
// level and data mask, stored twice in four groups of 17 modules beside the
// finder patterns and protected by a Reed-Solomon code over GF(16).
#ifndef VELLUM_HANXIN_STRUCTURE_INFO_H
#define VELLUM_HANXIN_STRUCTURE_INFO_H

#include <cstdint>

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

}  // namespace hx

#endif
