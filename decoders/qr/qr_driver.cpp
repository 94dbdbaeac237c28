#include "decoders/qr/qr_driver.h"

#include <cstdlib>

namespace vellum::qr {

namespace {
int32_t g_lastFinderCount = 0;
}

int32_t LastFinderCount() { return g_lastFinderCount; }

void DropSequence(QrHandle* h) {
    h->sequenceActive = 0;
    h->expectedParts = 0;
    h->parity = 0;
    for (int i = 0; i < kMaxParts; ++i) {
        h->received[i] = 0;
        h->partLength[i] = 0;
        std::free(h->partText[i]);
        h->partText[i] = nullptr;
    }
}

int32_t QrDecode(void* handle, void* params, ImageRecord* image, DecodeResult** result,
                 int32_t* count) {
    (void)count;
    auto* h = static_cast<QrHandle*>(handle);
    if (h == nullptr) return DECODER_NULL_POINTER;
    if (h->magic != QR_HANDLE_MAGIC) return DECODER_BAD_MAGIC;
    auto* p = static_cast<QrParams*>(params);
    if (p == nullptr) p = DefaultQrParams();
    else if (p->magic != QR_PARAMS_MAGIC) return DECODER_BAD_MAGIC;
    if (image == nullptr || result == nullptr) return DECODER_NULL_POINTER;
    if (image->magic != IMAGE_RECORD_MAGIC) return DECODER_BAD_MAGIC;
    if (image->pixelFormat != PIXEL_FORMAT_GREY8) return DECODER_BAD_FORMAT;
    if (image->height == 0 || image->width == 0) return DECODER_BAD_VALUE;
    if (image->stride < image->width) image->stride = image->width;
    if (p->structuredAppend == 0 || p->restart != 0) DropSequence(h);
    *result = nullptr;
    g_lastFinderCount = 0;
    return DECODER_NOT_FOUND;
}

}  // namespace vellum::qr
