// The Han Xin version table: symbol size, alignment geometry and the
// Reed-Solomon block structure of versions 1..84 at levels L1..L4.
#ifndef VELLUM_HANXIN_VERSION_TABLE_H
#define VELLUM_HANXIN_VERSION_TABLE_H

#include <cstdint>
#include <vector>

namespace hx {

constexpr int kMinVersion = 1;
constexpr int kMaxVersion = 84;
constexpr int kLevelCount = 4;

struct HxBlockSpec {
    int total;  // codewords of the block
    int data;   // data codewords of the block
    int t;      // (total - data) / 2
};

struct HxVersionInfo {
    int version = 0;
    int level = 0;
    int totalCodewords = 0;
    int dataCodewords = 0;
    int blockCount = 0;
    int size = 0;    // modules per side, 21 + 2 * version
    int alignR = 0;  // width of the first alignment region (size for versions 1..3)
    int alignK = 0;  // spacing of the alignment lines (0 for versions 1..3)
    int alignM = 0;  // number of full alignment regions
    std::vector<HxBlockSpec> blocks;
};

// One row of the error-correction table: `count` blocks of (total, data).
struct HxBlockRow {
    uint8_t version;
    uint8_t level;
    uint8_t count;
    uint8_t total;
    uint8_t data;
};

// All rows of the error-correction table, grouped by (version, level) in
// ascending order.
const HxBlockRow* BlockRows(int* rowCount);

class VersionLib {
public:
    VersionLib();
    virtual ~VersionLib() = default;

    // Record of (version, level); version 1..84 and level 0..3 (callers check
    // the ranges first; anything else throws std::invalid_argument).
    HxVersionInfo Lookup(int version, int level) const;
    const HxVersionInfo& Get(int version, int level) const;
    int versionCount() const { return kMaxVersion; }

private:
    HxVersionInfo records_[kMaxVersion][kLevelCount];
};

// The process-wide table, built at static initialisation.
const VersionLib& TheVersionLib();

// Alignment parameters of a version: r and k (k = 0 for versions 1..3).
void AlignmentParams(int version, int* r, int* k);

}  // namespace hx

#endif
