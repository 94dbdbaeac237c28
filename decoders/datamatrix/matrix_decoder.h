// Decoding of a sampled module matrix: orientation (the L-shaped finder in
// any of the four rotations, mirrored or not), size, placement, error
// correction and data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "decoders/datamatrix/data_decoder.h"

namespace dm {

// Decodes a symbol given upright (finder left and bottom): rows x cols bytes,
// 1 = dark. 0; -5 for a size that is no ECC 200 size; -2 when error
// correction or the data refuse it.
int DecodeUprightSymbol(const uint8_t* modules, int rows, int cols, DecodedData& out, int* corrected);

// How well the finder and timing edges of an upright matrix match: the
// share (0..1) of the border modules that have the expected colour.
double BorderScore(const uint8_t* modules, int rows, int cols);

// Decodes a width x height matrix in any of the eight orientations; the
// orientations whose border looks like a finder are tried best first.
// 0, -5 (no orientation has an ECC 200 size), -2.
int DecodeAnyOrientation(const uint8_t* modules, int width, int height, DecodedData& out);

// The matrix in orientation t (0..7: bit 2 transposes, bit 0 flips
// horizontally, bit 1 vertically); *rows and *cols receive its size.
std::vector<uint8_t> Orient(const uint8_t* modules, int width, int height, int t, int* rows, int* cols);

}  // namespace dm
