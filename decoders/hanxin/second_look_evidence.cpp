// Finder-pattern evidence of the second look: a cheap row scan that decides
// which of the costlier views are worth building at all.
#include <algorithm>
#include <bit>
#include <cstdlib>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "decoders/hanxin/locate_points.h"
#include "decoders/hanxin/second_look.h"

namespace hx {

namespace {

// Cores narrower than this (in pixels) have modules under about 2.7 px,
// too small for the finder-ray test of the hypotheses.
constexpr int kSmallCore = 8;

// Two hits at the same place in rows at most two apart make one core (a core
// of three modules spans at least four rows even at 1.4 px per module).
constexpr int kStreak = 2;

// Small light cores per small dark core beyond which, without a dark core
// with rings, the small cores are light gaps between dark strokes. The
// enlarged reads of dark-on-light symbols without a ringed dark core show
// about as many dark small cores as light ones (at least half as many).
constexpr int64_t kGapRatio = 4;

// Small light cores per ringed one up to which they are taken for a
// light-on-dark symbol's cores. Where they are light gaps only, the enlarged
// light-on-dark reads show at most 4 and the gaps of Data Matrix and QR at
// 2-3 px more than 5; with small dark cores as well, the reads show at most
// 8 and the modules of a light-on-dark QR symbol about 18.
constexpr int64_t kGapsPerRinged = 5, kCoresPerRinged = 10;

// The pixel-noise test's share of single-pixel runs among the pixels of its
// rows (a quarter in white noise, under a tenth in the camera classes'
// symbols).
constexpr int64_t kSpeckleNum = 3, kSpeckleDen = 20;

// The run lengths of a binarized row, left to right, into runs (room for
// width of them); returns their number. Where a pixel differs from its left
// neighbour a run begins: sixteen pixels at a time, compared with the
// sixteen one pixel to the left, the differing ones as bits of a mask
// (plain: pixel by pixel).
size_t RowRuns(const uint8_t* row, int width, int* runs, bool plain) {
    size_t n = 0;
    int start = 0, x = 1;
#if defined(__SSE2__)
    if (!plain) {
        for (; x + 16 <= width; x += 16) {
            const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
            const __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x - 1));
            for (uint32_t d = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(here, left))) ^ 0xFFFFu; d != 0;
                 d &= d - 1) {
                const int at = x + std::countr_zero(d);
                runs[n++] = at - start;
                start = at;
            }
        }
    }
#else
    (void)plain;
#endif
    for (; x < width; ++x)
        if (row[x] != row[x - 1]) {
            runs[n++] = x - start;
            start = x;
        }
    runs[n++] = width - start;
    return n;
}

// False where the ratio test cannot take core for the three-module run
// beside the one-module runs next and far (its neighbour and the run at the
// other end): the test asks 14 c >= 5 t, 14 c <= 7 t and t <= 14 m <= 3 t
// of the total t, hence 5 m <= 3 c and c <= 7 m for each one-module run m.
// Cheaper than the test itself, which most runs of textures reach.
bool MayBeCore(int core, int next, int far) {
    return 5 * next <= 3 * core && core <= 7 * next && 5 * far <= 3 * core && core <= 7 * far;
}

// From the first pixel past the core (of colour coreColour) at (x, y) along
// the column in direction step: runs of the other colour, the core's, the
// other and the core's that make 3:1:1:1:1 with the core.
bool RingsAlongColumn(const uint8_t* binary, int width, int height, int x, int y, int step, int core,
                      uint8_t coreColour) {
    int w[5] = {core, 0, 0, 0, 0};
    for (int k = 1; k < 5; ++k) {
        const uint8_t want = k % 2 == 1 ? static_cast<uint8_t>(255 - coreColour) : coreColour;
        const int limit = 2 * core;
        while (y >= 0 && y < height && w[k] <= limit &&
               binary[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] == want) {
            ++w[k];
            y += step;
        }
        if (w[k] == 0 || w[k] > limit) return false;
        if (y < 0 || y >= height) return k == 4;
    }
    return ClassifyRuns(w) == 2;
}

