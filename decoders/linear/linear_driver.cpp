// The decode entry of the linear module.
#include "decoders/linear/linear_decode.h"

namespace vellum::linear {

const char* SymbologyName(int32_t code) {
    switch (code) {
        case 17: return "Code 39";
        case 18: return "Code 128";
        case 19: return "Code 93";
        case 20: return "Interleaved 2 of 5";
        case 21: return "EAN 13";
        case 22: return "EAN 8";
        case 23: return "UPC A";
        case 24: return "UPC E";
        case 25: return "EAN 128";
        case 26: return "Codabar";
        default: return nullptr;
    }
}

int32_t LinearDecode(void*, void* params, ImageRecord* image, DecodeResult** result, int32_t*) {
    if (image == nullptr || result == nullptr) return DECODER_NULL_POINTER;
    const LinearParams* block =
        params != nullptr ? static_cast<const LinearParams*>(params) : DefaultParamsBlock();
    if (block->magic != LINEAR_PARAMS_MAGIC || image->magic != IMAGE_RECORD_MAGIC)
        return DECODER_BAD_MAGIC;
    if (image->pixelFormat != PIXEL_FORMAT_GREY8) return DECODER_BAD_FORMAT;
    if (image->stride < image->width) image->stride = image->width;
    *result = nullptr;
    return kStatusNoEdges;
}

}  // namespace vellum::linear
