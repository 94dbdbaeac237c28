// Default-block entries of the linear module.
#include <cstring>

#include "decoders/linear/linear_decode.h"

namespace vellum::linear {

// Copies the module's default parameter block out to the caller or replaces it, and in both
// directions the caller's block must already carry the magic.
int32_t LinearGetDefaultParams(void* block) {
    if (block == nullptr) return DECODER_NULL_POINTER;
    auto* p = static_cast<LinearParams*>(block);
    if (p->magic != LINEAR_PARAMS_MAGIC) return DECODER_BAD_MAGIC;
    std::memcpy(p, DefaultParamsBlock(), sizeof(LinearParams));
    return DECODER_OK;
}

int32_t LinearSetDefaultParams(void* block) {
    if (block == nullptr) return DECODER_NULL_POINTER;
    const auto* p = static_cast<const LinearParams*>(block);
    if (p->magic != LINEAR_PARAMS_MAGIC) return DECODER_BAD_MAGIC;
    // memmove, because a caller may pass the default block itself.
    std::memmove(DefaultParamsBlock(), p, sizeof(LinearParams));
    return DECODER_OK;
}

}  // namespace vellum::linear
