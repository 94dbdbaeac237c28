// Decoding of the corrected data codewords of a QR symbol into text:
// numeric, alphanumeric, byte, Kanji and Hanzi segments with ECI, FNC1 and
// structured-append headers.
#ifndef VELLUM_QR_BITSTREAM_H
#define VELLUM_QR_BITSTREAM_H

#include <cstdint>

namespace vellum::qr {

struct AppendInfo {
    uint8_t parity;
    int32_t present;
    int32_t total;
    int32_t index;
};

// One byte (0 or 1) per bit, most significant first. *bits must be null on
// entry; on success it is malloc-owned by the caller. 0, -4, -5.
int ExpandBits(uint8_t** bits, const uint8_t* data, int count);

// `count` (1..8) bits from `index`, first bit most significant.
bool ReadBits(const uint8_t* bits, int total, int index, int count, int* value);

// Decodes the bit stream of `codewords` data codewords. *text must be null on
// entry; on success it receives a malloc-owned, NUL-terminated buffer.
// Returns 0 or a negative status.
int DecodeBitStream(int version, const uint8_t* bits, int codewords, uint8_t** text,
                    int* length, AppendInfo* append);

}  // namespace vellum::qr

#endif
