// Codeword placement: the data regions of a symbol joined into the mapping
// matrix, and the ECC 200 placement of the codewords' bits in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "decoders/datamatrix/symbol_sizes.h"

namespace dm {

// The data modules of the symbol (rows x cols bytes, 1 = dark, row 0 at the
// top, the solid finder edges left and bottom), without finders and timing
// patterns: mappingRows() x mappingCols() bytes.
std::vector<uint8_t> ExtractMappingMatrix(const SymbolSize& size, const uint8_t* modules);

// Reads the codewords of a mapping matrix of nrow x ncol modules in placement
// order (as many as the matrix holds: nrow * ncol / 8).
std::vector<uint8_t> ReadCodewords(const uint8_t* mapping, int nrow, int ncol);

// The inverse, for tests and tools: places codewords into a mapping matrix
// (the unused corner, where there is one, gets its fixed pattern).
std::vector<uint8_t> PlaceCodewords(const std::vector<uint8_t>& codewords, int nrow, int ncol);

}  // namespace dm
