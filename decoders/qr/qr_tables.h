// Error-correction characteristics and alignment-pattern positions of QR Code
// symbols, indexed by version (1..40) and EC level (L 0, M 1, Q 2, H 3).
#ifndef VELLUM_QR_TABLES_H
#define VELLUM_QR_TABLES_H

#include <cstdint>

namespace vellum::qr {

enum EcLevel { kEcL = 0, kEcM = 1, kEcQ = 2, kEcH = 3 };

// Five bytes: group-1 blocks, data per group-1 block, group-2 blocks,
// data per group-2 block (0 without group 2), EC codewords per block.
struct BlockLayout {
    uint8_t g1Blocks;
    uint8_t g1Data;
    uint8_t g2Blocks;
    uint8_t g2Data;
    uint8_t ecPerBlock;
};

// -1 for a version or level out of range.
int DataCodewordCount(int version, int level);
int EcCodewordCount(int version, int level);
int BlockStructure(int version, int level, BlockLayout* out);  // 0 or -5

// Alignment coordinates a0 = 6 < ... < aK-1 = N - 7 of a version (K = 0 for
// version 1). Returns K, or -1 for a version out of range.
int AlignmentCoordinates(int version, int out[7]);
// Number of alignment patterns of a version (0 for version 1).
int AlignmentPatternCount(int version);

}  // namespace vellum::qr

#endif