// True when the box around the core's row run [x0, x1] and column run
// [y0, y1], widened by margin, has at most one pixel in eight of the core's
// colour on its outline: a finder core stands alone inside its inner ring,
// where the modules of Data Matrix and QR and the blocks of textures join
// their neighbours.
bool StandsAlone(const uint8_t* binary, int width, int height, int x0, int x1, int y0, int y1, int margin,
                 uint8_t coreColour) {
    x0 -= margin, x1 += margin, y0 -= margin, y1 += margin;
    if (x0 < 0 || y0 < 0 || x1 >= width || y1 >= height) return false;
    auto same = [&](int x, int y) {
        return binary[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] == coreColour ? 1 : 0;
    };
    int count = 0;
    for (int x = x0; x <= x1; ++x) count += same(x, y0) + same(x, y1);
    for (int y = y0 + 1; y < y1; ++y) count += same(x0, y) + same(x1, y);
    const int outline = 2 * (x1 - x0 + 1) + 2 * (y1 - y0 - 1);
    return 8 * count <= outline;
}

}  // namespace

namespace {

// The cheap tests before the ratio test: a core (first or last run) at least
// 3 px and twice its neighbour's width that MayBeCore.
bool MayBeWindow(const int w[5]) {
    const bool lastCore = w[4] >= 3 && w[4] >= 2 * w[3] - 1 && MayBeCore(w[4], w[3], w[0]);
    const bool firstCore = w[0] >= 3 && w[0] >= 2 * w[1] - 1 && MayBeCore(w[0], w[1], w[4]);
    return lastCore || firstCore;
}

#if defined(__SSE2__)
// MayBeWindow for the four windows of five runs that begin at runs[0..3],
// as the low four bits (runs[0..7] readable).
inline unsigned MayBeWindows4(const int* runs) {
    auto load = [runs](int k) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(runs + k)); };
    const __m128i w0 = load(0), w1 = load(1), w3 = load(3), w4 = load(4);
    const __m128i two = _mm_set1_epi32(2);
    auto times3 = [](__m128i x) { return _mm_add_epi32(_mm_add_epi32(x, x), x); };
    auto times5 = [](__m128i x) { return _mm_add_epi32(_mm_slli_epi32(x, 2), x); };
    auto times7 = [](__m128i x) { return _mm_sub_epi32(_mm_slli_epi32(x, 3), x); };
    // All lanes set where core c, next n and far f pass: c >= 3,
    // c >= 2 n - 1, 5 n <= 3 c, c <= 7 n, 5 f <= 3 c, c <= 7 f.
    auto core = [&](__m128i c, __m128i n, __m128i f) {
        const __m128i c3 = times3(c);
        const __m128i fails = _mm_or_si128(_mm_or_si128(_mm_cmpgt_epi32(times5(n), c3), _mm_cmpgt_epi32(c, times7(n))),
                                           _mm_or_si128(_mm_cmpgt_epi32(times5(f), c3), _mm_cmpgt_epi32(c, times7(f))));
        const __m128i wide = _mm_and_si128(_mm_cmpgt_epi32(c, two),
                                           _mm_cmpgt_epi32(_mm_add_epi32(c, two), _mm_add_epi32(n, n)));
        return _mm_andnot_si128(fails, wide);
    };
    const __m128i any = _mm_or_si128(core(w4, w3, w0), core(w0, w1, w4));
    return static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(any)));
}
#endif

