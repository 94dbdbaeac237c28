// The Data Matrix module-matrix entry. Input: a mode byte, then
//  - mode bit 0 clear: width 1..160, height 1..160 and module bits,
//    repeating (finder, sizes and error correction on arbitrary matrices);
//  - mode bit 0 set: a size index and data codewords, from which a valid
//    symbol is built (ECC computed, codewords placed, finder and timing
//    drawn), so that the encodation decoders see arbitrary codewords; the
//    mode's bits 1..3 choose one of the eight orientations.
#pragma once

#include "decoders/datamatrix/error_correction.h"
#include "decoders/datamatrix/matrix_decoder.h"
#include "decoders/datamatrix/placement.h"
#include "decoders/datamatrix/symbol_sizes.h"
#include "decoders/framework/module_contract.h"
#include "fuzz/fuzz_input.h"

#include <vector>

namespace fuzz {

inline std::vector<uint8_t> BuildDataMatrix(const dm::SymbolSize& s, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> cw = data;
    const std::vector<uint8_t> ecc = dm::ComputeEcc(s, data);
    cw.insert(cw.end(), ecc.begin(), ecc.end());
    const std::vector<uint8_t> mapping = dm::PlaceCodewords(cw, s.mappingRows(), s.mappingCols());
    std::vector<uint8_t> m(static_cast<size_t>(s.rows) * static_cast<size_t>(s.cols), 0);
    const int rh = s.regionRows + 2, rw = s.regionCols + 2;
    for (int r = 0; r < s.rows; ++r)
        for (int c = 0; c < s.cols; ++c) {
            const int lr = r % rh, lc = c % rw;
            uint8_t v;
            if (lc == 0 || lr == rh - 1) v = 1;                            // finder
            else if (lr == 0) v = (lc % 2) == 0;                          // top timing
            else if (lc == rw - 1) v = ((rh - 1 - lr) % 2) == 0;          // right timing
            else {
                const int mr = (r / rh) * s.regionRows + lr - 1, mc = (c / rw) * s.regionCols + lc - 1;
                v = mapping[static_cast<size_t>(mr) * static_cast<size_t>(s.mappingCols()) + static_cast<size_t>(mc)];
            }
            m[static_cast<size_t>(r) * static_cast<size_t>(s.cols) + static_cast<size_t>(c)] = v;
        }
    return m;
}

inline void RunDataMatrixMatrix(const uint8_t* data, size_t size) {
    InputReader in(data, size);
    const uint8_t mode = in.U8();
    std::vector<uint8_t> modules;
    uint32_t width = 0, height = 0;
    if ((mode & 1) == 0) {
        width = 1 + in.U8() % 160;
        height = 1 + in.U8() % 160;
        modules.assign(static_cast<size_t>(width) * height, 0);
        const uint8_t* bits = in.Rest();
        const size_t n = in.RestSize();
        for (size_t i = 0; i < modules.size(); ++i) modules[i] = n ? (bits[(i / 8) % n] >> (i % 8)) & 1 : 0;
    } else {
        const dm::SymbolSize& s = dm::SymbolSizeAt(in.U8() % dm::SymbolSizeCount());
        std::vector<uint8_t> cw(static_cast<size_t>(s.dataCodewords), 129);
        const uint8_t* bytes = in.Rest();
        for (size_t i = 0; i < cw.size() && i < in.RestSize(); ++i) cw[i] = bytes[i];
        const std::vector<uint8_t> upright = BuildDataMatrix(s, cw);
        int rows = 0, cols = 0;
        modules = dm::Orient(upright.data(), s.cols, s.rows, (mode >> 1) & 7, &rows, &cols);
        width = static_cast<uint32_t>(cols);
        height = static_cast<uint32_t>(rows);
    }
    ModuleMatrix matrix{MODULE_MATRIX_MAGIC, MODULE_MATRIX_FORMAT_BYTES, 0, width, height, modules.data()};
    const DecoderModule* module = GetDataMatrixDecoderModule();
    void* handle = module->create();
    DecodeResult* result = nullptr;
    const int32_t status = module->decodeMatrix(handle, &matrix, &result);
    CheckAndFreeResult(module, status, result);
    module->destroy(handle);
}

}  // namespace fuzz
