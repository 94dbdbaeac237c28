// Element widths from scan-line samples: runs of a binarized line, or edges
// placed on the flanks of the deep valleys of a grey profile.
#include "decoders/linear/scan_elements.h"

#include "decoders/linear/byte_lanes.h"

#include <bit>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vellum::linear {

int ProfileToWidthsBinary(const uint8_t* samples, int count, int32_t* widths,
                          int* elementCount, int* span) {
    if (samples == nullptr || widths == nullptr || elementCount == nullptr || count <= 0)
        return kWidthsBadArgument;
    int first = 0;
    while (first < count && samples[first] == 0) ++first;
    if (first == count) return kWidthsNoEdge;
    int last = count - 1;
    while (samples[last] == 0) --last;
    if (span != nullptr) *span = last - first + 1;
    // An element ends before each sample (after the first light one, up to
    // the last) whose class, dark or light, differs from the one before;
    // the leading dark samples join the first light run.
    int n = 0;
    int from = 0;
    int i = first + 1;
#if defined(__SSE2__)
    // Sixteen samples at a time: the class changes as bits.
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= last + 1; i += 16) {
        const __m128i here = _mm_cmpeq_epi8(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + i)), zero);
        const __m128i before = _mm_cmpeq_epi8(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + i - 1)), zero);
        for (auto bits = static_cast<uint32_t>(_mm_movemask_epi8(_mm_xor_si128(here, before)));
             bits != 0; bits &= bits - 1) {
            const int at = i + std::countr_zero(bits);
            widths[n++] = at - from;
            from = at;
        }
    }
#endif
    for (; i <= last; ++i) {
        if ((samples[i] != 0) == (samples[i - 1] != 0)) continue;
        widths[n++] = i - from;
        from = i;
    }
    widths[n++] = last + 1 - from;
    *elementCount = n;
    return 0;
}

namespace {

// How the two grey variants set their thresholds.
struct Thresholds {
    bool local;
    int range;                 // global: max - min of the line
    int segmentLength;         // local
    const int* segmentRanges;  // local

    int Segment(int position) const {
        int s = position / segmentLength;
        return s > kLocalSegments - 1 ? kLocalSegments - 1 : s;
    }
    // The global thresholds, worked out once per line.
    int globalWeak = 0;
    int globalValley = 0;
    void Prepare() {
        if (local) return;
        globalWeak = static_cast<int>(4.0 * range / 6.5 + 0.5) & 0xff;
        globalValley = static_cast<int>(range / 6.5 + 0.5) & 0xff;
    }

    // Peak removal: the next peak may be brighter by at most this.
    int WeakPeak(int position) const {
        if (!local) return globalWeak;
        const int s = Segment(position);
        if (s < kLocalSegments - 1) return 4 * (segmentRanges[s] + segmentRanges[s + 1]) / 10;
        return 4 * segmentRanges[kLocalSegments - 1] / 5;
    }
    // Valley depth that keeps a valley.
    int ValleyDepth(int position) const {
        if (!local) return globalValley;
        const int s = Segment(position);
        if (s < kLocalSegments - 1) return (segmentRanges[s] + segmentRanges[s + 1]) / 10;
        return segmentRanges[kLocalSegments - 1] / 5;
    }
};

// The peaks from sample `from` on: a rise (a sample above the one before)
// whose plateau of equal samples ends in a fall or at the end of the line.
// The plain walk, one sample at a time, skipping each plateau.
int ListPeaksPlain(const uint8_t* v, int count, int from, int* peaks, int np) {
    for (int j = from; j < count; ++j) {
        if (v[j] <= v[j - 1]) continue;
        int k = j;
        while (k + 1 < count && v[k + 1] == v[j]) ++k;
        if (k == count - 1 || v[k + 1] < v[j]) peaks[np++] = j;
        j = k;
    }
    return np;
}

// The same peaks, sixteen samples at a time. No rise lies inside a plateau,
// so visiting every rise in order is the plain walk.
int ListPeaksFast(const uint8_t* v, int count, int from, int* peaks, int np) {
    int j = from;
    const auto atRise = [&](int at) {
        int k = at;
        while (k + 1 < count && v[k + 1] == v[at]) ++k;
        if (k == count - 1 || v[k + 1] < v[at]) peaks[np++] = at;
    };
#if defined(__SSE2__)
    // A rise followed by a fall is a peak at once, one followed by a rise is
    // none; only a rise followed by an equal sample walks its plateau.
    for (; j + 17 <= count; j += 16) {
        const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + j - 1));
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + j));
        const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + j + 1));
        // a <= b where max(a, b) == b.
        const auto rise = ~static_cast<uint32_t>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(here, before), before)));
        const auto notFall = static_cast<uint32_t>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(here, after), after)));
        const auto flat = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(here, after)));
        const uint32_t peak = rise & ~notFall & 0xffffu;
        const uint32_t plateau = rise & flat & 0xffffu;
        for (uint32_t bits = peak | plateau; bits != 0; bits &= bits - 1) {
            const int bit = std::countr_zero(bits);
            if ((peak >> bit) & 1u) peaks[np++] = j + bit;
            else atRise(j + bit);
        }
    }
