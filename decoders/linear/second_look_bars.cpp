// Bar evidence for the line reader: the edges of one line (local extremes of
// the difference between neighbouring samples, above a threshold from the
// local contrast) matched against the edges of the line kBarReach away. A
// run of edges that all reappear there with the same polarity, shifted by
// nearly the same amount from one edge to the next, is what parallel bars
// leave; a QR symbol changes its module row within kBarReach pixels (modules
// up to 7 pixels), and noise or texture does not keep a common shift.
#include "decoders/linear/second_look_bars.h"

#include "decoders/linear/byte_lanes.h"

#include <bit>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vellum::linear {

namespace {

// Blocks of samples whose contrast sets the edge threshold.
constexpr int kBlock = 32;

}  // namespace

int32_t FindBarEdges(const uint8_t* p, const uint8_t* beside, int32_t n, int32_t divisor,
                     int32_t least, int32_t* edges) {
    if (n < 3) return 0;
    const int32_t blocks = (n + kBlock - 1) / kBlock;
    // Threshold per block: from the largest range of the block and its two
    // neighbours.
    int32_t range[(32767 + kBlock - 1) / kBlock + 2];
    for (int32_t b = 0; b < blocks; ++b) {
        uint8_t lo = 255, hi = 0;
        const int32_t end = (b + 1) * kBlock < n ? (b + 1) * kBlock : n;
        int32_t i = b * kBlock;
#if defined(__SSE2__)
        if (end - i == kBlock) {
            // A whole block: the least and greatest of its 32 samples by
            // halving a vector of them.
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16));
            FoldMinMax(_mm_min_epu8(a, c), _mm_max_epu8(a, c), &lo, &hi);
            i = end;
        }
#endif
        for (; i < end; ++i) {
            lo = p[i] < lo ? p[i] : lo;
            hi = p[i] > hi ? p[i] : hi;
        }
        range[b] = hi - lo;
    }
    // Noise: the mean difference across the line (bars hardly change
    // across it); an edge must stand three times above it.
    int32_t floor = least;
    if (beside != nullptr) {
        int64_t across = 0;
        int32_t i = 0;
#if defined(__SSE2__)
        // Sixteen absolute differences at a time, summed in two halves.
        __m128i sums = _mm_setzero_si128();
        for (; i + 16 <= n; i += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(beside + i));
            sums = _mm_add_epi64(sums, _mm_sad_epu8(a, c));
        }
        across = _mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums));
#endif
        for (; i < n; ++i) across += std::abs(int32_t{beside[i]} - p[i]);
        const int32_t noise = static_cast<int32_t>(across / n);
        if (3 * noise + least > floor) floor = 3 * noise + least;
    }
    int32_t count = 0;
    for (int32_t b = 0; b < blocks; ++b) {
        int32_t r = range[b];
        if (b > 0 && range[b - 1] > r) r = range[b - 1];
        if (b + 1 < blocks && range[b + 1] > r) r = range[b + 1];
        int32_t t = r / divisor;
        if (t < floor) t = floor;
        const int32_t end = (b + 1) * kBlock < n - 1 ? (b + 1) * kBlock : n - 1;
        if (t > 255) continue;  // no difference of two samples reaches it
        // The differences that reach the threshold, as bits (sixteen
        // samples at a time where SSE2 is there), then each of them tested.
        uint32_t reach = 0;
        int32_t i = b * kBlock;
#if defined(__SSE2__)
        const __m128i threshold = _mm_set1_epi8(static_cast<char>(t > 0 ? t : 0));
        for (; i + 16 <= end; i += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1));
            const __m128i d = _mm_or_si128(_mm_subs_epu8(a, c), _mm_subs_epu8(c, a));
            const __m128i at = _mm_cmpeq_epi8(_mm_max_epu8(d, threshold), d);  // d >= t
            reach |= static_cast<uint32_t>(_mm_movemask_epi8(at)) << (i - b * kBlock);
        }
