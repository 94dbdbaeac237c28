// From a sampled module matrix to the corrected data bits: unmasking, the
// reading order of the data modules, de-interleaving and per-block error
// correction; then the data-mode parse.
#ifndef VELLUM_HANXIN_CODEWORD_STREAM_H
#define VELLUM_HANXIN_CODEWORD_STREAM_H

#include <cstdint>
#include <vector>

#include "decoders/hanxin/version_table.h"

namespace hx {

constexpr int kStatusBlockFailed = -9;

// True when the data module at (row, column) is inverted by `mask` (0..3).
bool MaskCondition(int mask, int row, int column);

// Unmasks the data modules of `modules` (size x size, 1 = dark) in place and
// returns 8 * totalCodewords bits in reading order. When the matrix holds
// fewer data modules the missing bits read 0.
std::vector<uint8_t> ReadDataBits(uint8_t* modules, int size, const HxVersionInfo& info, int mask);

// Reorders the bits of the codewords from reading order to stream order.
std::vector<uint8_t> Deinterleave(const std::vector<uint8_t>& bits, int totalCodewords);

// Corrects every block and gathers the data bits of all blocks at the
// front; 0 or -9.
int DecodeBlocks(std::vector<uint8_t>& stream, const HxVersionInfo& info);

// Reads, corrects and parses the symbol; 0, -9, -10 or -4. `modules` is
// unmasked in place.
int DecodeHxSymbol(uint8_t* modules, int size, const HxVersionInfo& info, int mask,
                   std::vector<uint8_t>& text);

}  // namespace hx

#endif
