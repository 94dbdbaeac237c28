// Sixteen samples a vector: the least and the greatest of a vector's bytes.
#ifndef VELLUM_LINEAR_BYTE_LANES_H
#define VELLUM_LINEAR_BYTE_LANES_H

#if defined(__SSE2__)
#include <emmintrin.h>

#include <stdint.h>

namespace vellum::linear {

// The least byte of lo and the greatest of hi, by halving both vectors.
inline void FoldMinMax(__m128i lo, __m128i hi, uint8_t* least, uint8_t* greatest) {
    lo = _mm_min_epu8(lo, _mm_srli_si128(lo, 8));
    hi = _mm_max_epu8(hi, _mm_srli_si128(hi, 8));
    lo = _mm_min_epu8(lo, _mm_srli_si128(lo, 4));
    hi = _mm_max_epu8(hi, _mm_srli_si128(hi, 4));
    lo = _mm_min_epu8(lo, _mm_srli_si128(lo, 2));
    hi = _mm_max_epu8(hi, _mm_srli_si128(hi, 2));
    lo = _mm_min_epu8(lo, _mm_srli_si128(lo, 1));
    hi = _mm_max_epu8(hi, _mm_srli_si128(hi, 1));
    *least = static_cast<uint8_t>(_mm_cvtsi128_si32(lo));
    *greatest = static_cast<uint8_t>(_mm_cvtsi128_si32(hi));
}

}  // namespace vellum::linear

#endif
#endif
