/*
 * Decodes each libFuzzer input as one grey image, with null params.
 */
#include "fuzz/decode_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::DecodeOnce(GetLinearDecoderModule(), nullptr, data, size);
    return 0;
}
