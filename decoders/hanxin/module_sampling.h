// The image position of every module centre of a symbol, computed cell by
// cell with projective maps fitted to control points, and the sampling of
// the modules.
#ifndef VELLUM_HANXIN_MODULE_SAMPLING_H
#define VELLUM_HANXIN_MODULE_SAMPLING_H

#include <cstdint>
#include <vector>

#include "decoders/hanxin/corner_hypotheses.h"
#include "decoders/hanxin/version_table.h"

namespace hx {

// A cell of the symbol: module rows [row0, row1) and columns [col0, col1);
// four image points and four module points (doubled, relative to row0 and
// col0, as (row, column)), in the order (i, j), (i, j + 1), (i + 1, j + 1),
// (i + 1, j).
struct HxCell {
    int row0 = 0, row1 = 0, col0 = 0, col1 = 0;
    Point image[4];
    Point module[4];
};

// Fills the image points of the cell's modules (points has size x size
// entries); a singular map leaves them as they were.
void MapCell(const HxCell& cell, int size, std::vector<Point>& points);

// The single cell of the whole symbol from the hypothesis' core centres,
// with virtual points for missing corners; false when the corners present
// do not allow one.
bool BuildSymbolCell(const HxCandidate& c, int size, HxCell* cell);

// How the module grid of a symbol with alignment pattern is found.
enum class GridSource {
    kTraced,      // followed along the alignment pattern
    kWholeSymbol  // one projective map from the corners
};

// Samples the symbol; false when no grid could be built. modules gets
// 1 (dark) or 0 per module.
bool SampleHxSymbol(const BinaryImage& img, const HxCandidate& c, const HxVersionInfo& info,
                    std::vector<Point>& points, std::vector<uint8_t>& modules,
                    GridSource source = GridSource::kTraced);

}  // namespace hx

#endif