#endif
    for (; j < count; ++j)
        if (v[j] > v[j - 1]) atRise(j);
    return np;
}

#if defined(__SSE2__)
// The lanes below n (n up to 16).
inline uint32_t Lanes(int n) { return n >= 16 ? 0xffffu : (1u << n) - 1u; }

// The least byte of x.
inline int LeastByte(__m128i x) {
    x = _mm_min_epu8(x, _mm_srli_si128(x, 8));
    x = _mm_min_epu8(x, _mm_srli_si128(x, 4));
    x = _mm_min_epu8(x, _mm_srli_si128(x, 2));
    x = _mm_min_epu8(x, _mm_srli_si128(x, 1));
    return _mm_cvtsi128_si32(x) & 0xff;
}

// Sixteen zero bytes, then sixteen 0xff: loaded from 16 - n, the lanes from
// n on are 0xff.
constexpr uint8_t kRaiseFrom[32] = {
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
#endif

// The first position of the least sample in [from, to); from when the range
// is empty.
int FirstMinimumPlain(const uint8_t* v, int from, int to) {
    int at = from;
    for (int x = from; x < to; ++x)
        if (v[x] < v[at]) at = x;
    return at;
}

// The same with one block of sixteen samples where the range fits in one
// that lies inside the line; the lanes past the range are raised to 255, and
// only lanes of the range are taken for the first position.
int FirstMinimumFast(const uint8_t* v, int count, int from, int to) {
#if defined(__SSE2__)
    const int n = to - from;
    if (n > 0 && n <= 16 && from + 16 <= count) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + from));
        x = _mm_or_si128(x, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kRaiseFrom + 16 - n)));
        const __m128i least = _mm_set1_epi8(static_cast<char>(LeastByte(x)));
        const auto at = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, least))) & Lanes(n);
        return from + std::countr_zero(at);
    }
#else
    (void)count;
#endif
    return FirstMinimumPlain(v, from, to);
}

// The first e in [from, to) where the profile crosses m between e and e + 1:
// falling (v[e] >= m >= v[e + 1]) or rising (v[e] <= m <= v[e + 1]); -1 for none.
template <bool kFalling>
int FirstCrossingPlain(const uint8_t* v, int from, int to, int m) {
    for (int e = from; e < to; ++e) {
        if (kFalling ? (v[e] >= m && m >= v[e + 1]) : (v[e] <= m && m <= v[e + 1])) return e;
    }
    return -1;
}

// The same sixteen positions at a time while the blocks lie inside the line.
template <bool kFalling>
int FirstCrossingFast(const uint8_t* v, int count, int from, int to, int m) {
    int e = from;
#if defined(__SSE2__)
    const __m128i level = _mm_set1_epi8(static_cast<char>(m));
    for (; e < to && e + 17 <= count; e += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + e));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + e + 1));
        // a >= b where max(a, b) == a.
        const __m128i xAtLeast = _mm_cmpeq_epi8(_mm_max_epu8(x, level), x);
        const __m128i xAtMost = _mm_cmpeq_epi8(_mm_max_epu8(x, level), level);
        const __m128i yAtLeast = _mm_cmpeq_epi8(_mm_max_epu8(y, level), y);
        const __m128i yAtMost = _mm_cmpeq_epi8(_mm_max_epu8(y, level), level);
        const __m128i hit = kFalling ? _mm_and_si128(xAtLeast, yAtMost) : _mm_and_si128(xAtMost, yAtLeast);
        const auto bits = static_cast<uint32_t>(_mm_movemask_epi8(hit)) & Lanes(to - e);
        if (bits != 0) return e + std::countr_zero(bits);
    }
