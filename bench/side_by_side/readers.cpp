/*
 * Runs one grey frame through either the project's own decoder modules or ZXing-cpp and reports
 * both as a ReadOutcome, so the results can be compared. ReadOurs picks modules and parameters by
 * format and hands each to DecodeWith, which does the whole create, decode, free and destroy cycle
 * on a fresh pixel copy. ReadTheirs makes a single ReadBarcode call on the frame's own pixels. The
 * caller's scratch buffer is the only storage carried from call to call.
 */
#include "bench/side_by_side/readers.h"

// Has to come before the ZXing header: with it Result::text() gives a std::string, which
// ReadTheirs assigns to the outcome.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include <cstring>

#include "decoders/framework/module_contract.h"
#include "device/pipeline_params.h"

namespace sbs {

namespace {

constexpr uint32_t kHanXinBlock = 0x31c5c447u;

// One create / decode / free / destroy cycle, as the frame pipeline does it.
bool DecodeWith(const DecoderModule* m, void* params, const Frame& frame,
                std::vector<uint8_t>* scratch, ReadOutcome* out) {
    if (!m || m->magic != DECODER_MODULE_MAGIC || !m->create || !m->decode) return false;
    // assign restores the pixels for each module and reuses the buffer's capacity once it has
    // grown to the frame size.
    scratch->assign(frame.pixels.begin(), frame.pixels.end());
    ImageRecord image{};
    image.magic = IMAGE_RECORD_MAGIC;
    image.pixelFormat = PIXEL_FORMAT_GREY8;
    image.width = static_cast<uint32_t>(frame.width);
    image.stride = static_cast<uint32_t>(frame.width);
    image.height = static_cast<uint32_t>(frame.height);
    image.pixels = scratch->data();
    void* handle = m->create();
    if (!handle) return false;
    DecodeResult* result = nullptr;
    int32_t count = 0;
    out->status = m->decode(handle, params, &image, &result, &count);
    bool found = false;
    // The text is copied out before freeResults gets the result; a length of 0 still counts as a
    // read, with an empty text.
    if (out->status >= 0 && result && result->text && result->length >= 0) {
        out->text.assign(reinterpret_cast<const char*>(result->text), static_cast<size_t>(result->length));
        found = true;
    }
    if (result) m->freeResults(result, 1);
    m->destroy(handle);
    return found;
}

}  // namespace

ReadOutcome ReadOurs(const Frame& frame, Formats formats, std::vector<uint8_t>* scratch) {
    ReadOutcome out;
    if (formats == Formats::kLinear) {
        LinearParams linear = PipelineLinearParams();
        out.found = DecodeWith(GetLinearDecoderModule(), &linear, frame, scratch, &out);
        return out;
    }
    if (formats == Formats::kHanXin) {
        uint32_t block = kHanXinBlock;
        out.found = DecodeWith(GetHanXinDecoderModule(), &block, frame, scratch, &out);
        return out;
    }
    if (formats == Formats::kAll) {
        LinearParams linear = PipelineLinearParams();
        if (DecodeWith(GetLinearDecoderModule(), &linear, frame, scratch, &out)) {
            out.found = true;
            return out;
        }
    }
    QrParams qr = PipelineQrParams();
    if (DecodeWith(GetQrDecoderModule(), &qr, frame, scratch, &out)) {
        out.found = true;
        return out;
    }
    if (formats == Formats::kAll) {
        uint32_t block = kHanXinBlock;
        if (DecodeWith(GetHanXinDecoderModule(), &block, frame, scratch, &out)) {
            out.found = true;
            return out;
        }
    }
    // Nothing was read: status is from the last module that reached decode, since each attempt
    // overwrites it.
    return out;
}

ReadOutcome ReadTheirs(const Frame& frame, Formats formats) {
    ZXing::DecodeHints hints;
    hints.setFormats(formats == Formats::kQr ? ZXing::BarcodeFormat::QRCode : ZXing::BarcodeFormat::Any);
    hints.setTryRotate(false);
    hints.setTryDownscale(false);
    const ZXing::ImageView view(frame.pixels.data(), frame.width, frame.height, ZXing::ImageFormat::Lum);
    const ZXing::Result r = ZXing::ReadBarcode(view, hints);
    ReadOutcome out;
    if (r.isValid()) {
        out.found = true;
        out.text = r.text();
        for (const auto& p : r.position()) {
            out.corners.push_back(p.x);
            out.corners.push_back(p.y);
        }
    }
    return out;
}

}  // namespace sbs
