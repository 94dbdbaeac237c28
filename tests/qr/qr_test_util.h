// Helpers for the QR tests: decoding grey frames through the module contract.
#pragma once

#include "decoders/framework/module_contract.h"
#include "decoders/framework/second_look.h"
#include "tests/support/symbol_render.h"

#include <string>

namespace qrtest {

struct FrameResult {
    int status = 0;
    std::string text;
    int count = -1;
};

// Turns the decoders' second look off for its lifetime (the first path alone).
struct FirstPathOnly {
    FirstPathOnly() { DecoderSetSecondLook(0); }
    ~FirstPathOnly() { DecoderSetSecondLook(1); }
    FirstPathOnly(const FirstPathOnly&) = delete;
    FirstPathOnly& operator=(const FirstPathOnly&) = delete;
};

// Decodes a frame with a fresh handle (or the given one) and parameters.
inline FrameResult DecodeFrame(vt::GreyImage frame, void* handle = nullptr, QrParams* params = nullptr) {
    const DecoderModule* m = GetQrDecoderModule();
    void* h = handle != nullptr ? handle : m->create();
    ImageRecord image{IMAGE_RECORD_MAGIC, PIXEL_FORMAT_GREY8, 0, static_cast<uint32_t>(frame.width),
                      static_cast<uint32_t>(frame.width), static_cast<uint32_t>(frame.height),
                      frame.pixels.data()};
    DecodeResult* result = nullptr;
    FrameResult r;
    r.status = m->decode(h, params, &image, &result, &r.count);
    if (result != nullptr) {
        r.text.assign(reinterpret_cast<const char*>(result->text), static_cast<size_t>(result->length));
        m->freeResults(result, 1);
    }
    if (handle == nullptr) m->destroy(h);
    return r;
}

}  // namespace qrtest
