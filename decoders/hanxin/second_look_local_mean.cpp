// The second look's local-mean binarization: block sums of 4 x 4 pixels, the
// sum of the blocks within the radius kept as running sums (a column sum
// per block column over the block rows within the radius, then a prefix sum
// along the block row), one threshold per block, one comparison per pixel.
// The sums are the summed-area table's, to the bit (the same uint32
// arithmetic, which wraps alike), and the threshold is the same double
// quotient, so every pixel comes out as BinarizeLocalMeanPlain makes it.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "decoders/hanxin/second_look.h"

namespace hx {

namespace {

constexpr int kBlock = 4;

// Sums of the 4 x 4 blocks of the block row starting at pixel row y0 (rows
// y0..y1 - 1, fewer at the bottom edge; the last block column may be
// narrower).
void BlockRowSums(const GreyView& grey, int y0, int y1, uint32_t* sums) {
    const int w = grey.width, bw = (w + kBlock - 1) / kBlock;
    int bx = 0;
#if defined(__SSE2__)
    // Sixteen pixels (four blocks) at a time: the sums of absolute
    // differences against zero add up bytes 0-3 and 8-11 (blocks 0 and 2)
    // of the one mask, bytes 4-7 and 12-15 (blocks 1 and 3) of the other.
    const __m128i zero = _mm_setzero_si128();
    const __m128i even = _mm_set_epi32(0, -1, 0, -1), odd = _mm_set_epi32(-1, 0, -1, 0);
    for (; kBlock * bx + 16 <= w; bx += 4) {
        __m128i s0 = zero, s1 = zero;
        for (int y = y0; y < y1; ++y) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(
                grey.pixels + static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(kBlock * bx)));
            s0 = _mm_add_epi32(s0, _mm_sad_epu8(_mm_and_si128(v, even), zero));
            s1 = _mm_add_epi32(s1, _mm_sad_epu8(_mm_and_si128(v, odd), zero));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + bx), _mm_or_si128(s0, _mm_slli_epi64(s1, 32)));
    }
#endif
    for (; bx < bw; ++bx) {
        uint32_t s = 0;
        const int x0 = kBlock * bx, x1 = std::min(w, x0 + kBlock);
        for (int y = y0; y < y1; ++y) {
            const uint8_t* row = grey.pixels + static_cast<size_t>(y) * static_cast<size_t>(w);
            for (int x = x0; x < x1; ++x) s += row[x];
        }
        sums[bx] = s;
    }
}

// The thresholds of one block row into t: ceil(15 sum / 16 n) as the plain form's
// double quotient, truncated, where sum adds the window's blocks (from the
// prefix sums of the block row's column sums) and n counts its pixels
// (spanX pixel columns times rows).
void Thresholds(const uint32_t* prefix, const uint32_t* spanX, uint32_t rows, int rb, int bw, bool small, uint8_t* t) {
    auto one = [&](int bx) {
        const int x0 = std::max(0, bx - rb), x1 = std::min(bw, bx + rb + 1);
        const uint64_t s = static_cast<uint32_t>(prefix[x1] - prefix[x0]);
        const uint64_t c = static_cast<uint64_t>(spanX[bx]) * rows;
        const int64_t q = static_cast<int64_t>(static_cast<double>(static_cast<int64_t>(s * 15u + 16u * c - 1u)) /
                                               static_cast<double>(static_cast<int64_t>(16u * c)));
        t[bx] = static_cast<uint8_t>(std::min<int64_t>(q, 255));
    };
    int bx = 0;
#if defined(__SSE2__)
    if (small) {
        // Four blocks at a time where the window lies inside the row. The
        // operands, 15 sum + 16 n - 1 and 16 n, are integers far below 2^53
        // (checked by the caller): built in doubles they are exact, and the
        // quotient is the plain form's.
        for (; bx < std::min(rb, bw); ++bx) one(bx);
        const __m128d rows16 = _mm_set1_pd(16.0 * rows), fifteen = _mm_set1_pd(15.0), unit = _mm_set1_pd(1.0);
        for (; bx + rb + 4 <= bw; bx += 4) {
            const __m128i s = _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(prefix + bx + rb + 1)),
                                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(prefix + bx - rb)));
            const __m128i span = _mm_loadu_si128(reinterpret_cast<const __m128i*>(spanX + bx));
            auto half = [&](__m128i sv, __m128i cv) {
                const __m128d n16 = _mm_mul_pd(_mm_cvtepi32_pd(cv), rows16);
                const __m128d a = _mm_sub_pd(_mm_add_pd(_mm_mul_pd(_mm_cvtepi32_pd(sv), fifteen), n16), unit);
                return _mm_cvttpd_epi32(_mm_div_pd(a, n16));
            };
            const __m128i q = _mm_unpacklo_epi64(half(s, span), half(_mm_srli_si128(s, 8), _mm_srli_si128(span, 8)));
            // Quotients at most 255 (15/16 of a mean of bytes: 240 at most).
            const __m128i words = _mm_packs_epi32(q, q);
            const int32_t bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
            std::memcpy(t + bx, &bytes, 4);
        }
    }
#else
    (void)small;
#endif
    for (; bx < bw; ++bx) one(bx);
}

// Prefix sums: p[0] = 0, p[i + 1] = p[i] + v[i] (uint32, wrapping).
void PrefixSums(const uint32_t* v, size_t n, uint32_t* p) {
    p[0] = 0;
    size_t i = 0;
#if defined(__SSE2__)
    __m128i carry = _mm_setzero_si128();
    for (; i + 4 <= n; i += 4) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + i));
        x = _mm_add_epi32(x, _mm_slli_si128(x, 4));
        x = _mm_add_epi32(x, _mm_slli_si128(x, 8));
        x = _mm_add_epi32(x, carry);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i + 1), x);
        carry = _mm_shuffle_epi32(x, 0xFF);
    }
