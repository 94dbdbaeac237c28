// The image pipeline of the Han Xin module: binarization, finder-core
// location, corner hypotheses, structural information, sampling and
// decoding of each hypothesis until one decodes.
#ifndef VELLUM_HANXIN_IMAGE_DECODER_H
#define VELLUM_HANXIN_IMAGE_DECODER_H

#include <cstdint>
#include <vector>

namespace hx {

// Decodes the first symbol found; the pixels are binarized in place (0 and
// 255). Where the first path reads nothing and the second look is on, the
// second look reads a copy of the grey pixels taken before. 0, -2 (nothing
// decoded), -4 or -5 (image under 16 x 16 pixels).
int DecodeImage(uint8_t* pixels, int width, int height, int stride, std::vector<uint8_t>& text);

}  // namespace hx

#endif
