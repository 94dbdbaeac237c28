// De-interleaving of the codeword stream into its blocks and Reed-Solomon
// correction of each block over GF(256) with x^8 + x^5 + x^3 + x^2 + 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "decoders/datamatrix/symbol_sizes.h"

namespace dm {

// Where the ECC codewords of block b sit after the data: interleaved as the
// whole blocks are (the standard layout), or in block order whatever the
// blocks' data counts (seen from some printers for 144 x 144).
enum class EccLayout { kInterleaved, kPerBlockOrder };

// codewords: the symbol's data and ECC codewords in placement order. On
// success fills data (dataCodewords bytes, in order), sets *corrected to the
// number of codewords fixed and returns true; false when a block is beyond
// correction. Both ECC layouts are tried.
bool CorrectCodewords(const SymbolSize& size, const std::vector<uint8_t>& codewords,
                      std::vector<uint8_t>& data, int* corrected);

// The ECC codewords of the data, interleaved as in the symbol (for tests
// and tools).
std::vector<uint8_t> ComputeEcc(const SymbolSize& size, const std::vector<uint8_t>& data,
                                EccLayout layout = EccLayout::kInterleaved);

}  // namespace dm
