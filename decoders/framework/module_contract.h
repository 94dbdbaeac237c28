/* The decoder module contract: the records and entry points through which a
 * caller drives every decoder module. Everything here has C linkage so that a
 * module can be called across a library boundary. */
#ifndef VELLUM_MODULE_CONTRACT_H
#define VELLUM_MODULE_CONTRACT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Magic words: the first word of every record. */
#define DECODER_MODULE_MAGIC 0x0aaccaefu
#define IMAGE_RECORD_MAGIC 0xeeedffbeu
#define MODULE_MATRIX_MAGIC 0x2b128288u
#define DECODE_RESULT_MAGIC 0x3616aa3cu
#define QR_PARAMS_MAGIC 0xa5d11c68u
#define LINEAR_PARAMS_MAGIC 0x91009227u
#define QR_HANDLE_MAGIC 0xbc0a2431u

/* Descriptor identification words. */
#define DECODER_FORMAT_VERSION 2u
#define DECODER_FORMAT_REVISION 2u
#define SYMBOLOGY_TYPE_HANXIN 1u
#define SYMBOLOGY_TYPE_LINEAR 2u
#define SYMBOLOGY_TYPE_QR 4u
#define SYMBOLOGY_TYPE_DATAMATRIX 0x100u
#define SYMBOLOGY_CODE_LINEAR 16
#define SYMBOLOGY_CODE_DATAMATRIX 33
#define SYMBOLOGY_CODE_QR 34
#define SYMBOLOGY_CODE_HANXIN 37

#define PIXEL_FORMAT_GREY8 2u
#define MODULE_MATRIX_FORMAT_BYTES 2u
#define DECODE_RESULT_VERSION 1

/* Status codes. */
#define DECODER_OK 0
#define DECODER_SA_STORED 100
#define DECODER_SA_MISMATCH 102
#define DECODER_SA_IN_PROGRESS 103
#define DECODER_SA_DUPLICATE 105
#define DECODER_NOT_SUPPORTED (-1)
#define DECODER_NOT_FOUND (-2)
#define DECODER_NULL_POINTER (-3)
#define DECODER_NO_MEMORY (-4)
#define DECODER_BAD_VALUE (-5)
#define DECODER_BAD_MAGIC (-6)
#define DECODER_BAD_FORMAT (-8)

/* Image record: the input of decode. Caller-owned. */
typedef struct ImageRecord {
    uint32_t magic;       /* IMAGE_RECORD_MAGIC */
    uint32_t pixelFormat; /* PIXEL_FORMAT_GREY8 */
    int32_t symbology;    /* out: code of the decoded symbology; callers set 0 */
    uint32_t width;
    uint32_t stride;      /* in/out: raised to width when smaller */
    uint32_t height;
    uint8_t* pixels;      /* row-major; decode may rewrite it (binarization) */
} ImageRecord;

/* Module matrix record: the input of decodeMatrix. Caller-owned. */
typedef struct ModuleMatrix {
    uint32_t magic;   /* MODULE_MATRIX_MAGIC */
    uint32_t format;  /* MODULE_MATRIX_FORMAT_BYTES */
    int32_t symbology; /* out */
    uint32_t width;   /* modules */
    uint32_t height;  /* modules */
    uint8_t* modules; /* width x height bytes, 1 = dark, 0 = light */
} ModuleMatrix;

/* Decode result record: allocated by a module, released by its freeResults. */
typedef struct DecodeResult {
    uint32_t magic;   /* DECODE_RESULT_MAGIC */
    int32_t version;  /* DECODE_RESULT_VERSION */
    uint8_t* text;    /* owned, followed by one zero byte */
    int32_t length;   /* bytes of text, the zero byte not counted */
    void* extra;      /* owned; always null in this system */
    int32_t symbology;
    uint32_t reserved[8];
} DecodeResult;

/* QR parameter block: 21 words. */
typedef struct QrParams {
    uint32_t magic; /* QR_PARAMS_MAGIC */
    uint32_t structuredAppend;
    uint32_t restart;
    uint32_t expectedParts;
    uint32_t lastIndex;
    uint32_t received[16];
} QrParams;

/* Linear parameter block: 14 words. */
typedef struct LinearParams {
    uint32_t magic; /* LINEAR_PARAMS_MAGIC */
    uint32_t enableCode128;
    uint32_t enableCode39;
    uint32_t enableCode93;
    uint32_t reserved;
    uint32_t enableEan13;
    uint32_t enableEan8;
    uint32_t enableUpcA;
    uint32_t enableUpcE;
    uint32_t enableInterleaved2of5;
    uint32_t enableCodabar;
    uint32_t code39CheckDigit;
    uint32_t code39FullAscii;
    uint32_t interleaved2of5CheckDigit;
} LinearParams;

typedef const char* (*DecoderNameFn)(int32_t code);
typedef int32_t (*DecoderParamsFn)(void* block);
typedef void* (*DecoderCreateFn)(void);
typedef int32_t (*DecoderDestroyFn)(void* handle);
typedef int32_t (*DecoderDecodeMatrixFn)(void* handle, ModuleMatrix* matrix, DecodeResult** result);
/* The linear module takes no count; it ignores the trailing argument. */
typedef int32_t (*DecoderDecodeFn)(void* handle, void* params, ImageRecord* image,
                                   DecodeResult** result, int32_t* count);
typedef int32_t (*DecoderFreeResultsFn)(DecodeResult* records, int32_t count);
typedef int32_t (*DecoderQueryFn)(void);

/* Decoder module descriptor. Each module embeds it at the start of its own
 * static descriptor, followed by its default parameter block (if it has one). */
typedef struct DecoderModule {
    uint32_t magic; /* DECODER_MODULE_MAGIC */
    uint32_t symbologyType;
    uint32_t formatVersion;
    uint32_t formatRevision;
    int32_t symbologyCode;
    DecoderNameFn name;
    DecoderParamsFn getDefaultParams;
    DecoderParamsFn setDefaultParams; /* the block is only read */
    DecoderCreateFn create;
    DecoderDestroyFn destroy;
    DecoderDecodeMatrixFn decodeMatrix; /* null where the module has none */
    DecoderDecodeFn decode;
    DecoderFreeResultsFn freeResults;
    DecoderQueryFn query; /* null where the module has none */
} DecoderModule;

/* Descriptors followed by their default parameter blocks. */
typedef struct QrDecoderModule {
    DecoderModule base;
    QrParams defaultParams;
} QrDecoderModule;

typedef struct LinearDecoderModule {
    DecoderModule base;
    LinearParams defaultParams;
} LinearDecoderModule;

/* Shared entries. */
int32_t DecoderEntryNotSupported(void* block);         /* -1 */
void* DecoderConstantCreate(void);                      /* handle 1 */
int32_t DecoderConstantDestroy(void* handle);           /* 0 */
int32_t DecoderFreeResults(DecodeResult* records, int32_t count);

/* Allocates one result record holding a copy of length bytes (plus a zero
 * byte). Returns DECODER_OK or DECODER_NO_MEMORY (then *out is null). */
int32_t DecoderMakeResult(const uint8_t* bytes, int32_t length, int32_t symbology,
                          DecodeResult** out);

/* Module accessors. */
const DecoderModule* GetQrDecoderModule(void);
const DecoderModule* GetHanXinDecoderModule(void);
const DecoderModule* GetLinearDecoderModule(void);
const DecoderModule* GetDataMatrixDecoderModule(void);

#ifdef __cplusplus
}
#endif

#endif
