// Where a tracked run's end goes on the next line: the nearest of the
// five pixels around it whose mark holds a given bit.
#ifndef VELLUM_QR_NEXT_MARK_H
#define VELLUM_QR_NEXT_MARK_H

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vellum::qr {

// The first of j, j - 1, j - 2, j + 1, j + 2 whose mark holds `bit` (or -1),
// from the mark bytes at j - 2 .. j + 2 read at once: on texture and noise
// which of the five hold one is a coin toss, so the pick is a table lookup
// rather than a chain of branches.
struct FirstMarkTable {
    int8_t offset[32];  // by the five-bit set of marked positions; kNone for none
    static constexpr int8_t kNone = 8;
    constexpr FirstMarkTable() : offset{} {
        constexpr int kOrder[5] = {0, -1, -2, 1, 2};
        for (int m = 0; m < 32; ++m) {
            offset[m] = kNone;
            for (int d : kOrder)
                if (m & (1 << (d + 2))) {
                    offset[m] = static_cast<int8_t>(d);
                    break;
                }
        }
    }
};
constexpr FirstMarkTable kFirstMark;

// Reads marks[j - 2 .. j + 5] as one word: the line needs two bytes of room
// before it and six after.
inline int NextMark(const uint8_t* marks, int j, uint8_t bit) {
#if defined(__SSE2__)
    const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(marks + j - 2));
    const __m128i clear = _mm_cmpeq_epi8(_mm_and_si128(v, _mm_set1_epi8(static_cast<char>(bit))), _mm_setzero_si128());
    const int d = kFirstMark.offset[~static_cast<uint32_t>(_mm_movemask_epi8(clear)) & 0x1fu];
    return d == FirstMarkTable::kNone ? -1 : j + d;
#else
    constexpr int kOrder[5] = {0, -1, -2, 1, 2};
    for (int d : kOrder)
        if (marks[j + d] & bit) return j + d;
    return -1;
#endif
}

}  // namespace vellum::qr

#endif
