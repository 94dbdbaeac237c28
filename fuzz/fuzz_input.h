// Turns a fuzzer's byte string into the inputs of the decoder entries.
#pragma once

#include "decoders/framework/module_contract.h"

#include <algorithm>
#include <cstdlib>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzz {

// Reads little-endian fields off the front of the input; past the end it
// yields zeros.
class InputReader {
public:
    InputReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t U8() { return pos_ < size_ ? data_[pos_++] : 0; }
    uint16_t U16() { return static_cast<uint16_t>(U8() | (U8() << 8)); }
    uint32_t U32() { return static_cast<uint32_t>(U16() | (static_cast<uint32_t>(U16()) << 16)); }
    const uint8_t* Rest() const { return data_ + std::min(pos_, size_); }
    size_t RestSize() const { return size_ > pos_ ? size_ - pos_ : 0; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// A grey image described by a 5-byte header (width, height, stride padding)
// followed by pixels; short pixel data repeats, so small inputs still reach
// camera-sized images. Width and height are 1..maxSide.
struct GreyInput {
    uint32_t width = 0, height = 0, stride = 0;
    std::vector<uint8_t> pixels;
};

inline GreyInput ReadGreyImage(InputReader& in, uint32_t maxWidth, uint32_t maxHeight) {
    GreyInput g;
    g.width = 1 + in.U16() % maxWidth;
    g.height = 1 + in.U16() % maxHeight;
    g.stride = g.width + in.U8() % 8;
    g.pixels.resize(static_cast<size_t>(g.stride) * g.height);
    const uint8_t* src = in.Rest();
    const size_t n = in.RestSize();
    for (size_t i = 0; i < g.pixels.size(); ++i) g.pixels[i] = n ? src[i % n] : 0;
    return g;
}

// The contract's promise about a decode call's record: a failure hands out
// none, a success one whose text ends in a zero byte. Releases the record
// through the module and aborts (a finding) when the promise is broken.
inline void CheckAndFreeResult(const DecoderModule* module, int32_t status, DecodeResult* result) {
    if (result != nullptr) {
        if (status < 0) std::abort();  // a failure must not hand out a record
        volatile uint8_t sink = 0;
        for (int32_t i = 0; i < result->length; ++i) sink = sink ^ result->text[i];
        if (result->text[result->length] != 0) std::abort();
        module->freeResults(result, 1);
    } else if (status == DECODER_OK) {
        std::abort();  // success without a record
    }
}

}  // namespace fuzz
