/*
 * Decodes one sampled symbol and, for callers that hold only a module matrix, first derives
 * version and mask from it. Both entries end in the same decode, which swaps the diagnostic
 * trigger for the version message.
 */
#include "decoders/hanxin/symbol_decoder.h"

#include "decoders/framework/module_contract.h"
#include "decoders/hanxin/codeword_stream.h"
#include "decoders/hanxin/structure_info.h"
#include "decoders/hanxin/version_message.h"

namespace hx {

int DecodeSymbol(HxSymbol& symbol) {
    const int status = DecodeHxSymbol(symbol.modules, symbol.size, *symbol.version, symbol.mask, symbol.text);
    if (status != 0) return status;
    if (IsVersionTrigger(symbol.text.data(), symbol.text.size())) symbol.text = VersionMessage();
    return 0;
}

int DecodeModuleMatrix(uint8_t* modules, int size, std::vector<uint8_t>& text) {
    text.clear();
    StructureInfo info;
    if (!ReadStructureInfoFromMatrix(modules, size, &info)) return DECODER_NOT_FOUND;
    // Must come before the table lookup, which throws for a version outside its range.
    if (info.version < kMinVersion || info.version > kMaxVersion) return DECODER_NOT_FOUND;
    const HxVersionInfo& version = TheVersionLib().Get(info.version, info.level);
    // A matrix of another size than its version's cannot hold that
    // version's layout; reading it would only produce noise.
    if (version.size != size) return DECODER_NOT_FOUND;
    HxSymbol symbol;
    symbol.version = &version;
    symbol.mask = info.mask;
    symbol.modules = modules;
    symbol.size = size;
    const int status = DecodeSymbol(symbol);
    // On failure text stays empty, as cleared at the start.
    if (status == 0) text.swap(symbol.text);
    return status;
}

}  // namespace hx
