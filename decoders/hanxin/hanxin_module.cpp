// The Han Xin Code module descriptor and its two decode entries.
#include "decoders/framework/module_contract.h"

#include <cstddef>
#include <new>
#include <vector>

#include "decoders/hanxin/image_decoder.h"
#include "decoders/hanxin/symbol_decoder.h"

namespace {

// Larger images or matrices would overflow the int geometry of the pipeline.
constexpr uint32_t kMaxSide = 1u << 15;

const char* HanXinName(int32_t code) {
    return code == SYMBOLOGY_CODE_HANXIN ? "Chinese Information Code" : nullptr;
}

// Checks the pointers, then the magic, before it relies on the other fields. A failure in these
// first checks leaves *result as it was; after them it is null until a result is made. The
// symbology is written to the matrix only on success.
int32_t HanXinDecodeMatrix(void* /*handle*/, ModuleMatrix* matrix, DecodeResult** result) {
    if (matrix == nullptr || result == nullptr) return DECODER_NULL_POINTER;
    if (matrix->magic != MODULE_MATRIX_MAGIC) return DECODER_BAD_MAGIC;
    if (matrix->format != MODULE_MATRIX_FORMAT_BYTES) return DECODER_BAD_FORMAT;
    if (matrix->width == 0 || matrix->height == 0) return DECODER_BAD_VALUE;
    *result = nullptr;
    // The symbol must be square, with a side from 23, the smallest Han Xin size, to 32768. A null
    // module array counts as a bad value here, while the image entry reports a null pointer.
    if (matrix->modules == nullptr || matrix->width != matrix->height || matrix->width < 23 ||
        matrix->width > kMaxSide)
        return DECODER_BAD_VALUE;
    // Running out of memory becomes a status code, so that this exception does not leave through
    // the module's function table.
    try {
        std::vector<uint8_t> text;
        const int status = hx::DecodeModuleMatrix(matrix->modules, static_cast<int>(matrix->width), text);
        if (status != DECODER_OK) return status;
        const int made = DecoderMakeResult(text.data(), static_cast<int32_t>(text.size()), SYMBOLOGY_CODE_HANXIN, result);
        if (made != DECODER_OK) return made;
        matrix->symbology = SYMBOLOGY_CODE_HANXIN;
        return DECODER_OK;
    } catch (const std::bad_alloc&) {
        return DECODER_NO_MEMORY;
    }
}

int32_t HanXinDecode(void* /*handle*/, void* /*params*/, ImageRecord* image, DecodeResult** result,
                     int32_t* count) {
    if (image == nullptr || result == nullptr) return DECODER_NULL_POINTER;
    if (image->magic != IMAGE_RECORD_MAGIC) return DECODER_BAD_MAGIC;
    if (image->pixelFormat != PIXEL_FORMAT_GREY8) return DECODER_BAD_FORMAT;
    if (image->height == 0 || image->width == 0) return DECODER_BAD_VALUE;
    // A stride below the width, 0 included, is taken as tightly packed rows. The change is made in
    // the caller's record and stays there even when a later check or the decoding fails.
    if (image->stride < image->width) image->stride = image->width;
    *result = nullptr;
    if (image->pixels == nullptr) return DECODER_NULL_POINTER;
    // With each side at most 32768, stride times height is at most 2^30, which still fits a 32-bit
    // int.
    if (image->width > kMaxSide || image->height > kMaxSide || image->stride > kMaxSide) return DECODER_BAD_VALUE;
    try {
        std::vector<uint8_t> text;
        // Binarizes the caller's pixels in place, so a second call on the same record does not see
        // the grey levels again.
        const int status = hx::DecodeImage(image->pixels, static_cast<int>(image->width),
                                           static_cast<int>(image->height), static_cast<int>(image->stride), text);
        if (status != DECODER_OK) return status;
        const int made = DecoderMakeResult(text.data(), static_cast<int32_t>(text.size()), SYMBOLOGY_CODE_HANXIN, result);
        if (made != DECODER_OK) return made;
        image->symbology = SYMBOLOGY_CODE_HANXIN;
        // The count is optional and is written only on success; after a failure the caller must go
        // by the status.
        if (count != nullptr) *count = 1;
        return DECODER_OK;
    } catch (const std::bad_alloc&) {
        return DECODER_NO_MEMORY;
    }
}

// The initializers are matched to the fields by position, so their order must follow
// DecoderModule.
const DecoderModule kHanXinModule = {
    DECODER_MODULE_MAGIC,   SYMBOLOGY_TYPE_HANXIN,   DECODER_FORMAT_VERSION,
    DECODER_FORMAT_REVISION, SYMBOLOGY_CODE_HANXIN,  HanXinName,
    DecoderEntryNotSupported, DecoderEntryNotSupported, DecoderConstantCreate,
    DecoderConstantDestroy, HanXinDecodeMatrix,      HanXinDecode,
    DecoderFreeResults,     nullptr,
};

}  // namespace

extern "C" const DecoderModule* GetHanXinDecoderModule(void) { return &kHanXinModule; }
