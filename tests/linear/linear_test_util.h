// Helpers shared by the linear decoder tests: decoding a grey frame through
// the module descriptor and rendering symbols with libzint.
#pragma once

#include <zint.h>

#include <cstdint>
#include <string>

#include "decoders/framework/module_contract.h"
#include "tests/support/symbol_render.h"

namespace lt {

struct Decoded {
    int32_t status = 0;
    int32_t symbology = 0;  // from the image record
    int32_t resultSymbology = 0;
    std::string text;
};

inline LinearParams DefaultParams() {
    LinearParams p{};
    p.magic = LINEAR_PARAMS_MAGIC;
    GetLinearDecoderModule()->getDefaultParams(&p);
    return p;
}

// The pipeline's block: the defaults with Codabar on.
inline LinearParams PipelineParams() {
    LinearParams p = DefaultParams();
    p.enableCodabar = 1;
    return p;
}

inline Decoded Decode(vt::GreyImage image, const LinearParams* params) {
    const DecoderModule* m = GetLinearDecoderModule();
    ImageRecord rec{IMAGE_RECORD_MAGIC, PIXEL_FORMAT_GREY8, 0, static_cast<uint32_t>(image.width),
                    static_cast<uint32_t>(image.width), static_cast<uint32_t>(image.height),
                    image.pixels.data()};
    DecodeResult* result = nullptr;
    Decoded out;
    out.status = m->decode(m->create(), const_cast<LinearParams*>(params), &rec, &result, nullptr);
    out.symbology = rec.symbology;
    if (result != nullptr) {
        out.text.assign(reinterpret_cast<const char*>(result->text), result->length);
        out.resultSymbology = result->symbology;
        m->freeResults(result, 1);
    }
    return out;
}

// zint's human-readable text of a symbol (digits with their check digit for
// EAN/UPC and Interleaved 2 of 5).
inline std::string ZintText(int zintSymbology, const std::string& data, int option2 = 0) {
    zint_symbol* s = ZBarcode_Create();
    s->symbology = zintSymbology;
    s->option_2 = option2;
    std::string out;
    if (ZBarcode_Encode(s, reinterpret_cast<const unsigned char*>(data.data()),
                        static_cast<int>(data.size())) < ZINT_ERROR)
        out = reinterpret_cast<const char*>(s->text);
    ZBarcode_Delete(s);
    return out;
}

inline vt::GreyImage Render(int zintSymbology, const std::string& data, const vt::Placement& place,
                            const vt::ZintOptions& options = {}) {
    return vt::RenderToFrame(vt::MustEncode(zintSymbology, data, options), place);
}

}  // namespace lt