FinderEvidence ScanFinderEvidenceAs(const uint8_t* binary, int width, int height, bool plain) {
    FinderEvidence ev;
    // A row holds at most width runs (and the four windows tested together
    // read up to three runs past the last).
    std::vector<int> runs(static_cast<size_t>(width) + 8);
    // Per polarity and column: the last row with a hit there and the length
    // of the streak of rows it continues.
    std::vector<int> lastRow[2], streak[2];
    for (int p = 0; p < 2; ++p) {
        lastRow[p].assign(static_cast<size_t>(width), -10);
        streak[p].assign(static_cast<size_t>(width), 0);
    }
    // Every second row, and the row after each one where a core passed the
    // ratio test and its vertical run: the rows of small cores come in pairs
    // where they matter, at half the cost in textures.
    bool patterned = false;
    for (int y = 0; y < height; y += (y % 2 == 1 || patterned) ? 1 : 2) {
        patterned = false;
        const uint8_t* row = binary + static_cast<size_t>(y) * static_cast<size_t>(width);
        const size_t count = RowRuns(row, width, runs.data(), plain);
        // The windows that pass the cheap tests.
        auto examine = [&](const int pos, const int* w) __attribute__((always_inline)) {
            const int type = ClassifyRuns(w);
            if (type == 0) return;
            const int core = type == 1 ? w[4] : w[0];
            if (core < 3) return;
            const int coreStart = type == 1 ? pos + w[0] + w[1] + w[2] + w[3] : pos;
            const int cx = coreStart + core / 2;
            const uint8_t colour = row[cx];
            // The core's vertical run through its centre.
            int up = y, down = y;
            while (up > 0 && y - up <= 2 * core &&
                   binary[static_cast<size_t>(up - 1) * static_cast<size_t>(width) + static_cast<size_t>(cx)] == colour)
                --up;
            while (down + 1 < height && down - y <= 2 * core &&
                   binary[static_cast<size_t>(down + 1) * static_cast<size_t>(width) + static_cast<size_t>(cx)] == colour)
                ++down;
            const int v = down - up + 1;
            if (2 * v < core || v > 2 * core) return;
            patterned = true;
            const int p = colour != 0 ? 1 : 0;
            const int tol = std::max(1, core / 3);
            int s = 0;
            for (int x = std::max(0, cx - tol); x <= std::min(width - 1, cx + tol); ++x) {
                const int last = lastRow[p][static_cast<size_t>(x)];
                if (last == y - 1 || last == y - 2) s = std::max(s, streak[p][static_cast<size_t>(x)]);
            }
            lastRow[p][static_cast<size_t>(cx)] = y;
            streak[p][static_cast<size_t>(cx)] = s + 1;
            if (s + 1 != kStreak) return;
            ++ev.loose[p];
            // Rings above or below the core as well: 3:1:1:1:1 along the column.
            const bool rings = RingsAlongColumn(binary, width, height, cx, up - 1, -1, v, colour) ||
                               RingsAlongColumn(binary, width, height, cx, down + 1, 1, v, colour);
            // Half a module beyond the runs clears the corners of a turned
            // core. Only the dark cores' count gates a view.
            if (StandsAlone(binary, width, height, coreStart, coreStart + core - 1, up, down, std::max(1, core / 6), colour)) {
                ++(p == 0 ? ev.alone : ev.aloneLight);
                if (rings) ++(p == 0 ? ev.aloneRings : ev.aloneLightRings);
            }
            if (rings) ++(p != 0 ? ev.light : ev.dark);
            if (core < kSmallCore) {
                ev.small[p].push_back({cx, y});
                ev.smallWidth[p] += core;
                if (rings) ++ev.smallRings[p];
            }
        };
        // Every window but the one beginning with the row's first run (which
        // may be cut by the image edge), left to right.
        size_t i = 1;
        int pos = count > 0 ? runs[0] : 0;
#if defined(__SSE2__)
        if (!plain) {
            // Four windows at a time. The runs past the row's last are read as
            // zero: a window that reaches them ends with a run of width 0,
            // neither a core nor a far run a core may have.
            std::fill_n(runs.data() + count, 4, 0);
            for (; i + 4 < count; i += 4) {
                unsigned pass = MayBeWindows4(runs.data() + i);
                int at = pos;
                for (size_t k = 0; pass != 0; at += runs[i + k], ++k, pass >>= 1)
                    if ((pass & 1) != 0) examine(at, runs.data() + i + k);
                pos += runs[i] + runs[i + 1] + runs[i + 2] + runs[i + 3];
            }
        }
#endif
        for (; i + 4 < count; pos += runs[i], ++i)
            if (MayBeWindow(runs.data() + i)) examine(pos, runs.data() + i);
    }
    return ev;
}

}  // namespace

