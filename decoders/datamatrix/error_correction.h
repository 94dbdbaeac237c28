// De-interleaving of the codeword stream into its blocks and Reed-Solomon
// correction of each block over GF(256) with x^8 + x^5 + x^3 + x^2 + 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "decoders/datamatrix/symbol_sizes.h"

namespace dm {

// codewords: the symbol's data and ECC codewords in placement order. On
// success fills data (dataCodewords bytes, in order), sets *corrected to the
// number of codewords fixed and returns true; false when a block is beyond
// correction.
bool CorrectCodewords(const SymbolSize& size, const std::vector<uint8_t>& codewords,
                      std::vector<uint8_t>& data, int* corrected);

// The ECC codewords of the data, interleaved as in the symbol (for tests
// and tools).
std::vector<uint8_t> ComputeEcc(const SymbolSize& size, const std::vector<uint8_t>& data);

}  // namespace dm
