/*
 * Fixes the binary layout of the shared records at compile time and supplies entry points that
 * decoder modules can put in their descriptors. DecoderMakeResult builds a single result from C
 * heap blocks, and DecoderFreeResults takes such records apart again, so the two must keep using
 * the same allocator. The constant handle carries no state, which is why destroying it releases
 * nothing.
 */
#include "decoders/framework/module_contract.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

// Records cross module boundaries: pin their layout on this ABI.
static_assert(sizeof(void*) == 8, "layout pinned for 64-bit targets");
static_assert(offsetof(ImageRecord, pixels) == 24 && sizeof(ImageRecord) == 32);
static_assert(offsetof(ModuleMatrix, modules) == 24 && sizeof(ModuleMatrix) == 32);
// The 4-byte length is followed by 4 bytes of padding, which puts extra at 24. The reserved words
// end at 68, and pointer alignment rounds the size up to 72.
static_assert(offsetof(DecodeResult, text) == 8 && offsetof(DecodeResult, length) == 16 &&
              offsetof(DecodeResult, extra) == 24 && offsetof(DecodeResult, symbology) == 32 &&
              offsetof(DecodeResult, reserved) == 36 && sizeof(DecodeResult) == 72);
static_assert(sizeof(QrParams) == 84);
static_assert(sizeof(LinearParams) == 56);
// Five 4-byte words take 20 bytes, padded to 24; nine pointers then end at 96.
static_assert(offsetof(DecoderModule, name) == 24 && offsetof(DecoderModule, query) == 88 &&
              sizeof(DecoderModule) == 96);
// With no gap after the base, the parameter block starts exactly sizeof(DecoderModule) bytes into
// the descriptor.
static_assert(offsetof(QrDecoderModule, defaultParams) == sizeof(DecoderModule));
static_assert(offsetof(LinearDecoderModule, defaultParams) == sizeof(DecoderModule));

extern "C" {

int32_t DecoderEntryNotSupported(void*) { return DECODER_NOT_SUPPORTED; }

// Non-null, so it can be told from a failed creation, but it points at no object and must not be
// dereferenced.
void* DecoderConstantCreate(void) { return reinterpret_cast<void*>(static_cast<uintptr_t>(1)); }

int32_t DecoderConstantDestroy(void*) { return DECODER_OK; }

// records must be one heap block. A record that fails a check ends the call with that block still
// allocated; the pointers nulled so far keep a repeated call from freeing the same text twice.
int32_t DecoderFreeResults(DecodeResult* records, int32_t count) {
    if (records == nullptr) return DECODER_OK;
    for (int32_t i = 0; i < count; ++i) {
        DecodeResult& r = records[i];
        if (r.magic != DECODE_RESULT_MAGIC) return DECODER_BAD_MAGIC;
        if (r.version != DECODE_RESULT_VERSION) return DECODER_BAD_VALUE;
        std::free(r.text);
        r.text = nullptr;
        std::free(r.extra);
        r.extra = nullptr;
    }
    std::free(records);
    return DECODER_OK;
}

int32_t DecoderMakeResult(const uint8_t* bytes, int32_t length, int32_t symbology,
                          DecodeResult** out) {
    if (out == nullptr) return DECODER_NULL_POINTER;
    *out = nullptr;
    // Null bytes are accepted for an empty text.
    if (length < 0 || (length > 0 && bytes == nullptr)) return DECODER_BAD_VALUE;
    auto* r = static_cast<DecodeResult*>(std::calloc(1, sizeof(DecodeResult)));
    if (r == nullptr) return DECODER_NO_MEMORY;
    // The extra byte holds the terminator and also keeps the request above zero, since malloc(0)
    // may return null and would look like lack of memory.
    r->text = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(length) + 1));
    if (r->text == nullptr) {
        std::free(r);
        return DECODER_NO_MEMORY;
    }
    if (length > 0) std::memcpy(r->text, bytes, static_cast<size_t>(length));
    r->text[length] = 0;
    r->magic = DECODE_RESULT_MAGIC;
    r->version = DECODE_RESULT_VERSION;
    r->length = length;
    r->extra = nullptr;
    r->symbology = symbology;
    *out = r;
    return DECODER_OK;
}

}  // extern "C"