FinderEvidence ScanFinderEvidence(const uint8_t* binary, int width, int height) {
    return ScanFinderEvidenceAs(binary, width, height, false);
}

FinderEvidence ScanFinderEvidencePlain(const uint8_t* binary, int width, int height) {
    return ScanFinderEvidenceAs(binary, width, height, true);
}

bool LightGapsOnly(const FinderEvidence& ev) {
    return ev.smallRings[0] == 0 &&
           kGapRatio * static_cast<int64_t>(ev.small[0].size()) < static_cast<int64_t>(ev.small[1].size());
}

bool RingedLightCores(const FinderEvidence& ev) {
    const int64_t perRinged = LightGapsOnly(ev) ? kGapsPerRinged : kCoresPerRinged;
    return perRinged * static_cast<int64_t>(ev.smallRings[1]) >= static_cast<int64_t>(ev.small[1].size());
}

bool LooksLikePixelNoise(const uint8_t* binary, int width, int height) {
    int64_t speckles = 0, scanned = 0;
    for (int y = 0; y < height; y += kNoiseRowStep) {
        const uint8_t* row = binary + static_cast<size_t>(y) * static_cast<size_t>(width);
        // A single-pixel run, neither the first run of the row nor its last:
        // a pixel unlike both its neighbours (a branch-free, vectorised count).
        int n = 0;
        for (int x = 1; x + 1 < width; ++x)
            n += static_cast<int>(row[x] != row[x - 1]) & static_cast<int>(row[x] != row[x + 1]);
        speckles += n;
        scanned += width;
    }
    return speckles * kSpeckleDen > scanned * kSpeckleNum;
}

bool SmallCoreRegion(const FinderEvidence& ev, int polarity, bool trim, int width, int height, Region* region) {
    std::vector<int> xs, ys;
    int widths = 0;
    for (int p = 0; p < 2; ++p) {
        if (polarity != 2 && p != polarity) continue;
        for (const Point& c : ev.small[p]) {
            xs.push_back(c.x);
            ys.push_back(c.y);
        }
        widths += ev.smallWidth[p];
    }
    const int n = static_cast<int>(xs.size());
    if (n < 2) return false;
    std::sort(xs.begin(), xs.end());
    std::sort(ys.begin(), ys.end());
    const int cut = trim ? n / 10 : 0;
    const int x0 = xs[static_cast<size_t>(cut)], x1 = xs[static_cast<size_t>(n - 1 - cut)];
    const int y0 = ys[static_cast<size_t>(cut)], y1 = ys[static_cast<size_t>(n - 1 - cut)];
    // Cores lie 5.5 modules inside the symbol's edges (7.8 along a turned
    // diagonal), the quiet zone adds a few; the trimmed tenth is won back by
    // a part of the box's size.
    const int module = std::max(1, (widths + 3 * n - 1) / (3 * n));
    const int margin = 14 * module + std::max(x1 - x0, y1 - y0) / (trim ? 6 : 8) + 8;
    region->left = std::max(0, x0 - margin);
    region->right = std::min(width, x1 + margin + 1);
    region->top = std::max(0, y0 - margin);
    region->bottom = std::min(height, y1 + margin + 1);
    return region->right > region->left && region->bottom > region->top;
}

}  // namespace hx