#endif
        for (; i < end; ++i) {
            const int32_t cur = int32_t{p[i + 1]} - p[i];
            if (cur >= t || cur <= -t) reach |= 1u << (i - b * kBlock);
        }
        for (; reach != 0; reach &= reach - 1) {
            const int32_t x = b * kBlock + std::countr_zero(reach);
            const int32_t cur = int32_t{p[x + 1]} - p[x];
            const int32_t prev = x > 0 ? int32_t{p[x]} - p[x - 1] : 0;
            const int32_t next = x + 2 < n ? int32_t{p[x + 2]} - p[x + 1] : 0;
            int32_t rising = -1;
            if (cur > 0 && cur >= prev && cur > next) rising = 1;
            else if (cur < 0 && cur <= prev && cur < next) rising = 0;
            if (rising < 0) continue;
            if (beside != nullptr) {
                const int32_t u = std::abs(int32_t{beside[x]} - p[x]);
                const int32_t v = std::abs(int32_t{beside[x + 1]} - p[x + 1]);
                if (std::abs(cur) < (u < v ? v : u)) continue;
            }
            edges[count++] = 2 * x + rising;
        }
    }
    return count;
}


namespace {

// Edges in a row that must continue (no real symbol has fewer: the smallest
// cross about 22 edges between their quiet zones).
constexpr int kMinRun = 12;
// Shift change allowed from one edge to the next (perspective, pixel steps).
constexpr int kShiftSlack = 1;

// Whether `mid` (the edges of the line halfway) holds an edge of this
// polarity at about half the shift: x + shift / 2, within a pixel.
bool HalfwayToo(const int32_t* mid, int32_t nm, int32_t* low, int32_t x, int32_t sign,
                int32_t shift) {
    while (*low < nm && (mid[*low] >> 1) < x - kBarReach) ++*low;
    for (int32_t j = *low; j < nm; ++j) {
        const int32_t xm = mid[j] >> 1;
        if (xm > x + kBarReach) break;
        if ((mid[j] & 1) == sign && std::abs(2 * (xm - x) - shift) <= 2) return true;
    }
    return false;
}

// The longest run of consecutive edges of a, alternating in polarity, that
// all reappear in b (same polarity, shifted by at most kBarReach, the shift
// changing by at most kShiftSlack from one edge to the next) and, when mid
// is given, halfway between at half the shift, stopping once the run
// reaches kMinRun. A run never holds two neighbouring edges of a of the same
// polarity, so stretches of a alternating for fewer than kMinRun edges are
// passed over: the answer may then be shorter than the longest run, but it
// reaches kMinRun exactly when that run does.
int LongestRun(const int32_t* a, int32_t na, const int32_t* b, int32_t nb, const int32_t* mid,
               int32_t nm) {
    int best = 0, run = 0;
    int32_t shift = 0, lastSign = -1;
    int32_t low = 0;     // first edge of b at or after x - kBarReach
    int32_t lowMid = 0;  // the same in mid
    int32_t stretchEnd = 0;  // the end of the alternating stretch edge i is in
    for (int32_t i = 0; i < na && best < kMinRun; ++i) {
        if (i == stretchEnd) {
            stretchEnd = i + 1;
            while (stretchEnd < na && (a[stretchEnd] & 1) != (a[stretchEnd - 1] & 1)) ++stretchEnd;
            if (stretchEnd - i < kMinRun) {
                // No run reaches kMinRun in it; the next stretch starts afresh.
                run = 0;
                i = stretchEnd - 1;
                continue;
            }
        }
        const int32_t x = a[i] >> 1, sign = a[i] & 1;
        while (low < nb && (b[low] >> 1) < x - kBarReach) ++low;
        if (run > 0 && sign == lastSign) run = 0;  // bars alternate
        // Within the run the shift may change a little; a new run may start
        // at any shift up to kBarReach (nearest edge first).
        int32_t found = -1, foundShift = 0;
        int32_t bestDistance = 1 << 30;
        for (int32_t j = low; j < nb; ++j) {
            const int32_t xb = b[j] >> 1;
            if (xb > x + kBarReach) break;
            if ((b[j] & 1) != sign) continue;
            const int32_t s = xb - x;
            const int32_t distance = run > 0 ? std::abs(s - shift) : std::abs(s);
            if (run > 0 && distance > kShiftSlack) continue;
            if (distance >= bestDistance) continue;
            if (mid != nullptr && !HalfwayToo(mid, nm, &lowMid, x, sign, s)) continue;
            bestDistance = distance;
            found = j;
            foundShift = s;
        }
        if (found >= 0) {
            ++run;
            shift = foundShift;
            lastSign = sign;
            best = run > best ? run : best;
        } else {
            run = 0;
        }
    }
    return best;
}

}  // namespace

