#include "tools/vellum_decode/decode_runner.h"

#include "device/pipeline_params.h"

#include <cstring>
#include <new>

namespace vellum_decode {

namespace {

// The one-word block the camera pipeline hands the Han Xin module.
constexpr uint32_t kHanXinPipelineBlock = 0x31c5c447u;

bool Usable(const DecoderModule* m) {
    return m && m->magic == DECODER_MODULE_MAGIC && m->create && m->destroy && m->decode &&
           m->freeResults;
}

std::string SymbologyName(const DecoderModule* m, int32_t code) {
    const char* name = m->name ? m->name(code) : nullptr;
    if (!name && m->name) name = m->name(m->symbologyCode);
    return name ? std::string(name) : std::to_string(code);
}

// One create / decode / free / destroy cycle on a private copy of the frame
// (decode may rewrite the pixels); the copy's buffer is reused across modules.
// A module that ran out of memory is noted in *outOfMemory.
bool DecodeWith(const DecoderModule* m, void* params, const GreyFrame& frame, std::vector<uint8_t>& copy,
                DecodedText* out, bool* outOfMemory) {
    try {
        copy.assign(frame.pixels.begin(), frame.pixels.end());
    } catch (const std::bad_alloc&) {
        *outOfMemory = true;
        return false;
    }
    ImageRecord image{};
    image.magic = IMAGE_RECORD_MAGIC;
    image.pixelFormat = PIXEL_FORMAT_GREY8;
    image.symbology = 0;
    image.width = static_cast<uint32_t>(frame.width);
    image.stride = static_cast<uint32_t>(frame.width);
    image.height = static_cast<uint32_t>(frame.height);
    image.pixels = copy.data();

    void* handle = m->create();
    if (!handle) {
        *outOfMemory = true;  // a module's create fails only for want of memory
        return false;
    }
    DecodeResult* result = nullptr;
    int32_t count = 0;
    const int32_t status = m->decode(handle, params, &image, &result, &count);
    if (status == DECODER_NO_MEMORY) *outOfMemory = true;
    bool found = false;
    if (status >= 0 && result && result->text && result->length >= 0) {
        out->bytes.assign(reinterpret_cast<const char*>(result->text), static_cast<size_t>(result->length));
        out->code = result->symbology;
        out->symbology = SymbologyName(m, result->symbology);
        found = true;
    }
    if (result) m->freeResults(result, 1);
    m->destroy(handle);
    return found;
}

}  // namespace

LinearParams MakeLinearParams(const Options& options) {
    LinearParams p{};
    p.magic = LINEAR_PARAMS_MAGIC;
    const DecoderModule* m = GetLinearDecoderModule();
    const bool fromModule = options.moduleDefaults && Usable(m) && m->getDefaultParams &&
                            m->getDefaultParams(&p) == DECODER_OK;
    if (!fromModule) {
        p = PipelineLinearParams();  // the camera pipeline's block
    }
    if (options.code39CheckDigit) p.code39CheckDigit = 1;
    if (options.code39FullAscii) p.code39FullAscii = 1;
    if (options.itfCheckDigit) p.interleaved2of5CheckDigit = 1;
    return p;
}

std::vector<DecodedText> DecodeGreyFrame(const GreyFrame& frame, const Options& options, bool* outOfMemory) {
    std::vector<DecodedText> texts;
    DecodedText t;
    bool noMemory = false;
    std::vector<uint8_t> copy;
    if (options.linear) {
        const DecoderModule* m = GetLinearDecoderModule();
        LinearParams params = MakeLinearParams(options);
        if (Usable(m) && DecodeWith(m, &params, frame, copy, &t, &noMemory)) texts.push_back(t);
    }
    if (options.qr) {
        // The pipeline's block (structured append off) equals the module's
        // default; a fresh block per image keeps no sequence state.
        const DecoderModule* m = GetQrDecoderModule();
        QrParams params = PipelineQrParams();
        if (options.moduleDefaults && Usable(m) && m->getDefaultParams &&
            m->getDefaultParams(&params) != DECODER_OK)
            params = PipelineQrParams();
        if (Usable(m) && DecodeWith(m, &params, frame, copy, &t, &noMemory)) texts.push_back(t);
    }
    if (options.hanxin) {
        const DecoderModule* m = GetHanXinDecoderModule();
        uint32_t block = kHanXinPipelineBlock;
        if (Usable(m) && DecodeWith(m, &block, frame, copy, &t, &noMemory)) texts.push_back(t);
    }
    if (options.datamatrix) {
        // The Data Matrix module reads no parameter block.
        const DecoderModule* m = GetDataMatrixDecoderModule();
        if (Usable(m) && DecodeWith(m, nullptr, frame, copy, &t, &noMemory)) texts.push_back(t);
    }
    if (outOfMemory) *outOfMemory = noMemory;
    return texts;
}

}  // namespace vellum_decode
