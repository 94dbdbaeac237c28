// Entries of the linear module behind its descriptor.
#ifndef VELLUM_LINEAR_DECODE_H
#define VELLUM_LINEAR_DECODE_H

#include "decoders/framework/module_contract.h"

namespace vellum::linear {

// Status codes of the linear decode entry beyond the shared ones.
inline constexpr int32_t kStatusStopOnly = -513;       // stop patterns but no start pattern
inline constexpr int32_t kStatusStartOnly = -514;      // start patterns but no stop pattern
inline constexpr int32_t kStatusNoGuards = -515;       // neither start nor stop pattern
inline constexpr int32_t kStatusFewGuardLines = -546;  // fewer than two guard lines
inline constexpr int32_t kStatusNoPairs = -561;        // no start line paired with a stop line
inline constexpr int32_t kStatusUnreadable = -562;     // candidates found, none read
inline constexpr int32_t kStatusUpcRejected = -577;    // EAN-13 not starting with 0 while only UPC-A is on
inline constexpr int32_t kStatusNoEdges = -578;        // no straight bar edges
inline constexpr int32_t kStatusNoCommonLine = -579;   // no two bar edges on a common line

// The module's default parameter block (inside its descriptor).
LinearParams* DefaultParamsBlock();

const char* SymbologyName(int32_t code);
int32_t LinearGetDefaultParams(void* block);
int32_t LinearSetDefaultParams(void* block);
int32_t LinearDecode(void* handle, void* params, ImageRecord* image, DecodeResult** result,
                     int32_t* count);

}  // namespace vellum::linear

#endif
