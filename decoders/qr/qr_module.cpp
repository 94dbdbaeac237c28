// The QR Code module's descriptor and its small entries (name, parameter
// blocks, handles, query). The decode entry lives in qr_driver.cpp.
#include "decoders/framework/module_contract.h"
#include "decoders/qr/qr_driver.h"

#include <cstdlib>
#include <cstring>

namespace {

const char* QrName(int32_t code) { return code == SYMBOLOGY_CODE_QR ? "QR CODE" : nullptr; }

// Declared ahead because the g_qrModule table takes its address, while its body copies out of
// g_qrModule.
int32_t QrGetDefaultParams(void* block);

void* QrCreate(void) {
    auto* h = static_cast<vellum::qr::QrHandle*>(std::calloc(1, sizeof(vellum::qr::QrHandle)));
    if (h == nullptr) return nullptr;
    h->magic = QR_HANDLE_MAGIC;
    return h;
}

int32_t QrDestroy(void* handle) {
    auto* h = static_cast<vellum::qr::QrHandle*>(handle);
    if (h == nullptr || h->magic != QR_HANDLE_MAGIC) return DECODER_BAD_VALUE;
    // Must come before the free, since it works on the handle itself.
    vellum::qr::DropSequence(h);
    h->magic = 0;
    std::free(h);
    return DECODER_OK;
}

// Takes no handle, so the answer rests on the count LastFinderCount reports: 1 from two finders
// up, 0 below that.
int32_t QrQuery(void) { return vellum::qr::LastFinderCount() >= 2 ? 1 : 0; }

QrDecoderModule g_qrModule = {
    {DECODER_MODULE_MAGIC, SYMBOLOGY_TYPE_QR, DECODER_FORMAT_VERSION, DECODER_FORMAT_REVISION,
     SYMBOLOGY_CODE_QR, QrName, QrGetDefaultParams, DecoderEntryNotSupported, QrCreate,
     QrDestroy, nullptr, vellum::qr::QrDecode, DecoderFreeResults, QrQuery},
    {QR_PARAMS_MAGIC, 0, 0, 0, 0, {}},
};

// The caller must set the block's magic beforehand; a mismatch leaves the block untouched. The
// copy replaces the whole block, and its source is the same object DefaultQrParams hands out as
// writable, so changes made through that pointer reach later callers.
int32_t QrGetDefaultParams(void* block) {
    if (block == nullptr) return DECODER_NULL_POINTER;
    auto* p = static_cast<QrParams*>(block);
    if (p->magic != QR_PARAMS_MAGIC) return DECODER_BAD_MAGIC;
    std::memcpy(p, &g_qrModule.defaultParams, sizeof(QrParams));
    return DECODER_OK;
}

}  // namespace

namespace vellum::qr {
QrParams* DefaultQrParams() { return &g_qrModule.defaultParams; }
}  // namespace vellum::qr

extern "C" const DecoderModule* GetQrDecoderModule(void) { return &g_qrModule.base; }
