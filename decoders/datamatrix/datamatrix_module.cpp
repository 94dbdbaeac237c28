// The Data Matrix (ECC 200) module descriptor and its two decode entries.
#include "decoders/framework/module_contract.h"

#include <cstddef>
#include <new>
#include <vector>

#include "decoders/datamatrix/image_decoder.h"
#include "decoders/datamatrix/matrix_decoder.h"

namespace {

// Larger images or matrices would overflow the int geometry of the pipeline.
constexpr uint32_t kMaxSide = 1u << 15;

// A null return is how a caller learns that the code is not this module's.
const char* DataMatrixName(int32_t code) { return code == SYMBOLOGY_CODE_DATAMATRIX ? "DATA MATRIX" : nullptr; }

// Shared last step of both decode entries: the text goes to the framework's result record, then
// the append details follow. The gs1, eci and readerProgramming flags are not passed on as fields.
int MakeResult(const dm::DecodedData& data, DecodeResult** result) {
    const int made = DecoderMakeResult(data.text.data(), static_cast<int32_t>(data.text.size()),
                                       SYMBOLOGY_CODE_DATAMATRIX, result);
    // The reserved words are written through *result, so a failed creation has to leave first.
    if (made != DECODER_OK) return made;
    // A part of a structured-append sequence says so in the reserved words:
    // [0] = 1, [1] its 1-based position, [2] the symbol count, [3] the file id.
    if (data.structuredAppend) {
        (*result)->reserved[0] = 1;
        (*result)->reserved[1] = static_cast<uint32_t>(data.appendIndex);
        (*result)->reserved[2] = static_cast<uint32_t>(data.appendTotal);
        (*result)->reserved[3] = static_cast<uint32_t>(data.appendFileId);
    }
    return DECODER_OK;
}

// On success the symbology is stamped on the input matrix as well; on failure that field keeps its
// old value. The handle is ignored.
int32_t DataMatrixDecodeMatrix(void* /*handle*/, ModuleMatrix* matrix, DecodeResult** result) {
    if (matrix == nullptr || result == nullptr) return DECODER_NULL_POINTER;
    // The magic is tested before any other field is trusted, and *result is cleared only once
    // magic and format pass, so these early returns leave the caller's pointer as it was.
    if (matrix->magic != MODULE_MATRIX_MAGIC) return DECODER_BAD_MAGIC;
    if (matrix->format != MODULE_MATRIX_FORMAT_BYTES) return DECODER_BAD_FORMAT;
    *result = nullptr;
    // Bounding the sides first makes the casts to int below lossless. A side of exactly 32768
    // still passes, and 32768 x 32768 = 2^30 modules fits in an int.
    if (matrix->width == 0 || matrix->height == 0 || matrix->width > kMaxSide || matrix->height > kMaxSide)
        return DECODER_BAD_VALUE;
    if (matrix->modules == nullptr) return DECODER_NULL_POINTER;
    // Running out of memory while decoding becomes a status code here, so that std::bad_alloc does
    // not leave through the module's function table.
    try {
        dm::DecodedData data;
        const int status = dm::DecodeAnyOrientation(matrix->modules, static_cast<int>(matrix->width),
                                                    static_cast<int>(matrix->height), data);
        // Status -5 alone is reported as a bad value; any other non-zero status becomes "not
        // found".
        if (status == -5) return DECODER_BAD_VALUE;
        if (status != 0) return DECODER_NOT_FOUND;
        const int made = MakeResult(data, result);
        if (made != DECODER_OK) return made;
        matrix->symbology = SYMBOLOGY_CODE_DATAMATRIX;
        return DECODER_OK;
    } catch (const std::bad_alloc&) {
        return DECODER_NO_MEMORY;
    }
}

// Unlike the matrix entry, this one folds every non-zero decoder status into "not found". *count
// is written only on success, so a caller must go by the return code and not by the count.
int32_t DataMatrixDecode(void* /*handle*/, void* /*params*/, ImageRecord* image, DecodeResult** result,
                         int32_t* count) {
    if (image == nullptr || result == nullptr) return DECODER_NULL_POINTER;
    if (image->magic != IMAGE_RECORD_MAGIC) return DECODER_BAD_MAGIC;
    if (image->pixelFormat != PIXEL_FORMAT_GREY8) return DECODER_BAD_FORMAT;
    if (image->height == 0 || image->width == 0) return DECODER_BAD_VALUE;
    // A stride below the width, 0 included, is taken to mean tightly packed rows. The correction
    // is written into the caller's record and stays there after the call, even when decoding
    // fails.
    if (image->stride < image->width) image->stride = image->width;
    *result = nullptr;
    if (image->pixels == nullptr) return DECODER_NULL_POINTER;
    // The stride is bounded too, since it is cast to int and may be far larger than the width.
    if (image->width > kMaxSide || image->height > kMaxSide || image->stride > kMaxSide) return DECODER_BAD_VALUE;
    try {
        dm::DecodedData data;
        const int status = dm::DecodeImage(image->pixels, static_cast<int>(image->width),
                                           static_cast<int>(image->height), static_cast<int>(image->stride), data);
        if (status != 0) return DECODER_NOT_FOUND;
        const int made = MakeResult(data, result);
        if (made != DECODER_OK) return made;
        image->symbology = SYMBOLOGY_CODE_DATAMATRIX;
        // At most one symbol is reported per image; callers that don't need the count may pass
        // null.
        if (count != nullptr) *count = 1;
        return DECODER_OK;
    } catch (const std::bad_alloc&) {
        return DECODER_NO_MEMORY;
    }
}

// The initialisers are positional and must keep the order of DecoderModule's fields. Both decode
// entries ignore their handle, so decoding relies on no state from the create entry.
const DecoderModule kDataMatrixModule = {
    DECODER_MODULE_MAGIC,     SYMBOLOGY_TYPE_DATAMATRIX, DECODER_FORMAT_VERSION,
    DECODER_FORMAT_REVISION,  SYMBOLOGY_CODE_DATAMATRIX, DataMatrixName,
    DecoderEntryNotSupported, DecoderEntryNotSupported,  DecoderConstantCreate,
    DecoderConstantDestroy,   DataMatrixDecodeMatrix,    DataMatrixDecode,
    DecoderFreeResults,       nullptr,
};

}  // namespace

// The descriptor has static storage: the pointer stays valid for the life of the program and is
// not to be freed.
extern "C" const DecoderModule* GetDataMatrixDecoderModule(void) { return &kDataMatrixModule; }