#else
    (void)count;
#endif
    return FirstCrossingPlain<kFalling>(v, e < to ? e : to, to, m);
}

// Shared peak/valley/edge walk of the grey variants.
template <bool kFast>
int PeaksToWidths(const uint8_t* v, int count, int level, Thresholds th, int32_t* widths,
                  int* elementCount, int32_t* edges) {
    th.Prepare();
    // Skip the start of the line.
    int i = 0;
    if (v[0] > level) {
        while (i + 1 < count && v[i + 1] == v[0]) ++i;
    } else {
        while (i + 1 < count && v[i + 1] < v[i]) ++i;
    }
    if (i >= count - 2) return kWidthsNoEdge;

    // The peaks are distinct sample positions: at most count of them. Lines
    // of camera frames fit the buffer on the stack; longer ones allocate.
    constexpr int kStackPeaks = 2048;
    int stackPeaks[kStackPeaks];
    int* peaks = stackPeaks;
    if (count > kStackPeaks) {
        peaks = static_cast<int*>(std::malloc(sizeof(int) * static_cast<size_t>(count)));
        if (peaks == nullptr) return kWidthsNoMemory;
    }
    int np = 0;
    if (v[i + 1] < v[i]) peaks[np++] = 0;
    np = kFast ? ListPeaksFast(v, count, i + 1, peaks, np) : ListPeaksPlain(v, count, i + 1, peaks, np);
    if (np == 0) {
        if (peaks != stackPeaks) std::free(peaks);
        return kWidthsNoEdge;
    }

    // Remove peaks that the next peak outshines by more than the threshold.
    int kept = 0;
    for (int idx = 0; idx < np; ++idx) {
        const int p = peaks[idx];
        // Compare p with every following peak until one does not outshine it.
        if (idx + 1 < np && v[peaks[idx + 1]] - v[p] > th.WeakPeak(p)) continue;
        peaks[kept++] = p;
    }
    np = kept;

    // Valleys between consecutive peaks and their two edges.
    int ne = 0;
    int p = peaks[0];
    const int searchEnd = th.local ? 1 : 0;
    for (int idx = 1; idx < np; ++idx) {
        const int q = peaks[idx];
        const int valley = kFast ? FirstMinimumFast(v, count, p + 1, q + searchEnd)
                                 : FirstMinimumPlain(v, p + 1, q + searchEnd);
        const int t2 = th.ValleyDepth(p);
        if (valley < q && v[p] - v[valley] > t2 && v[q] - v[valley] > t2) {
            const int m = (v[valley] + v[p] + 1) >> 1;
            const int e = kFast ? FirstCrossingFast<true>(v, count, p, valley, m)
                                : FirstCrossingPlain<true>(v, p, valley, m);
            if (e >= 0) edges[ne++] = e;
            const int m2 = (v[q] + v[valley] + 1) >> 1;
            const int f = kFast ? FirstCrossingFast<false>(v, count, valley, q, m2)
                                : FirstCrossingPlain<false>(v, valley, q, m2);
            if (f >= 0) edges[ne++] = f;
            p = q;
        } else if (!(v[q] < v[p])) {
            p = q;
        }
    }
    if (peaks != stackPeaks) std::free(peaks);
    if (ne == 0) return kWidthsNoEdge;
    widths[0] = edges[0];
    for (int k = 1; k < ne; ++k) widths[k] = edges[k] - edges[k - 1];
    widths[ne] = count - edges[ne - 1];
    *elementCount = ne + 1;
    return 0;
}

