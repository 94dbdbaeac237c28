// Bit planes a word at a time: a row of bytes as bits, and the 64 x 64
// transposition of a block of bit rows.
#ifndef VELLUM_BIT_WORDS_H
#define VELLUM_BIT_WORDS_H

#include <stdint.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Bit i set where row[i] is non-zero, for the n <= 64 bytes from row.
inline uint64_t NonZeroBits(const uint8_t* row, int32_t n) {
    uint64_t bits = 0;
    int32_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    if (n == 64) {
        // A whole word: four compares, one clear mask.
        uint64_t clear = 0;
        for (int k = 0; k < 4; ++k) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 16 * k));
            clear |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero))))
                     << (16 * k);
        }
        return ~clear;
    }
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        const auto clear = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)));
        bits |= static_cast<uint64_t>(~clear & 0xffffu) << i;
    }
#endif
    for (; i < n; ++i) bits |= static_cast<uint64_t>(row[i] != 0) << i;
    return bits;
}

namespace vellum_bits_detail {

// One round of the transposition: in every pair of j-row bands, the upper
// j bits of the first band's words trade places with the lower j bits of
// the second's.
template <int J>
inline void SwapBlocks(uint64_t a[64], uint64_t m) {
#if defined(__SSE2__)
    if constexpr (J >= 2) {
        // Two rows at a time.
        const __m128i mask = _mm_set1_epi64x(static_cast<long long>(m));
        for (int k = 0; k < 64; k += 2 * J) {
            for (int i = k; i < k + J; i += 2) {
                __m128i* const lo = reinterpret_cast<__m128i*>(a + i);
                __m128i* const hi = reinterpret_cast<__m128i*>(a + i + J);
                const __m128i x = _mm_loadu_si128(lo), y = _mm_loadu_si128(hi);
                const __m128i t = _mm_and_si128(_mm_xor_si128(_mm_srli_epi64(x, J), y), mask);
                _mm_storeu_si128(lo, _mm_xor_si128(x, _mm_slli_epi64(t, J)));
                _mm_storeu_si128(hi, _mm_xor_si128(y, t));
            }
        }
        return;
    }
#endif
    for (int k = 0; k < 64; k += 2 * J) {
        for (int i = k; i < k + J; ++i) {
            const uint64_t t = ((a[i] >> J) ^ a[i + J]) & m;
            a[i] ^= t << J;
            a[i + J] ^= t;
        }
    }
}

}  // namespace vellum_bits_detail

// a[i] bit j and a[j] bit i trade places: six rounds of swapping the
// off-diagonal halves of ever smaller blocks.
inline void Transpose64(uint64_t a[64]) {
    using vellum_bits_detail::SwapBlocks;
    SwapBlocks<32>(a, 0x00000000FFFFFFFFull);
    SwapBlocks<16>(a, 0x0000FFFF0000FFFFull);
    SwapBlocks<8>(a, 0x00FF00FF00FF00FFull);
    SwapBlocks<4>(a, 0x0F0F0F0F0F0F0F0Full);
    SwapBlocks<2>(a, 0x3333333333333333ull);
    SwapBlocks<1>(a, 0x5555555555555555ull);
}

#endif
