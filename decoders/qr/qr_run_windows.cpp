#include "decoders/qr/qr_run_windows.h"

#include "decoders/qr/qr_finder.h"

#include <bit>

#if defined(__x86_64__) && defined(__GNUC__)
#define VELLUM_QR_WINDOWS_AVX2 1
#include <immintrin.h>
#endif

namespace vellum::qr {

namespace {

bool g_wide = true;
bool g_narrow = true;

#if defined(VELLUM_QR_WINDOWS_AVX2)
bool HasAvx2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has && g_wide;
}

// Even and odd entries of v[0 .. 15]: v[0], v[2], .. v[14] and v[1], .. v[15].
__attribute__((target("avx2"))) inline void SplitEvenOdd(const int32_t* v, __m256i* even, __m256i* odd) {
    const __m256i order = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    const __m256i a = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(v)), order);
    const __m256i b = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + 8)), order);
    *even = _mm256_permute2x128_si256(a, b, 0x20);
    *odd = _mm256_permute2x128_si256(a, b, 0x31);
}

__attribute__((target("avx2"))) inline __m256i Times40(__m256i v) {
    return _mm256_add_epi32(_mm256_slli_epi32(v, 5), _mm256_slli_epi32(v, 3));
}

// IsFinderRatio for the windows at i, i + 2, .. i + 14, as bits 0 .. 7.
__attribute__((target("avx2"))) inline uint32_t EightWindows(const int32_t* r, __m256i maxRun) {
    __m256i r0, r1, r2, r3, r4, unused;
    SplitEvenOdd(r, &r0, &r1);
    SplitEvenOdd(r + 2, &r2, &r3);
    SplitEvenOdd(r + 4, &r4, &unused);
    const __m256i s = _mm256_add_epi32(_mm256_add_epi32(r1, r2), r3);
    const __m256i s24 = _mm256_add_epi32(_mm256_slli_epi32(s, 4), _mm256_slli_epi32(s, 3));
    __m256i fail = _mm256_or_si256(_mm256_cmpgt_epi32(_mm256_slli_epi32(s, 4), Times40(r2)),
                                   _mm256_cmpgt_epi32(s, maxRun));
    const __m256i outer[4] = {r0, r1, r3, r4};
    for (const __m256i& v : outer) {
        const __m256i v40 = Times40(v);
        fail = _mm256_or_si256(fail, _mm256_or_si256(_mm256_cmpgt_epi32(s, v40), _mm256_cmpgt_epi32(v40, s24)));
    }
    return ~static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(fail))) & 0xffu;
}

// The same windows from the run starts: with e_k, o_k the even and odd
// starts from i + 2k, the runs are o0 - e0, e1 - o0, o1 - e1, e2 - o1,
// o2 - e2 and the middle three sum to e2 - o0.
__attribute__((target("avx2"))) inline uint32_t EightWindowsOfStarts(const int32_t* st, __m256i maxRun) {
    __m256i e0, o0, e1, o1, e2, o2;
    SplitEvenOdd(st, &e0, &o0);
    SplitEvenOdd(st + 2, &e1, &o1);
    SplitEvenOdd(st + 4, &e2, &o2);
    const __m256i r2 = _mm256_sub_epi32(o1, e1);
    const __m256i s = _mm256_sub_epi32(e2, o0);
    const __m256i s24 = _mm256_add_epi32(_mm256_slli_epi32(s, 4), _mm256_slli_epi32(s, 3));
    __m256i fail = _mm256_or_si256(_mm256_cmpgt_epi32(_mm256_slli_epi32(s, 4), Times40(r2)),
                                   _mm256_cmpgt_epi32(s, maxRun));
    const __m256i outer[4] = {_mm256_sub_epi32(o0, e0), _mm256_sub_epi32(e1, o0), _mm256_sub_epi32(e2, o1),
                              _mm256_sub_epi32(o2, e2)};
    for (const __m256i& v : outer) {
        const __m256i v40 = Times40(v);
        fail = _mm256_or_si256(fail, _mm256_or_si256(_mm256_cmpgt_epi32(s, v40), _mm256_cmpgt_epi32(v40, s24)));
    }
    return ~static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(fail))) & 0xffu;
}

