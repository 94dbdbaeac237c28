// One decode call of a module on a fuzzer-made grey image, through the module
// contract exactly as a caller uses it.
#pragma once

#include "decoders/framework/module_contract.h"
#include "fuzz/fuzz_input.h"

#include <cstdlib>

namespace fuzz {

inline void DecodeOnce(const DecoderModule* module, void* params, const uint8_t* data, size_t size) {
    InputReader in(data, size);
    GreyInput g = ReadGreyImage(in, 640, 480);
    ImageRecord image{IMAGE_RECORD_MAGIC, PIXEL_FORMAT_GREY8, 0, g.width, g.stride, g.height, g.pixels.data()};
    void* handle = module->create();
    if (handle == nullptr) return;
    DecodeResult* result = nullptr;
    int32_t count = 0;
    const int32_t status = module->decode(handle, params, &image, &result, &count);
    CheckAndFreeResult(module, status, result);
    module->destroy(handle);
}

}  // namespace fuzz
