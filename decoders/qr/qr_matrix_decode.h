// Decoding of a sampled QR module matrix of known version: format
// information, function-pattern map, unmasking and codeword readout, then
// error correction and bit-stream decoding.
#ifndef VELLUM_QR_MATRIX_DECODE_H
#define VELLUM_QR_MATRIX_DECODE_H

#include "decoders/qr/qr_bitstream.h"

#include <cstdint>

namespace vellum::qr {

struct Centre {
    int x, y;
};

// matrix: N x N bytes (N = 4 * version + 17), 1 dark, 0 light, unmasked in
// place. *text must be null on entry; on success it is malloc-owned by the
// caller and NUL-terminated. Returns 0 or a negative status.
int DecodeQrModuleMatrix(uint8_t* matrix, int version, uint8_t** text, int* length,
                         AppendInfo* append);

// f[k] is bit k of the format word; corrected in place.
bool CorrectFormatBits(uint8_t f[15]);

int ReadFormatInformation(const uint8_t* matrix, int n, int* level, int* mask);

// Centres as (x = column, y = row); up to 46 of them.
int AlignmentCentres(int version, int n, int* patternCount, int* coordinateCount,
                     int coordinates[7], Centre centres[46], int* centreCount);

// *map receives a malloc-owned N x N map (1 for function modules).
int BuildFunctionMap(int version, int n, int centreCount, const Centre* centres, uint8_t** map);

int UnmaskMatrix(int n, const uint8_t* map, int mask, uint8_t* matrix);

int ReadCodewords(int n, const uint8_t* matrix, const uint8_t* map, int dataCount, int ecCount,
                  uint8_t* codewords);

}  // namespace vellum::qr

#endif
