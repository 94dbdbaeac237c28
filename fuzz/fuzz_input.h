// Turns a fuzzer's byte string into the inputs of the decoder entries.
#pragma once

#include "decoders/framework/module_contract.h"

#include <algorithm>
#include <cstdlib>
#include <cstddef>
#include <cstring>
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
// any size. Width and height are 1..maxSide; an image of more than maxArea
// pixels keeps its width and is cut to the rows that fit (at least one).
struct GreyInput {
    uint32_t width = 0, height = 0, stride = 0;
    std::vector<uint8_t> pixels;
};

// The image targets' pixel budget. The decoders' work grows with the area
// (and with a symbol in view), and a fuzzer-made header picks sizes up to
// 640 x 480 at random, so without a budget most executions decoded a
// camera-sized picture of repeated bytes (18 to 94 executions per second).
// 64 x 64 pixels still hold QR versions 1 and 2 and Han Xin versions 1 and 2
// at two pixels per module (the smallest the readers take, which is also
// where the QR small-module reader works), and every linear symbology at one
// pixel per module with room for many scan lines. Widths and heights keep
// their whole range, only not both at once.
inline constexpr uint32_t kMaxImageArea = 64 * 64;
// No budget: a whole camera frame. The regression replays use it, so a
// finding made before the budgets replays at the size it was found.
inline constexpr uint32_t kWholeFrameArea = 640 * 480;
// A linear symbol needs neither height nor two pixels per module: 48 x 48
// pixels leave an EAN-13 at one pixel per module fifteen rows.
inline constexpr uint32_t kMaxLinearImageArea = 48 * 48;
// The frame pipeline decodes each frame it takes with all three modules, so
// its frames get a smaller budget: a linear symbol at one pixel per module
// still fits with six rows. The decoders themselves are the image targets'
// work; here it is the pipeline around them.
inline constexpr uint32_t kMaxFrameArea = 40 * 40;

// The harness's own copying is not the code under test: it is kept out of
// the coverage instrumentation, whose callbacks on every loop compare made a
// frame-sized fill cost as much as a decode.
#if defined(__clang__)
#define FUZZ_NOT_COVERED __attribute__((no_sanitize("coverage")))
#else
#define FUZZ_NOT_COVERED
#endif

// Fills `out` with `src` (n bytes) over and over; zeros when n is 0.
FUZZ_NOT_COVERED inline void FillRepeating(uint8_t* out, size_t size, const uint8_t* src, size_t n) {
    if (n == 0) {
        std::memset(out, 0, size);
        return;
    }
    for (size_t at = 0; at < size; at += n) std::memcpy(out + at, src, std::min(n, size - at));
}

// Height cut so that width x height stays within maxArea (at least 1 row).
inline uint32_t FitHeight(uint32_t width, uint32_t height, uint32_t maxArea) {
    if (width == 0 || static_cast<uint64_t>(width) * height <= maxArea) return height;
    return std::max<uint32_t>(1, maxArea / width);
}

inline GreyInput ReadGreyImage(InputReader& in, uint32_t maxWidth, uint32_t maxHeight,
                               uint32_t maxArea = kMaxImageArea) {
    GreyInput g;
    g.width = 1 + in.U16() % maxWidth;
    g.height = 1 + in.U16() % maxHeight;
    g.height = FitHeight(g.width, g.height, maxArea);
    g.stride = g.width + in.U8() % 8;
    g.pixels.resize(static_cast<size_t>(g.stride) * g.height);
    FillRepeating(g.pixels.data(), g.pixels.size(), in.Rest(), in.RestSize());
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
