// Reed-Solomon correction of the QR error-correction blocks.
#ifndef VELLUM_QR_REED_SOLOMON_H
#define VELLUM_QR_REED_SOLOMON_H

#include "decoders/qr/qr_tables.h"

#include <cstdint>

namespace vellum::qr {

// Corrects one block in place. Byte j is the coefficient of x^j (the block's
// last codeword is byte 0); k data and n - k EC codewords.
bool RsDecodeBlock(uint8_t* block, int n, int k);

// Splits interleaved codewords into the data codewords block after block and
// the EC codewords block after block. 0 or -5.
int DeinterleaveBlocks(const BlockLayout& layout, const uint8_t* codewords, uint8_t* data,
                       uint8_t* ec);

// Corrects every block; the corrected data stays in `data`. 0, -4, -5, -1669.
int CorrectBlocks(const BlockLayout& layout, uint8_t* data, const uint8_t* ec);

}  // namespace vellum::qr

#endif
