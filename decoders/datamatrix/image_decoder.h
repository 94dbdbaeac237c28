// The image pipeline: binarization, finder candidates, edges, size and
// sampling, decoding; dark-on-light first, then light-on-dark.
#pragma once

#include <cstdint>

#include "decoders/datamatrix/data_decoder.h"

namespace dm {

// 0 with the first symbol read, else -2.
int DecodeImage(const uint8_t* pixels, int width, int height, int stride, DecodedData& out);

}  // namespace dm