// max - min of samples[from, to), from < to.
int RangePlain(const uint8_t* samples, int from, int to) {
    int mn = 255;
    int mx = 0;
    for (int i = from; i < to; ++i) {
        if (samples[i] < mn) mn = samples[i];
        if (samples[i] > mx) mx = samples[i];
    }
    return mx - mn;
}

int RangeFast(const uint8_t* samples, int from, int to) {
    int i = from;
    int mn = 255;
    int mx = 0;
#if defined(__SSE2__)
    if (i + 16 <= to) {
        __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + i));
        __m128i hi = lo;
        for (i += 16; i + 16 <= to; i += 16) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + i));
            lo = _mm_min_epu8(lo, x);
            hi = _mm_max_epu8(hi, x);
        }
        // The last block overlaps the ones before: min and max do not mind.
        if (i < to) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + to - 16));
            lo = _mm_min_epu8(lo, x);
            hi = _mm_max_epu8(hi, x);
        }
        i = to;
        uint8_t least, greatest;
        FoldMinMax(lo, hi, &least, &greatest);
        mn = least;
        mx = greatest;
    }
#endif
    for (; i < to; ++i) {
        if (samples[i] < mn) mn = samples[i];
        if (samples[i] > mx) mx = samples[i];
    }
    return mx - mn;
}

template <bool kFast>
int GlobalWidths(const uint8_t* samples, int count, int32_t* widths, int* elementCount,
                 int32_t* scratch) {
    if (samples == nullptr || widths == nullptr || elementCount == nullptr ||
        scratch == nullptr || count < 3)
        return kWidthsBadArgument;
    int mn = 255;
    int mx = 0;
    for (int i = 1; i <= count - 2; ++i) {
        if (samples[i] < mn) mn = samples[i];
        if (samples[i] > mx) mx = samples[i];
    }
    Thresholds th{false, mx - mn, 1, nullptr};
    return PeaksToWidths<kFast>(samples, count, (mn + mx) >> 1, th, widths, elementCount, scratch);
}

template <bool kFast>
int LocalWidths(const uint8_t* samples, int count, int32_t* widths, int* elementCount,
                int32_t* scratch, int* segmentLength, int segmentRanges[kLocalSegments]) {
    if (samples == nullptr || widths == nullptr || elementCount == nullptr ||
        scratch == nullptr || segmentLength == nullptr || segmentRanges == nullptr ||
        count < kLocalSegments)
        return kWidthsBadArgument;
    if (*segmentLength < 0) {
        const int len = count / kLocalSegments;
        for (int s = 0; s < kLocalSegments; ++s) {
            const int from = s * len;
            const int to = s == kLocalSegments - 1 ? count : from + len;
            segmentRanges[s] = kFast ? RangeFast(samples, from, to) : RangePlain(samples, from, to);
        }
        *segmentLength = len;
    }
    Thresholds th{true, 0, *segmentLength, segmentRanges};
    return PeaksToWidths<kFast>(samples, count, 128, th, widths, elementCount, scratch);
}

}  // namespace

int ProfileToWidthsGlobal(const uint8_t* samples, int count, int32_t* widths,
                          int* elementCount, int32_t* scratch) {
    return GlobalWidths<true>(samples, count, widths, elementCount, scratch);
}

int ProfileToWidthsLocal(const uint8_t* samples, int count, int32_t* widths,
                         int* elementCount, int32_t* scratch, int* segmentLength,
                         int segmentRanges[kLocalSegments]) {
    return LocalWidths<true>(samples, count, widths, elementCount, scratch, segmentLength,
                             segmentRanges);
}

int ProfileToWidthsGlobalPlain(const uint8_t* samples, int count, int32_t* widths,
                               int* elementCount, int32_t* scratch) {
    return GlobalWidths<false>(samples, count, widths, elementCount, scratch);
}

int ProfileToWidthsLocalPlain(const uint8_t* samples, int count, int32_t* widths,
                              int* elementCount, int32_t* scratch, int* segmentLength,
                              int segmentRanges[kLocalSegments]) {
    return LocalWidths<false>(samples, count, widths, elementCount, scratch, segmentLength,
                              segmentRanges);
}

}  // namespace vellum::linear
