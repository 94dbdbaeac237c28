#include "decoders/qr/qr_region_fill.h"

#include "decoders/framework/geometry.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vellum::qr {

namespace {

// memset for spans, which are mostly a few pixels: up to eight bytes as
// two overlapping stores (no library call, no loop).
inline void SetSpan(uint8_t* at, int n, uint8_t value) {
    if (n >= 4 && n <= 8) {
        const uint32_t word = 0x01010101u * value;
        std::memcpy(at, &word, 4);
        std::memcpy(at + n - 4, &word, 4);
    } else if (n > 0 && n < 4) {
        at[0] = value;
        at[n / 2] = value;
        at[n - 1] = value;
    } else if (n > 8) {
        std::memset(at, value, static_cast<size_t>(n));
    }
}

// Copies n bytes (rows of a fill window, mostly a few dozen) without a
// library call: overlapping word copies at either end.
inline void CopyRow(uint8_t* to, const uint8_t* from, int n) {
    if (n >= 16) {
        int i = 0;
        for (; i + 16 < n; i += 16) std::memcpy(to + i, from + i, 16);
        std::memcpy(to + n - 16, from + n - 16, 16);
    } else if (n >= 8) {
        uint64_t a, b;
        std::memcpy(&a, from, 8);
        std::memcpy(&b, from + n - 8, 8);
        std::memcpy(to, &a, 8);
        std::memcpy(to + n - 8, &b, 8);
    } else if (n >= 4) {
        uint32_t a, b;
        std::memcpy(&a, from, 4);
        std::memcpy(&b, from + n - 4, 4);
        std::memcpy(to, &a, 4);
        std::memcpy(to + n - 4, &b, 4);
    } else {
        for (int i = 0; i < n; ++i) to[i] = from[i];
    }
}

}  // namespace

void CopyInnerWindow(uint8_t* window, int w, int h, const uint8_t* from, int stride) {
    for (int y = 0; y < h; ++y) CopyRow(window + static_cast<size_t>(y) * w, from + static_cast<size_t>(y) * stride, w);
}

bool FillRegionSums(uint8_t* win, int w, int h, int seedX, int seedY, uint8_t newValue, uint8_t border,
                    bool stopAtBorder, DynArray* stack, RegionSums* out) {
    DynArrayClear(stack);
    auto push = [stack](int x, int y) { return PushFillPoint(stack, x, y); };
    // Open: neither filled nor border.
    auto open = [newValue, border](uint8_t v) { return v != newValue && v != border; };
    // Pushes the last pixel of every open run of row y within [left, right],
    // left to right: x where x is open and x + 1 is not (or x is right).
    auto seedRow = [&](int y, int left, int right) {
        const uint8_t* row = win + static_cast<size_t>(y) * w;
        int x = left;
#if defined(__SSE2__)
        // Eight pixels at a time, read with their right neighbours (nine
        // bytes, while the window holds them): ends are open pixels whose
        // right neighbour is not, and `right` itself where it is open.
        const __m128i filled = _mm_set1_epi8(static_cast<char>(newValue));
        const __m128i stop = _mm_set1_epi8(static_cast<char>(border));
        auto openBits = [&](const uint8_t* at) {
            const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at));
            const __m128i shut = _mm_or_si128(_mm_cmpeq_epi8(v, filled), _mm_cmpeq_epi8(v, stop));
            return ~static_cast<uint32_t>(_mm_movemask_epi8(shut)) & 0xffu;
        };
        const uint8_t* windowEnd = win + static_cast<size_t>(w) * h;
        for (; x <= right && row + x + 9 <= windowEnd; x += 8) {
            const int left8 = right - x + 1;  // positions x .. right
            const uint32_t here = openBits(row + x), next = openBits(row + x + 1);
            uint32_t ends = here & ~next;
            if (left8 <= 8) {
                const uint32_t last = 1u << (left8 - 1);
                ends = (ends & (last - 1)) | (here & last);
            }
            while (ends != 0) {
                if (!push(x + std::countr_zero(ends), y)) return false;
                ends &= ends - 1;
            }
        }
        if (x > right) return true;
#endif
        bool isOpen = open(row[x]);
        for (; x <= right; ++x) {
            const bool nextOpen = x < right && open(row[x + 1]);
            if (isOpen && !nextOpen && !push(x, y)) return false;
            isOpen = nextOpen;
        }
        return true;
    };
    *out = RegionSums{0, 0, 0, Box{w, h, 0, 0}, false};
    if (!push(seedX, seedY)) return false;
    while (stack->count > 0) {
        const Point p = static_cast<const Point*>(stack->data)[--stack->count];
        uint8_t* row = win + static_cast<size_t>(p.y) * w;
        // The popped pixel is set whatever it holds now, then the pixels on
        // either side up to a border pixel: left + 1 .. right - 1.
        int right = p.x + 1;
        int left = p.x - 1;
#if defined(__SSE2__)
        // Sixteen pixels at a time while the window holds them (spans on
        // noise end after a pixel or two, at a different one each time):
        // the first border pixel at or right of `right` (or w), then the
        // first at or left of `left` (or -1).
        {
            const __m128i stop = _mm_set1_epi8(static_cast<char>(border));
            const int64_t rowAt = static_cast<int64_t>(p.y) * w, size = static_cast<int64_t>(w) * h;
            while (right < w && rowAt + right + 16 <= size) {
                uint32_t at = static_cast<uint32_t>(_mm_movemask_epi8(
                    _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + right)), stop)));
                if (w - right < 16) at |= ~0u << (w - right);
                if (at != 0) {
                    right += std::countr_zero(at);
                    break;
                }
                right += 16;
            }
            while (left >= 0 && rowAt + left - 15 >= 0) {
                uint32_t at = static_cast<uint32_t>(_mm_movemask_epi8(
                    _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + left - 15)), stop)));
                if (left < 15) at |= (1u << (15 - left)) - 1u;
                if (at != 0) {
                    left = left - 15 + (31 - std::countl_zero(at));
                    break;
                }
                left -= 16;
            }
        }
#endif
        while (right < w && row[right] != border) ++right;
        while (left >= 0 && row[left] != border) --left;
        const int a = left + 1, b = right - 1, n = b - a + 1;
        if (stopAtBorder && (a == 0 || b == w - 1 || p.y == 0 || p.y == h - 1)) {
            out->reachedBorder = true;
            return true;
        }
        SetSpan(row + a, n, newValue);
        AddFillSpan(out, p.y, a, b, n);
        if (right >= w) right = w - 1;
        if (left < 0) left = 0;
        if (p.y + 1 < h && !seedRow(p.y + 1, left, right)) return false;
        if (p.y >= 1 && !seedRow(p.y - 1, left, right)) return false;
    }
    return true;
}

}  // namespace vellum::qr