#endif
    for (; i < n; ++i) p[i + 1] = p[i] + v[i];
}

// Each of n block thresholds four times, one per pixel column of its block.
void Spread(const uint8_t* t, int n, uint8_t* out) {
    int bx = 0;
#if defined(__SSE2__)
    for (; bx + 4 <= n; bx += 4) {
        int32_t four;
        std::memcpy(&four, t + bx, 4);
        const __m128i bytes = _mm_cvtsi32_si128(four);
        const __m128i pairs = _mm_unpacklo_epi8(bytes, bytes);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + static_cast<size_t>(kBlock) * static_cast<size_t>(bx)),
                         _mm_unpacklo_epi16(pairs, pairs));
    }
#endif
    for (; bx < n; ++bx) std::memset(out + static_cast<size_t>(kBlock) * static_cast<size_t>(bx), t[bx], kBlock);
}

// Pixel row against its thresholds: 0 below, 255 at or above.
void ThresholdRow(const uint8_t* row, const uint8_t* t, int w, uint8_t* o) {
    int x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; x + 16 <= w; x += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
        const __m128i th = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + x));
        // t - v saturates to 0 exactly where v >= t.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + x), _mm_cmpeq_epi8(_mm_subs_epu8(th, v), zero));
    }
#endif
    for (; x < w; ++x) o[x] = row[x] < t[x] ? 0 : 255;
}

}  // namespace

LocalMeanBinarizer::LocalMeanBinarizer(const GreyView& grey, int radius) : grey_(grey) {
    const int w = grey.width, h = grey.height;
    const int bw = (w + kBlock - 1) / kBlock, bh = (h + kBlock - 1) / kBlock;
    blockColumns_ = bw;
    thresholds_.resize(static_cast<size_t>(bw) * static_cast<size_t>(bh));
    const int rb = std::max(1, radius / kBlock);
    const size_t cols = static_cast<size_t>(bw);
    // Block sums, all block rows (the running column sums add each row once
    // and take it away once).
    // (every entry is written, so none is set up first)
    const std::unique_ptr<uint32_t[]> blocks(new uint32_t[cols * static_cast<size_t>(bh)]);
    for (int by = 0; by < bh; ++by)
        BlockRowSums(grey, by * kBlock, std::min(h, by * kBlock + kBlock), blocks.get() + static_cast<size_t>(by) * cols);
    // Pixel columns of the blocks within the radius of each block column.
    std::vector<uint32_t> spanX(cols);
    uint32_t widest = 0;
    for (int bx = 0; bx < bw; ++bx) {
        const int x0 = std::max(0, bx - rb), x1 = std::min(bw, bx + rb + 1);
        spanX[static_cast<size_t>(bx)] = static_cast<uint32_t>(std::min(w, kBlock * x1) - kBlock * x0);
        widest = std::max(widest, spanX[static_cast<size_t>(bx)]);
    }
    int tallest = 0;
    for (int by = 0; by < bh; ++by) {
        const int y0 = std::max(0, by - rb), y1 = std::min(bh, by + rb + 1);
        tallest = std::max(tallest, std::min(h, kBlock * y1) - kBlock * y0);
    }
    // The vector quotient's operands must be exact as doubles: 16 n and
    // 15 sum + 16 n - 1 with sum <= 255 n, and the sum an int32 (which also
    // keeps it from wrapping).
    const int64_t most = static_cast<int64_t>(widest) * tallest;
    const bool small = most * 255 < (int64_t{1} << 31);

    std::vector<uint32_t> column(cols, 0), prefix(cols + 1, 0);
    int lo = 0, hi = 0;  // block rows [lo, hi) are in column
    for (int by = 0; by < bh; ++by) {
        const int y0 = std::max(0, by - rb), y1 = std::min(bh, by + rb + 1);
        for (; hi < y1; ++hi) {
            const uint32_t* b = blocks.get() + static_cast<size_t>(hi) * cols;
            for (size_t i = 0; i < cols; ++i) column[i] += b[i];
        }
        for (; lo < y0; ++lo) {
            const uint32_t* b = blocks.get() + static_cast<size_t>(lo) * cols;
            for (size_t i = 0; i < cols; ++i) column[i] -= b[i];
        }
        PrefixSums(column.data(), cols, prefix.data());
        const uint32_t rows = static_cast<uint32_t>(std::min(h, kBlock * y1) - kBlock * y0);
        Thresholds(prefix.data(), spanX.data(), rows, rb, bw, small, thresholds_.data() + static_cast<size_t>(by) * cols);
    }
}

void LocalMeanBinarizer::Rows(uint8_t* out, int every, int skip) const {
    const int w = grey_.width, h = grey_.height, bw = blockColumns_;
    // Each block's threshold for each pixel column, and 16 bytes of slack
    // for the vector steps.
    std::vector<uint8_t> rowThreshold(static_cast<size_t>(bw) * kBlock + 16);
    int spread = -1;  // the block row in rowThreshold
    for (int y = 0; y < h; y += every) {
        if (skip > 0 && y % skip == 0) continue;
        const int by = y / kBlock;
        if (by != spread) {
            Spread(thresholds_.data() + static_cast<size_t>(by) * static_cast<size_t>(bw), bw, rowThreshold.data());
            spread = by;
        }
        ThresholdRow(grey_.pixels + static_cast<size_t>(y) * static_cast<size_t>(w), rowThreshold.data(), w,
                     out + static_cast<size_t>(y) * static_cast<size_t>(w));
    }
}

void BinarizeLocalMean(const GreyView& grey, int radius, uint8_t* out) { LocalMeanBinarizer(grey, radius).Rows(out, 1, 0); }

}  // namespace hx
