// The QR module-matrix decoding (format information, function map,
// unmasking, codeword readout, correction, bit stream) through the matrix
// record entry the samplers use.
//
// Input: flags, then (flags bit 0) width and height 1..200 of any shape, or
// else a version 1..40 giving the square side; then module bits, repeating.
// Flags bit 1 fills modules with raw bytes instead of 0/1.
#pragma once

#include "decoders/framework/module_contract.h"
#include "decoders/qr/qr_sampling.h"
#include "fuzz/fuzz_input.h"

#include <cstdlib>
#include <vector>

namespace fuzz {

inline void RunQrMatrix(const uint8_t* bytes, size_t size) {
    InputReader in(bytes, size);
    const uint8_t flags = in.U8();
    uint32_t width, height;
    if (flags & 1) {
        width = 1 + in.U8() % 200;
        height = 1 + in.U8() % 200;
    } else {
        width = height = 4 * (1 + in.U8() % 40) + 17;
    }
    std::vector<uint8_t> modules(static_cast<size_t>(width) * height);
    const uint8_t* src = in.Rest();
    const size_t n = in.RestSize();
    for (size_t i = 0; i < modules.size() && n; ++i)
        modules[i] = (flags & 2) ? src[i % n] : (src[(i / 8) % n] >> (i % 8)) & 1;
    ModuleMatrix record{MODULE_MATRIX_MAGIC, MODULE_MATRIX_FORMAT_BYTES, SYMBOLOGY_CODE_QR, width, height,
                        modules.data()};
    uint8_t* text = nullptr;
    int length = -1;
    vellum::qr::AppendInfo append{};
    const int status = vellum::qr::DecodeMatrixRecord(&record, &text, &length, &append);
    if (status == 0) {
        if (text == nullptr || length < 0 || text[length] != 0) std::abort();
        if (width != height || width < 21 || width > 177) std::abort();  // no such symbol
    } else if (text != nullptr) {
        std::abort();
    }
    std::free(text);
}

}  // namespace fuzz
