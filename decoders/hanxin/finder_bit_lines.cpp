#include "decoders/hanxin/finder_bit_lines.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace hx {

namespace {

// One round of the transposition: in every pair of j-row bands, the upper
// j bits of the first band's words trade places with the lower j bits of
// the second's.
template <int J>
void SwapBlocks(uint64_t a[64], uint64_t m) {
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

// a[i] bit j and a[j] bit i trade places: six rounds of swapping the
// off-diagonal halves of ever smaller blocks.
void Transpose64(uint64_t a[64]) {
    SwapBlocks<32>(a, 0x00000000FFFFFFFFull);
    SwapBlocks<16>(a, 0x0000FFFF0000FFFFull);
    SwapBlocks<8>(a, 0x00FF00FF00FF00FFull);
    SwapBlocks<4>(a, 0x0F0F0F0F0F0F0F0Full);
    SwapBlocks<2>(a, 0x3333333333333333ull);
    SwapBlocks<1>(a, 0x5555555555555555ull);
}

}  // namespace

void BitLines::Resize(int count, int length) {
    count_ = count;
    length_ = length;
    words_ = (length + 64) / 64;
    bits_.assign(static_cast<size_t>(count) * static_cast<size_t>(words_), 0);
}

void BitLines::PackRows(const uint8_t* source, int width, int height, int stride) {
    Resize(height, width);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = source + static_cast<size_t>(y) * static_cast<size_t>(stride);
        uint64_t* out = bits_.data() + static_cast<size_t>(y) * static_cast<size_t>(words_);
        int x = 0;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        for (; x + 64 <= width; x += 64) {
            uint64_t dark = 0;
            for (int k = 0; k < 4; ++k) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x + 16 * k));
                const uint32_t m = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)));
                dark |= static_cast<uint64_t>(m) << (16 * k);
            }
            out[x >> 6] = dark;
        }
#endif
        for (; x < width; ++x)
            if (row[x] == 0) out[x >> 6] |= uint64_t{1} << (x & 63);
    }
}

void BitLines::TransposeOf(const BitLines& rows) {
    Resize(rows.length_, rows.count_);
    const int rowBlocks = (rows.count_ + 63) / 64, colBlocks = (rows.length_ + 63) / 64;
    uint64_t a[64];
    for (int by = 0; by < rowBlocks; ++by) {
        for (int bx = 0; bx < colBlocks; ++bx) {
            uint64_t any = 0;
            for (int i = 0; i < 64; ++i) {
                const int y = by * 64 + i;
                a[i] = y < rows.count_ ? rows.line(y)[bx] : 0;
                any |= a[i];
            }
            if (any == 0) continue;  // all light: the bits are clear already
            Transpose64(a);
            const int xEnd = std::min(64, count_ - bx * 64);
            for (int j = 0; j < xEnd; ++j)
                bits_[static_cast<size_t>(bx * 64 + j) * static_cast<size_t>(words_) + static_cast<size_t>(by)] = a[j];
        }
    }
}

}  // namespace hx
