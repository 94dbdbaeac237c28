/*
 * Turns the windows that passed the ratio test into hit records and ORs two bits into a per-pixel
 * mark array at the ends of each centre run. WriteRunHits picks between two writers that give the
 * same hits and marks: a field-by-field loop and, where the processor has AVX2, a form that stores
 * a whole record at once. The choice is made on each call, so the test switch works from the next
 * call on.
 */
#include "decoders/qr/qr_run_hits.h"

#if defined(__x86_64__) && defined(__GNUC__)
#define VELLUM_QR_HITS_AVX2 1
#include <immintrin.h>
#endif

namespace vellum::qr {

namespace {

bool g_wide = true;

void PlainHits(const int32_t* passing, int count, const int32_t* start, int line, RunHit* hits, uint8_t* marks,
               uint8_t startBit, uint8_t endBit) {
    for (int w = 0; w < count; ++w) {
        const int i = passing[w];
        RunHit* hit = hits + w;
        // With starts 10, 12, 14, 20, 22, 24 the hit holds 10, 14, 20, 22, 24 and the marks fall
        // on pixels 14 and 19.
        const int centre = start[i + 2], centreEnd = start[i + 3];
        hit->at.first = start[i];
        hit->at.centre = centre;
        hit->at.centreEnd = centreEnd;
        hit->at.last = start[i + 4];
        hit->end = start[i + 5];
        hit->line = line;
        // ORed, since a centre run one pixel wide takes both bits in the same byte.
        marks[centre] |= startBit;
        marks[centreEnd - 1] |= endBit;
    }
}

#if defined(VELLUM_QR_HITS_AVX2)
bool HasAvx2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has && g_wide;
}

// A hit is starts i, i + 2, .. i + 5 and the line: one load of eight
// starts, one permute, one blend and one store of eight entries (the last
// two land on the next hit, which overwrites them, or on the spill room).
__attribute__((target("avx2"))) void WideHits(const int32_t* passing, int count, const int32_t* start, int line,
                                              RunHit* hits, uint8_t* marks, uint8_t startBit, uint8_t endBit) {
    // The stores step by six ints, so a field added to RunHit or moved within it must be matched
    // in `order` and the blend mask.
    static_assert(sizeof(RunHit) == 6 * sizeof(int32_t));
    const __m256i order = _mm256_setr_epi32(0, 2, 3, 4, 5, 0, 0, 0);
    const __m256i lines = _mm256_set1_epi32(line);
    auto* out = reinterpret_cast<int32_t*>(hits);
    for (int w = 0; w < count; ++w) {
        const int i = passing[w];
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(start + i));
        // Mask 0x20 takes only lane 5, the place of RunHit::line, from `lines`.
        const __m256i hit = _mm256_blend_epi32(_mm256_permutevar8x32_epi32(v, order), lines, 0x20);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 6 * w), hit);
        marks[start[i + 2]] |= startBit;
        marks[start[i + 3] - 1] |= endBit;
    }
}
#endif

}  // namespace

void WriteRunHits(const int32_t* passing, int count, const int32_t* runStarts, int line, RunHit* hits,
                  uint8_t* marks, uint8_t startBit, uint8_t endBit) {
#if defined(VELLUM_QR_HITS_AVX2)
    if (HasAvx2()) {
        WideHits(passing, count, runStarts, line, hits, marks, startBit, endBit);
        return;
    }
#endif
    PlainHits(passing, count, runStarts, line, hits, marks, startBit, endBit);
}

void RunHitsUseWide(bool wide) { g_wide = wide; }

}  // namespace vellum::qr
