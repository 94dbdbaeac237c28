// The map of function modules of a Han Xin symbol: finder areas, the
// alignment pattern and the structural-information modules.
#ifndef VELLUM_HANXIN_FUNCTION_MAP_H
#define VELLUM_HANXIN_FUNCTION_MAP_H

#include <cstdint>
#include <vector>

namespace hx {

constexpr uint8_t kDataModule = 255;
constexpr uint8_t kFunctionLight = 0;
constexpr uint8_t kFunctionDark = 1;

// size x size bytes: kDataModule for data modules, kFunctionDark or
// kFunctionLight for the alignment pattern's modules, kFunctionLight for the
// finder areas and structural information (their colours are not drawn).
std::vector<uint8_t> BuildFunctionMap(int size, int alignR, int alignK);

// Position (row, column) of structural-information module `bit` (0..33) in
// group `group` (0 TL, 1 TR, 2 BR, 3 BL) of a symbol of `size` modules.
// Groups TL and BR carry bits 0..16, TR and BL bits 17..33; `bit` counts
// from 0 within the group.
void StructureModule(int size, int group, int bit, int* row, int* column);

}  // namespace hx

#endif