// The windows over lengths (ofStarts false) or starts (true). Thirty-two
// windows are tested before the passing ones are listed: the listing loop is
// left once per 32 (a mispredicted branch on noise, where many windows pass).
template <bool ofStarts>
__attribute__((target("avx2"))) int WideWindowsOf(const int32_t* runs_, int runs, int maxModule, int32_t* passing) {
    const __m256i maxRun = _mm256_set1_epi32(5 * maxModule);
    int found = 0;
    for (int i = 0; i + 4 < runs; i += 64) {
        uint32_t pass = 0;
        for (int q = 0; q < 4 && i + 16 * q + 4 < runs; ++q) {
            const int32_t* at = runs_ + i + 16 * q;
            pass |= (ofStarts ? EightWindowsOfStarts(at, maxRun) : EightWindows(at, maxRun)) << (8 * q);
        }
        // Windows past the last run are dropped: window i + 2w needs
        // i + 2w + 4 < runs.
        const int windows = (runs - 4 - i + 1) / 2;
        if (windows < 32) pass &= (1u << windows) - 1u;
        while (pass != 0) {
            passing[found++] = i + 2 * std::countr_zero(pass);
            pass &= pass - 1;
        }
    }
    return found;
}

// Sixteen-bit lanes: sixteen windows at a time. The runs are clamped to
// 5 * maxModule + 1, which leaves every window's outcome as it is (a clamped
// middle run still makes the sum too long, a clamped outer run still more
// than 24/40 of a sum that passes), and keeps 24 times a sum of three
// clamped runs below 2^15 for maxModule up to kNarrowModule. The starts must
// be below 2^15 as well (lines shorter than that).
constexpr int kNarrowModule = 90;
constexpr int32_t kNarrowStart = 1 << 15;

// The even and odd starts of st[0 .. 31] as sixteen 16-bit lanes each, in
// window order (lane w: st[2w], st[2w + 1]).
__attribute__((target("avx2"))) inline void NarrowEvenOdd(const int32_t* st, __m256i* even, __m256i* odd) {
    const auto* v = reinterpret_cast<const __m256i*>(st);
    // Pairs (even, odd) of starts as 32-bit words, 16 bits each; the packs
    // work within 128-bit halves and leave the pairs of windows 0, 1, 4, 5,
    // 8, 9, 12, 13 in the low half, which the permute puts back in order.
    const __m256i a = _mm256_packs_epi32(_mm256_loadu_si256(v), _mm256_loadu_si256(v + 1));
    const __m256i b = _mm256_packs_epi32(_mm256_loadu_si256(v + 2), _mm256_loadu_si256(v + 3));
    const __m256i low = _mm256_set1_epi32(0xffff);
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    *even = _mm256_permutevar8x32_epi32(_mm256_packus_epi32(_mm256_and_si256(a, low), _mm256_and_si256(b, low)), order);
    *odd = _mm256_permutevar8x32_epi32(_mm256_packus_epi32(_mm256_srli_epi32(a, 16), _mm256_srli_epi32(b, 16)), order);
}

__attribute__((target("avx2"))) inline __m256i Times40x16(__m256i v) {
    return _mm256_add_epi16(_mm256_slli_epi16(v, 5), _mm256_slli_epi16(v, 3));
}

// IsFinderRatio for the sixteen windows whose even and odd starts are e0,
// o0 (NarrowEvenOdd), the next sixteen's being e0next, o0next: the starts
// two and four runs on are the same lanes moved by one and two. Bit 2w set
// when window w passes.
__attribute__((target("avx2"))) inline uint32_t SixteenWindows(__m256i e0, __m256i o0, __m256i e0next, __m256i o0next,
                                                              __m256i clamp, __m256i maxRun) {
    const __m256i eJoin = _mm256_permute2x128_si256(e0, e0next, 0x21);
    const __m256i oJoin = _mm256_permute2x128_si256(o0, o0next, 0x21);
    const __m256i e1 = _mm256_alignr_epi8(eJoin, e0, 2), e2 = _mm256_alignr_epi8(eJoin, e0, 4);
    const __m256i o1 = _mm256_alignr_epi8(oJoin, o0, 2), o2 = _mm256_alignr_epi8(oJoin, o0, 4);
    const __m256i r0 = _mm256_min_epi16(_mm256_sub_epi16(o0, e0), clamp);
    const __m256i r1 = _mm256_min_epi16(_mm256_sub_epi16(e1, o0), clamp);
    const __m256i r2 = _mm256_min_epi16(_mm256_sub_epi16(o1, e1), clamp);
    const __m256i r3 = _mm256_min_epi16(_mm256_sub_epi16(e2, o1), clamp);
    const __m256i r4 = _mm256_min_epi16(_mm256_sub_epi16(o2, e2), clamp);
    const __m256i s = _mm256_add_epi16(_mm256_add_epi16(r1, r2), r3);
    const __m256i s24 = _mm256_add_epi16(_mm256_slli_epi16(s, 4), _mm256_slli_epi16(s, 3));
    __m256i fail = _mm256_or_si256(_mm256_cmpgt_epi16(_mm256_slli_epi16(s, 4), Times40x16(r2)),
                                   _mm256_cmpgt_epi16(s, maxRun));
    const __m256i outer[4] = {r0, r1, r3, r4};
    for (const __m256i& v : outer) {
        const __m256i v40 = Times40x16(v);
        fail = _mm256_or_si256(fail, _mm256_or_si256(_mm256_cmpgt_epi16(s, v40), _mm256_cmpgt_epi16(v40, s24)));
    }
    return ~static_cast<uint32_t>(_mm256_movemask_epi8(fail)) & 0x55555555u;
}

