#include "decoders/hanxin/image_decoder.h"

#include "decoders/framework/module_contract.h"
#include "decoders/hanxin/cell_binarize.h"

namespace hx {

int DecodeImage(uint8_t* pixels, int width, int height, int stride, std::vector<uint8_t>& text) {
    text.clear();
    const int status = BinarizeByCells(pixels, width, height, stride, width / 16, height / 16, 0, 255);
    if (status != DECODER_OK) return status;
    return DECODER_NOT_FOUND;
}

}  // namespace hx
