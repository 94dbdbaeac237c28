// The linear decoder module: its descriptor, the default parameter block and
// the entries that are not the decode driver itself.
#include "decoders/framework/module_contract.h"
#include "decoders/linear/linear_decode.h"

namespace {

const char* LinearName(int32_t code) { return vellum::linear::SymbologyName(code); }

// The default parameter block lives inside the descriptor, so the descriptor
// itself is writable; only setDefaultParams changes it.
LinearDecoderModule g_linearModule = {
    {
        DECODER_MODULE_MAGIC,
        SYMBOLOGY_TYPE_LINEAR,
        DECODER_FORMAT_VERSION,
        DECODER_FORMAT_REVISION,
        SYMBOLOGY_CODE_LINEAR,
        &LinearName,
        &vellum::linear::LinearGetDefaultParams,
        &vellum::linear::LinearSetDefaultParams,
        &DecoderConstantCreate,
        &DecoderConstantDestroy,
        nullptr,
        &vellum::linear::LinearDecode,
        &DecoderFreeResults,
        nullptr,
    },
    {
        LINEAR_PARAMS_MAGIC,
        1,  // enableCode128
        1,  // enableCode39
        1,  // enableCode93
        1,  // reserved
        1,  // enableEan13
        1,  // enableEan8
        1,  // enableUpcA
        1,  // enableUpcE
        1,  // enableInterleaved2of5
        0,  // enableCodabar
        0,  // code39CheckDigit
        0,  // code39FullAscii
        0,  // interleaved2of5CheckDigit
    },
};

}  // namespace

namespace vellum::linear {

LinearParams* DefaultParamsBlock() { return &g_linearModule.defaultParams; }

}  // namespace vellum::linear

extern "C" const DecoderModule* GetLinearDecoderModule(void) { return &g_linearModule.base; }
