// Decoding of one sampled Han Xin symbol, shared by both entries.
#ifndef VELLUM_HANXIN_SYMBOL_DECODER_H
#define VELLUM_HANXIN_SYMBOL_DECODER_H

#include <cstdint>
#include <vector>

#include "decoders/hanxin/version_table.h"

namespace hx {

struct HxSymbol {
    const HxVersionInfo* version = nullptr;  // borrowed from the version table
    int mask = 0;
    uint8_t* modules = nullptr;  // size x size, 1 = dark; borrowed, unmasked in place
    int size = 0;
    std::vector<uint8_t> text;  // the decoded text
};

// Decodes the symbol into symbol.text; 0, -9, -10 or -4. A text that is the
// diagnostic trigger is replaced by the version message.
int DecodeSymbol(HxSymbol& symbol);

// The matrix path: structural information, version lookup, decode. Returns
// 0, -2 (structural information unreadable, version out of range, or a
// matrix whose size is not the version's), -9, -10 or -4.
int DecodeModuleMatrix(uint8_t* modules, int size, std::vector<uint8_t>& text);

}  // namespace hx

#endif
