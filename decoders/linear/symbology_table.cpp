// The symbology table and the option settings of the linear module.
#include <cstdlib>
#include <cstring>

#include "decoders/linear/symbology.h"

namespace vellum::linear {

namespace {

SymbologyEntry g_table[kSymbologyCount] = {
    {&kCode128Symbology, true, false}, {&kCode39Symbology, true, false},
    {&kCode93Symbology, true, false},  {&kEan13Symbology, true, false},
    {&kEan8Symbology, true, false},    {&kUpcESymbology, true, false},
    {&kItfSymbology, true, false},     {&kCodabarSymbology, false, false},
};

LinearOptions g_options = {false, false, false};

}  // namespace

SymbologyEntry* SymbologyTable() { return g_table; }

const SymbologyEntry* FindSymbology(int32_t code) {
    for (const SymbologyEntry& e : g_table)
        if (e.descriptor->code == code) return &e;
    return nullptr;
}

LinearOptions& Options() { return g_options; }

// Code 39 and ITF follow their check digit options as set at the time of the call; Codabar is true
// regardless, and other codes give false.
bool TextUnchecked(int32_t code) {
    if (code == kCodeCode39) return !g_options.code39CheckDigit;
    if (code == kCodeItf) return !g_options.itfCheckDigit;
    return code == kCodeCodabar;
}

// The copy is finished before the old buffer is freed, so text may point into *values. On a failed
// allocation the result is -1 and *values stays as it was. The buffer passed in must come from
// malloc or be null.
int ReplaceWithText(uint8_t** values, const uint8_t* text, int length) {
    auto* out = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(length) + 1));
    if (out == nullptr) return -1;
    if (length > 0) std::memcpy(out, text, static_cast<size_t>(length));
    out[length] = 0;
    std::free(*values);
    *values = out;
    return length;
}

}  // namespace vellum::linear