__attribute__((target("avx2"))) int NarrowWindowsOfStarts(const int32_t* st, int runs, int maxModule,
                                                          int32_t* passing) {
    const __m256i clamp = _mm256_set1_epi16(static_cast<int16_t>(5 * maxModule + 1));
    const __m256i maxRun = _mm256_set1_epi16(static_cast<int16_t>(5 * maxModule));
    int found = 0;
    __m256i e, o;
    NarrowEvenOdd(st, &e, &o);
    // Thirty-two windows, then the passing ones listed (bit 2w: window w);
    // each sixteen's starts serve the sixteen before them as well.
    for (int i = 0; i + 4 < runs; i += 64) {
        __m256i eNext, oNext;
        NarrowEvenOdd(st + i + 32, &eNext, &oNext);
        uint64_t pass = SixteenWindows(e, o, eNext, oNext, clamp, maxRun);
        e = eNext;
        o = oNext;
        if (i + 32 + 4 < runs) {
            NarrowEvenOdd(st + i + 64, &eNext, &oNext);
            pass |= static_cast<uint64_t>(SixteenWindows(e, o, eNext, oNext, clamp, maxRun)) << 32;
            e = eNext;
            o = oNext;
        }
        // Window i + 2w needs i + 2w + 4 < runs.
        const int windows = (runs - 4 - i + 1) / 2;
        if (windows < 32) pass &= (uint64_t{1} << (2 * windows)) - 1u;
        while (pass != 0) {
            passing[found++] = i + std::countr_zero(pass);
            pass &= pass - 1;
        }
    }
    return found;
}

#endif

}  // namespace

int FinderRatioWindows(const int32_t* runLengths, int runs, int maxModule, int32_t* passing) {
#if defined(VELLUM_QR_WINDOWS_AVX2)
    // The lanes hold 24 times a sum of three runs: the line scan's runs
    // (maxModule a 21st of the line) stay far below that limit.
    if (HasAvx2() && maxModule < (1 << 12)) return WideWindowsOf<false>(runLengths, runs, maxModule, passing);
#endif
    int found = 0;
    for (int i = 0; i + 4 < runs; i += 2)
        if (IsFinderRatio(runLengths + i, maxModule)) passing[found++] = i;
    return found;
}

int FinderRatioWindowsOfStarts(const int32_t* runStarts, int runs, int maxModule, int32_t* passing) {
#if defined(VELLUM_QR_WINDOWS_AVX2)
    // As above; the starts' differences are the runs. Lines of short
    // modules and fewer than 2^15 pixels take the sixteen-bit lanes.
    if (HasAvx2() && maxModule < (1 << 12)) {
        if (g_narrow && maxModule <= kNarrowModule && runs > 0 && runStarts[0] >= 0 && runStarts[runs] < kNarrowStart)
            return NarrowWindowsOfStarts(runStarts, runs, maxModule, passing);
        return WideWindowsOf<true>(runStarts, runs, maxModule, passing);
    }
#endif
    int found = 0;
    for (int i = 0; i + 4 < runs; i += 2) {
        const int32_t* st = runStarts + i;
        const int32_t r[5] = {st[1] - st[0], st[2] - st[1], st[3] - st[2], st[4] - st[3], st[5] - st[4]};
        if (IsFinderRatio(r, maxModule)) passing[found++] = i;
    }
    return found;
}

void FinderRatioUseWide(bool wide) { g_wide = wide; }
void FinderRatioUseNarrow(bool narrow) { g_narrow = narrow; }

}  // namespace vellum::qr
