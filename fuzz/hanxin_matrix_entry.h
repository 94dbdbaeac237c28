// The Han Xin module-matrix entry on arbitrary square and non-square matrices.
//
// Input: shape flags (bit 0: non-square), side 1..200, for non-square the
// height 1..200, then module bits, repeating.
#pragma once

#include "decoders/framework/module_contract.h"
#include "fuzz/fuzz_input.h"

#include <cstdlib>
#include <vector>

namespace fuzz {

inline void RunHanXinMatrix(const uint8_t* data, size_t size) {
    InputReader in(data, size);
    const uint8_t shape = in.U8();
    const uint32_t side = 1 + in.U8() % 200;
    const uint32_t width = side;
    const uint32_t height = (shape & 1) ? 1 + in.U8() % 200 : side;
    std::vector<uint8_t> modules(static_cast<size_t>(width) * height);
    const uint8_t* bits = in.Rest();
    const size_t n = in.RestSize();
    for (size_t i = 0; i < modules.size(); ++i)
        modules[i] = n ? (bits[(i / 8) % n] >> (i % 8)) & 1 : 0;
    ModuleMatrix matrix{MODULE_MATRIX_MAGIC, MODULE_MATRIX_FORMAT_BYTES, 0, width, height, modules.data()};
    const DecoderModule* module = GetHanXinDecoderModule();
    void* handle = module->create();
    DecodeResult* result = nullptr;
    const int32_t status = module->decodeMatrix(handle, &matrix, &result);
    CheckAndFreeResult(module, status, result);
    module->destroy(handle);
}

}  // namespace fuzz
