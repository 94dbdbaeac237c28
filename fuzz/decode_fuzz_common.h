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
    if (result != nullptr) {
        if (status < 0) std::abort();  // a failure must not hand out a record
        volatile uint8_t sink = 0;
        for (int32_t i = 0; i < result->length; ++i) sink = sink ^ result->text[i];
        if (result->text[result->length] != 0) std::abort();
        module->freeResults(result, 1);
    } else if (status == DECODER_OK) {
        std::abort();  // success without a record
    }
    module->destroy(handle);
}

}  // namespace fuzz