bool BarScratch::Allocate(int32_t n) {
    length = n;
    line = static_cast<uint8_t*>(std::malloc(5 * static_cast<size_t>(n)));
    edges = static_cast<int32_t*>(std::malloc(4 * static_cast<size_t>(n) * sizeof(int32_t)));
    if (line != nullptr && edges != nullptr) return true;
    Release();
    return false;
}

void BarScratch::Release() {
    std::free(line);
    std::free(edges);
    line = nullptr;
    edges = nullptr;
    length = 0;
}

bool LineCrossesBars(const uint8_t* image, int32_t width, int32_t height, int32_t stride,
                     bool columns, int32_t at, BarScratch* scratch) {
    const int32_t length = columns ? height : width;
    const int32_t across = columns ? width : height;
    if (across < 2 * kBarReach || length > scratch->length) return true;
    // The line and its two neighbours kBarReach away (those inside the image).
    const int32_t others[2] = {at - kBarReach, at + kBarReach};
    const auto lineAt = [&](int32_t k, int slot) -> const uint8_t* {
        if (!columns) return image + static_cast<size_t>(k) * stride;
        uint8_t* out = scratch->line + static_cast<size_t>(slot) * length;
        for (int32_t y = 0; y < height; ++y) out[y] = image[static_cast<size_t>(y) * stride + k];
        return out;
    };
    int32_t* mine = scratch->edges;
    const int32_t next = at + 1 < across ? at + 1 : at - 1;
    const uint8_t* here = lineAt(at, 0);
    const uint8_t* beside = lineAt(next, 1);
    const int32_t count = FindBarEdges(here, beside, length, 8, 5, mine);
    if (count < kMinRun) return false;
    // A run holds consecutive edges of this line alternating in polarity:
    // without kMinRun of them in a row no other line can make one.
    int alternating = 1, longest = 1;
    for (int32_t i = 1; i < count && longest < kMinRun; ++i) {
        alternating = (mine[i] & 1) != (mine[i - 1] & 1) ? alternating + 1 : 1;
        longest = alternating > longest ? alternating : longest;
    }
    if (longest < kMinRun) return false;
    for (int slot = 0; slot < 2; ++slot) {
        const int32_t k = others[slot];
        if (k < 0 || k >= across) continue;
        int32_t* theirs = scratch->edges + static_cast<size_t>(slot + 1) * length;
        const int32_t n = FindBarEdges(lineAt(k, slot + 2), nullptr, length, 16, 3, theirs);
        if (LongestRun(mine, count, theirs, n, nullptr, 0) < kMinRun) continue;
        // Bars also cross the line halfway, at half the shift; a QR symbol's
        // or a checkerboard's rows there repeat one of the two lines.
        int32_t* halfway = scratch->edges + 3 * static_cast<size_t>(length);
        const int32_t h = at + (k - at) / 2;
        const int32_t m = FindBarEdges(lineAt(h, 4), nullptr, length, 16, 3, halfway);
        if (LongestRun(mine, count, theirs, n, halfway, m) >= kMinRun) return true;
    }
    return false;
}

}  // namespace vellum::linear
