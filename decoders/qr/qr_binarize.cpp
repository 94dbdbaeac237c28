#include "decoders/qr/qr_binarize.h"

#include "decoders/framework/avx2_clones.h"
#include "decoders/framework/image_ops.h"

#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// On x86-64 the row loops also have AVX2 versions, chosen at run time.
#if defined(__x86_64__) && defined(__GNUC__) && defined(__SSE2__)
#define VELLUM_QR_ROW_AVX2 1
#include <immintrin.h>
#endif
// Without clones (under the thread sanitizer) the explicit AVX2 loops below
// are still chosen at the first call.

namespace vellum::qr {

namespace {

// Squared Sobel gradient at column x of the row `mid` (rows up and dn beside it).
inline int32_t EdgeEnergy(const uint8_t* up, const uint8_t* mid, const uint8_t* dn, int x) {
    const int gx = 2 * (mid[x - 1] - mid[x + 1]) + up[x - 1] + dn[x - 1] - up[x + 1] - dn[x + 1];
    const int gy = 2 * (up[x] - dn[x]) + up[x - 1] + up[x + 1] - dn[x - 1] - dn[x + 1];
    return gx * gx + gy * gy;
}

}  // namespace

int BuildEdgeMask(const uint8_t* image, int width, int height, int stride, uint8_t* mask) {
    if (image == nullptr || mask == nullptr || width < 0 || height < 0) return -5;
    if (stride < width) stride = width;
    // The energy is computed twice, for the reference and for the mask,
    // rather than kept: a frame's worth of int32 costs more to allocate,
    // clear and read back than the few operations per pixel. The frame's
    // outermost rows and columns have no energy (0), which neither counts
    // for the reference (> 70) nor passes it.
    uint64_t sum = 0;
    uint32_t n = 0;
    const int y0 = height / 4, y1 = height / 4 + 2 * (height / 4);
    const int x0 = width / 4, x1 = 3 * (width / 4);
    const int ey0 = y0 > 1 ? y0 : 1, ey1 = y1 < height - 1 ? y1 : height - 1;
    const int ex0 = x0 > 1 ? x0 : 1, ex1 = x1 < width - 1 ? x1 : width - 1;
    for (int y = ey0; y < ey1; ++y) {
        const uint8_t* up = image + static_cast<size_t>(y - 1) * stride;
        const uint8_t* mid = up + stride;
        const uint8_t* dn = mid + stride;
        for (int x = ex0; x < ex1; ++x) {
            const int32_t e = EdgeEnergy(up, mid, dn, x);
            if (e > 70) {
                sum += static_cast<uint32_t>(e);
                ++n;
            }
        }
    }
    // An energy is at most 2 * 1020^2, so the reference fits an int32 and the
    // comparison stays in 32-bit lanes.
    const int32_t reference = n == 0 ? 4096 : static_cast<int32_t>(sum / n);
    std::memset(mask, 0, static_cast<size_t>(stride) * height);
    for (int y = 1; y + 1 < height; ++y) {
        const uint8_t* up = image + static_cast<size_t>(y - 1) * stride;
        const uint8_t* mid = up + stride;
        const uint8_t* dn = mid + stride;
        uint8_t* m = mask + static_cast<size_t>(y) * stride;
        for (int x = 1; x + 1 < width; ++x) m[x] = EdgeEnergy(up, mid, dn, x) > reference ? 255 : 0;
    }
    return 0;
}

int MeasureEdgeWindow(const uint8_t* pixels, const uint8_t* mask, int width, int height,
                      int stride, int* threshold, uint8_t* meanGrey) {
    if (pixels == nullptr || mask == nullptr || width <= 0 || height <= 0) return -5;
    if (stride < width) stride = width;
    uint64_t all = 0, edgeSum = 0;
    uint32_t edges = 0;
    for (int y = 0; y < height; ++y) {
        const uint8_t* p = pixels + static_cast<size_t>(y) * stride;
        const uint8_t* m = mask + static_cast<size_t>(y) * stride;
        // Sums without a branch over runs of at most 65536 pixels (32 bits
        // hold them), added to the 64-bit totals.
        for (int x0 = 0; x0 < width; x0 += 65536) {
            const int x1 = width - x0 > 65536 ? x0 + 65536 : width;
            uint32_t runAll = 0, runEdge = 0, runEdges = 0;
            for (int x = x0; x < x1; ++x) {
                const uint32_t edge = m[x] == 255 ? 1u : 0u;
                runAll += p[x];
                runEdge += p[x] * edge;
                runEdges += edge;
            }
            all += runAll;
            edgeSum += runEdge;
            edges += runEdges;
        }
    }
    if (meanGrey != nullptr)
        *meanGrey = static_cast<uint8_t>(all / (static_cast<uint64_t>(width) * height));
    if (threshold != nullptr) *threshold = edges == 0 ? -1 : static_cast<int>(edgeSum / edges);
    return 0;
}

namespace {

struct TileWindow {
    int origin;
    int width;
    int height;
    int threshold;
    uint8_t mean;
};

}  // namespace

int BuildEdgeThresholdMap(const uint8_t* image, int width, int height, int stride, int tileWidth,
                          int tileHeight, uint8_t* map) {
    if (image == nullptr || map == nullptr || width < 1 || height < 1 || tileWidth < 1 ||
        tileHeight < 1)
        return -5;
    if (stride < width) stride = width;
    auto* mask = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(stride) * height));
    if (mask == nullptr) return -4;
    int status = BuildEdgeMask(image, width, height, stride, mask);
    if (status != 0) {
        std::free(mask);
        return status;
    }
    const int d = tileWidth < width ? tileWidth : width;
    const int e = tileHeight < height ? tileHeight : height;
    const int g = width / d + (width % d != 0 ? 1 : 0);
    const int rows = height / e + (height % e != 0 ? 1 : 0);
    const int a = width % d != 0 ? width % d : d;
    const int b = height % e != 0 ? height % e : e;
    const int hw = d / 2, hh = e / 2;
    auto* tiles = static_cast<TileWindow*>(std::malloc(sizeof(TileWindow) * static_cast<size_t>(g) * rows));
    if (tiles == nullptr) {
        std::free(mask);
        return -4;
    }
    uint64_t thresholdSum = 0;
    uint32_t thresholdCount = 0;
    for (int j = 0; j < rows; ++j) {
        for (int i = 0; i < g; ++i) {
            int ox = i * d, oy = j * e, w, h;
            if (g < 2 || rows < 2) {
                w = i == g - 1 ? a : d;
                h = j == rows - 1 ? b : e;
            } else {
                if (i == 0) w = d + hw;
                else if (i == g - 1) {
                    ox -= hw;
                    w = hw + a;
                } else {
                    ox -= hw;
                    w = d + hw + (i == g - 2 ? a : hw);
                }
                if (j == 0) h = e + hh;
                else if (j == rows - 1) {
                    oy -= hh;
                    h = hh + b;
                } else {
                    oy -= hh;
                    h = e + hh + (j == rows - 2 ? b : hh);
                }
            }
            TileWindow& t = tiles[j * g + i];
            t.origin = oy * stride + ox;
            t.width = w;
            t.height = h;
            MeasureEdgeWindow(image + t.origin, mask + t.origin, w, h, stride, &t.threshold, &t.mean);
            if (t.threshold != -1) {
                thresholdSum += static_cast<uint32_t>(t.threshold);
                ++thresholdCount;
            }
        }
    }
    const int global = thresholdCount == 0 ? 127 : static_cast<uint8_t>(thresholdSum / thresholdCount);
    for (int t = 0; t < g * rows; ++t) {
        const TileWindow& w = tiles[t];
        int value = w.threshold;
        if (value == -1) value = w.mean > global ? 0 : 255;
        for (int y = 0; y < w.height; ++y)
            std::memset(map + w.origin + static_cast<size_t>(y) * stride, value, static_cast<size_t>(w.width));
    }
    std::free(tiles);
    std::free(mask);
    return 0;
}

namespace {

// Window layout of the tile grid: the same windows BuildEdgeThresholdMap
// measures, as pixel ranges per tile column and per tile row.
struct Span {
    int begin;
    int end;  // one past
};

// Tile columns (or rows) of a frame side: d the tile size, count the tiles,
// last the last tile's size; `grid` false when the other direction has one
// tile only (windows are then the tiles themselves).
void TileSpans(int size, int tile, bool grid, Span* spans, int* count) {
    const int d = tile < size ? tile : size;
    const int n = size / d + (size % d != 0 ? 1 : 0);
    const int last = size % d != 0 ? size % d : d;
    const int half = d / 2;
    for (int i = 0; i < n; ++i) {
        int o = i * d, w;
        if (!grid) w = i == n - 1 ? last : d;
        else if (i == 0) w = d + half;
        else if (i == n - 1) {
            o -= half;
            w = half + last;
        } else {
            o -= half;
            w = d + half + (i == n - 2 ? last : half);
        }
        spans[i] = Span{o, o + w};
    }
    *count = n;
}

// The sorted distinct window borders of one side: the cells between two of
// them lie wholly inside or wholly outside every window.
int CellBorders(const Span* spans, int n, int* borders) {
    int k = 0;
    for (int i = 0; i < n; ++i) {
        borders[k++] = spans[i].begin;
        borders[k++] = spans[i].end;
    }
    // At most 2 * 17 borders per side for the frame grid: insertion sort.
    for (int i = 1; i < k; ++i) {
        const int v = borders[i];
        int j = i - 1;
        while (j >= 0 && borders[j] > v) {
            borders[j + 1] = borders[j];
            --j;
        }
        borders[j + 1] = v;
    }
    int u = 0;
    for (int i = 0; i < k; ++i)
        if (u == 0 || borders[u - 1] != borders[i]) borders[u++] = borders[i];
    return u;
}

int CellOf(const int* borders, int n, int v) {
    int c = 0;
    while (c + 1 < n && borders[c + 1] <= v) ++c;
    return c;
}

struct CellSums {
    uint64_t all;
    uint64_t edge;
    uint64_t edges;
};

// Row scratch of the frame pass: the Sobel filter split into its vertical
// smoothing and difference (16 bits hold both) and the energies of a row.
struct RowScratch {
    int16_t* smooth;
    int16_t* diff;
    int32_t* energy;
    // Per column, over the rows of the current cell row (256 at most between
    // two flushes, so 16 bits hold them): grey, grey of the edge pixels, and
    // the number of edge pixels.
    uint16_t* colAll;
    uint16_t* colEdge;
    uint16_t* colEdges;
};

// Adds the column sums to the cells of one cell row and clears them.
void FlushColumns(RowScratch* r, const int* xb, int xc, int width, CellSums* rowSums) {
    for (int cx = 0; cx < xc; ++cx) {
        uint32_t all = 0, edge = 0, edges = 0;
        for (int x = xb[cx]; x < xb[cx + 1]; ++x) {
            all += r->colAll[x];
            edge += r->colEdge[x];
            edges += r->colEdges[x];
        }
        rowSums[cx].all += all;
        rowSums[cx].edge += edge;
        rowSums[cx].edges += edges;
    }
    const size_t bytes = sizeof(uint16_t) * static_cast<size_t>(width);
    std::memset(r->colAll, 0, bytes);
    std::memset(r->colEdge, 0, bytes);
    std::memset(r->colEdges, 0, bytes);
}

VELLUM_AVX2_CLONES void BinarizeRow(const uint8_t* p, const uint8_t* level, int width, uint8_t* o) {
    for (int x = 0; x < width; ++x) o[x] = p[x] < level[x] ? 0 : 255;
}

VELLUM_AVX2_CLONES void AddGrey(const uint8_t* __restrict mid, int width, uint16_t* __restrict all) {
    for (int x = 0; x < width; ++x) all[x] = static_cast<uint16_t>(all[x] + mid[x]);
}

// Vertical halves of the Sobel filter for row y (1 .. height - 2):
// s = up + 2 mid + dn and d = up - dn, so that gx = s[x-1] - s[x+1] and
// gy = d[x-1] + 2 d[x] + d[x+1] (the values EdgeEnergy combines).
VELLUM_AVX2_CLONES void SmoothRowAdding(const uint8_t* __restrict up, const uint8_t* __restrict mid, const uint8_t* __restrict dn,
                     int width, int16_t* __restrict s, int16_t* __restrict d, uint16_t* __restrict all) {
    for (int x = 0; x < width; ++x) {
        s[x] = static_cast<int16_t>(up[x] + 2 * mid[x] + dn[x]);
        d[x] = static_cast<int16_t>(up[x] - dn[x]);
        all[x] = static_cast<uint16_t>(all[x] + mid[x]);
    }
}

VELLUM_AVX2_CLONES void SmoothRow(const uint8_t* __restrict up, const uint8_t* __restrict mid, const uint8_t* __restrict dn,
               int width, int16_t* __restrict s, int16_t* __restrict d) {
    for (int x = 0; x < width; ++x) {
        s[x] = static_cast<int16_t>(up[x] + 2 * mid[x] + dn[x]);
        d[x] = static_cast<int16_t>(up[x] - dn[x]);
    }
}

// With `addGrey` the row's grey is also added to the column sums.
void RowSmooth(const uint8_t* mid, int width, int stride, RowScratch* r, bool addGrey) {
    if (addGrey) SmoothRowAdding(mid - stride, mid, mid + stride, width, r->smooth, r->diff, r->colAll);
    else SmoothRow(mid - stride, mid, mid + stride, width, r->smooth, r->diff);
}

inline int32_t SmoothEnergy(const int16_t* s, const int16_t* d, int x) {
    const int16_t gx = static_cast<int16_t>(s[x - 1] - s[x + 1]);
    const int16_t gy = static_cast<int16_t>(d[x - 1] + 2 * d[x] + d[x + 1]);
    return static_cast<int32_t>(gx) * gx + static_cast<int32_t>(gy) * gy;
}

#if defined(__SSE2__)
// Energies at x .. x + 7: gx and gy interleaved, and one multiply-add of
// 16-bit pairs gives gx * gx + gy * gy in 32 bits (at most 2 * 1020^2).
inline void SmoothEnergy8(const int16_t* s, const int16_t* d, int x, __m128i* lo, __m128i* hi) {
    const __m128i sl = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x - 1));
    const __m128i sr = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x + 1));
    const __m128i dl = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + x - 1));
    const __m128i dm = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + x));
    const __m128i dr = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + x + 1));
    const __m128i gx = _mm_sub_epi16(sl, sr);
    const __m128i gy = _mm_add_epi16(_mm_add_epi16(dl, dr), _mm_add_epi16(dm, dm));
    const __m128i a = _mm_unpacklo_epi16(gx, gy), b = _mm_unpackhi_epi16(gx, gy);
    *lo = _mm_madd_epi16(a, a);
    *hi = _mm_madd_epi16(b, b);
}
#endif

#if defined(VELLUM_QR_ROW_AVX2)
// SmoothEnergy8 over sixteen pixels; the unpacks and multiply-adds work
// within 128-bit halves, so lo holds x .. x+3 and x+8 .. x+11, hi the rest.
__attribute__((target("avx2"))) inline void SmoothEnergy16(const int16_t* s, const int16_t* d, int x, __m256i* lo,
                                                           __m256i* hi) {
    const __m256i sl = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + x - 1));
    const __m256i sr = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + x + 1));
    const __m256i dl = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + x - 1));
    const __m256i dm = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + x));
    const __m256i dr = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + x + 1));
    const __m256i gx = _mm256_sub_epi16(sl, sr);
    const __m256i gy = _mm256_add_epi16(_mm256_add_epi16(dl, dr), _mm256_add_epi16(dm, dm));
    const __m256i a = _mm256_unpacklo_epi16(gx, gy), b = _mm256_unpackhi_epi16(gx, gy);
    *lo = _mm256_madd_epi16(a, a);
    *hi = _mm256_madd_epi16(b, b);
}

// Sixteen pixels at a time: the unpacks, multiply-adds and packs all work
// within 128-bit halves, so the packed flags come out in pixel order.
// Returns the first column left to do.
__attribute__((target("avx2"))) int AddRowEdgesAvx2(const uint8_t* mid, int width, int32_t reference,
                                                     const int16_t* s, const int16_t* d, uint16_t* edge,
                                                     uint16_t* edges) {
    const __m256i ref = _mm256_set1_epi32(reference);
    int x = 1;
    for (; x + 17 <= width; x += 16) {
        __m256i lo, hi;
        SmoothEnergy16(s, d, x, &lo, &hi);
        const __m256i over = _mm256_packs_epi32(_mm256_cmpgt_epi32(lo, ref), _mm256_cmpgt_epi32(hi, ref));
        const __m256i grey = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(mid + x)));
        auto* pe = reinterpret_cast<__m256i*>(edge + x);
        auto* pn = reinterpret_cast<__m256i*>(edges + x);
        _mm256_storeu_si256(pe, _mm256_add_epi16(_mm256_loadu_si256(pe), _mm256_and_si256(over, grey)));
        _mm256_storeu_si256(pn, _mm256_sub_epi16(_mm256_loadu_si256(pn), over));
    }
    return x;
}

// Energies at x0 .. x1 - 1, sixteen at a time; returns the first column left.
__attribute__((target("avx2"))) int RowEnergiesAvx2(const int16_t* s, const int16_t* d, int x0, int x1,
                                                     int32_t* e) {
    int x = x0;
    for (; x + 16 <= x1; x += 16) {
        // lo holds x .. x+3 and x+8 .. x+11, hi x+4 .. x+7 and x+12 .. x+15.
        __m256i lo, hi;
        SmoothEnergy16(s, d, x, &lo, &hi);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(e + x), _mm256_permute2x128_si256(lo, hi, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(e + x + 8), _mm256_permute2x128_si256(lo, hi, 0x31));
    }
    return x;
}

bool g_wideRows = true;

bool HasAvx2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has && g_wideRows;
}
#endif

// Energies of row y (1 .. height - 2) at columns x0 .. x1 - 1 (1 <= x0,
// x1 <= width - 1).
void RowEnergies(const uint8_t* mid, int x0, int x1, int stride, RowScratch* r) {
    if (x0 >= x1) return;
    SmoothRow(mid - stride + x0 - 1, mid + x0 - 1, mid + stride + x0 - 1, x1 - x0 + 2, r->smooth + x0 - 1,
              r->diff + x0 - 1);
    const int16_t* s = r->smooth;
    const int16_t* d = r->diff;
    int32_t* e = r->energy;
    int x = x0;
#if defined(VELLUM_QR_ROW_AVX2)
    if (HasAvx2()) x = RowEnergiesAvx2(s, d, x0, x1, e);
#endif
#if defined(__SSE2__)
    for (; x + 8 <= x1; x += 8) {
        __m128i lo, hi;
        SmoothEnergy8(s, d, x, &lo, &hi);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(e + x), lo);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(e + x + 4), hi);
    }
#endif
    for (; x < x1; ++x) e[x] = SmoothEnergy(s, d, x);
}

// Adds row y's edge pixels (energy above the reference; columns 1 ..
// width - 2) to the column sums: their grey and their count (and, with
// `addGrey`, the grey of every pixel of the row).

void AddRowEdges(const uint8_t* mid, int width, int stride, int32_t reference, RowScratch* r, bool addGrey) {
    RowSmooth(mid, width, stride, r, addGrey);
    const int16_t* s = r->smooth;
    const int16_t* d = r->diff;
    uint16_t* edge = r->colEdge;
    uint16_t* edges = r->colEdges;
    int x = 1;
#if defined(VELLUM_QR_ROW_AVX2)
    if (HasAvx2()) x = AddRowEdgesAvx2(mid, width, reference, s, d, edge, edges);
#endif
#if defined(__SSE2__)
    const __m128i ref = _mm_set1_epi32(reference);
    const __m128i zero = _mm_setzero_si128();
    for (; x + 9 <= width; x += 8) {
        __m128i lo, hi;
        SmoothEnergy8(s, d, x, &lo, &hi);
        // -1 in the 16-bit lanes of edge pixels.
        const __m128i over = _mm_packs_epi32(_mm_cmpgt_epi32(lo, ref), _mm_cmpgt_epi32(hi, ref));
        const __m128i grey = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(mid + x)), zero);
        auto* pe = reinterpret_cast<__m128i*>(edge + x);
        auto* pn = reinterpret_cast<__m128i*>(edges + x);
        _mm_storeu_si128(pe, _mm_add_epi16(_mm_loadu_si128(pe), _mm_and_si128(over, grey)));
        _mm_storeu_si128(pn, _mm_sub_epi16(_mm_loadu_si128(pn), over));
    }
#endif
    for (; x + 1 < width; ++x) {
        const uint16_t over = SmoothEnergy(s, d, x) > reference ? 1 : 0;
        edges[x] = static_cast<uint16_t>(edges[x] + over);
        edge[x] = static_cast<uint16_t>(edge[x] + over * mid[x]);
    }
}

// Sum and number of the energies above 70 (n at most 1024: 32 bits hold the sum).
VELLUM_AVX2_CLONES void SumOver70(const int32_t* __restrict e, int n, uint32_t* sum, uint32_t* count) {
    uint32_t runSum = 0, runCount = 0;
    for (int x = 0; x < n; ++x) {
        const uint32_t over = e[x] > 70 ? 1u : 0u;
        runSum += over * static_cast<uint32_t>(e[x]);
        runCount += over;
    }
    *sum = runSum;
    *count = runCount;
}

// Energy reference level over the central block, as BuildEdgeMask takes it.
int32_t EdgeReference(const uint8_t* image, int width, int height, int stride, RowScratch* r) {
    const int y0 = height / 4, y1 = height / 4 + 2 * (height / 4);
    const int x0 = width / 4, x1 = 3 * (width / 4);
    const int ey0 = y0 > 1 ? y0 : 1, ey1 = y1 < height - 1 ? y1 : height - 1;
    const int ex0 = x0 > 1 ? x0 : 1, ex1 = x1 < width - 1 ? x1 : width - 1;
    uint64_t sum = 0;
    uint32_t n = 0;
    for (int y = ey0; y < ey1; ++y) {
        RowEnergies(image + static_cast<size_t>(y) * stride, ex0, ex1, stride, r);
        // Chunks of 1024 energies keep the sum in 32 bits (each is below 2^21).
        for (int c0 = ex0; c0 < ex1; c0 += 1024) {
            const int c1 = ex1 - c0 > 1024 ? c0 + 1024 : ex1;
            uint32_t runSum = 0, runCount = 0;
            SumOver70(r->energy + c0, c1 - c0, &runSum, &runCount);
            sum += runSum;
            n += runCount;
        }
    }
    return n == 0 ? 4096 : static_cast<int32_t>(sum / n);
}

}  // namespace

// The frame's binarization computes what BuildEdgeThresholdMap and
// BinarizeByThresholdMap compute, without the mask and the map: the window
// borders cut the frame into cells, one pass sums grey, edge grey and edge
// count per cell, each window's statistics are the sums of its cells, and
// each cell takes the value of the last window that covers it.
int BinarizeFrame(const uint8_t* image, int width, int height, int stride, uint8_t* out) {
    if (image == nullptr || out == nullptr || width < 1 || height < 1) return -5;
    if (stride < width) stride = width;
    const int tileWidth = width / 16, tileHeight = height / 16;
    if (tileWidth < 1 || tileHeight < 1) return -5;
    // Tiles of width / 16 make at most 31 columns (1-pixel tiles of a
    // 31-pixel frame); rows likewise.
    constexpr int kMaxTiles = 32;
    Span cols[kMaxTiles], rows[kMaxTiles];
    int g = 0, n = 0;
    {
        const int d = tileWidth < width ? tileWidth : width;
        const int e = tileHeight < height ? tileHeight : height;
        const int gc = width / d + (width % d != 0 ? 1 : 0);
        const int rc = height / e + (height % e != 0 ? 1 : 0);
        const bool grid = gc >= 2 && rc >= 2;
        TileSpans(width, tileWidth, grid, cols, &g);
        TileSpans(height, tileHeight, grid, rows, &n);
    }
    int xb[2 * kMaxTiles + 1], yb[2 * kMaxTiles + 1];
    const int xc = CellBorders(cols, g, xb) - 1;  // cells per side
    const int yc = CellBorders(rows, n, yb) - 1;
    // Cells of each window.
    int colCell0[kMaxTiles], colCell1[kMaxTiles], rowCell0[kMaxTiles], rowCell1[kMaxTiles];
    for (int i = 0; i < g; ++i) {
        colCell0[i] = CellOf(xb, xc + 1, cols[i].begin);
        colCell1[i] = CellOf(xb, xc + 1, cols[i].end - 1) + 1;
    }
    for (int j = 0; j < n; ++j) {
        rowCell0[j] = CellOf(yb, yc + 1, rows[j].begin);
        rowCell1[j] = CellOf(yb, yc + 1, rows[j].end - 1) + 1;
    }
    const size_t cells = static_cast<size_t>(xc) * yc;
    auto* sums = static_cast<CellSums*>(std::calloc(cells, sizeof(CellSums)));
    const size_t w = static_cast<size_t>(width);
    auto* scratch = static_cast<uint8_t*>(std::calloc(w, 14));
    auto* values = static_cast<uint8_t*>(std::malloc(cells));
    if (sums == nullptr || scratch == nullptr || values == nullptr) {
        std::free(sums);
        std::free(scratch);
        std::free(values);
        return -4;
    }
    RowScratch rs{reinterpret_cast<int16_t*>(scratch), reinterpret_cast<int16_t*>(scratch + 2 * w),
                  reinterpret_cast<int32_t*>(scratch + 4 * w), reinterpret_cast<uint16_t*>(scratch + 8 * w),
                  reinterpret_cast<uint16_t*>(scratch + 10 * w), reinterpret_cast<uint16_t*>(scratch + 12 * w)};

    const int32_t reference = EdgeReference(image, width, height, stride, &rs);
    // Pass over the frame: each row's grey, edge grey and edge flags are
    // added to per-column sums, which go to the cells at the end of each
    // cell row. The outermost rows and columns hold no edge pixel.
    for (int cy = 0; cy < yc; ++cy) {
        CellSums* rowSums = sums + static_cast<size_t>(cy) * xc;
        int pending = 0;
        for (int y = yb[cy]; y < yb[cy + 1]; ++y) {
            const uint8_t* __restrict mid = image + static_cast<size_t>(y) * stride;
            if (y >= 1 && y + 1 < height) {
                AddRowEdges(mid, width, stride, reference, &rs, true);
            } else {
                AddGrey(mid, width, rs.colAll);
            }
            if (++pending == 256) {
                FlushColumns(&rs, xb, xc, width, rowSums);
                pending = 0;
            }
        }
        if (pending > 0) FlushColumns(&rs, xb, xc, width, rowSums);
    }

    // Window statistics from the cells, in row-major tile order, as the map
    // builder measures them.
    int thresholds[kMaxTiles * kMaxTiles];
    uint8_t means[kMaxTiles * kMaxTiles];
    uint64_t thresholdSum = 0;
    uint32_t thresholdCount = 0;
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < g; ++i) {
            uint64_t all = 0, edge = 0, edges = 0;
            for (int cy = rowCell0[j]; cy < rowCell1[j]; ++cy)
                for (int cx = colCell0[i]; cx < colCell1[i]; ++cx) {
                    const CellSums& c = sums[static_cast<size_t>(cy) * xc + cx];
                    all += c.all;
                    edge += c.edge;
                    edges += c.edges;
                }
            const uint64_t area = static_cast<uint64_t>(cols[i].end - cols[i].begin) *
                                  static_cast<uint64_t>(rows[j].end - rows[j].begin);
            means[j * g + i] = static_cast<uint8_t>(all / area);
            const int t = edges == 0 ? -1 : static_cast<int>(edge / edges);
            thresholds[j * g + i] = t;
            if (t != -1) {
                thresholdSum += static_cast<uint32_t>(t);
                ++thresholdCount;
            }
        }
    }
    const int global = thresholdCount == 0 ? 127 : static_cast<uint8_t>(thresholdSum / thresholdCount);
    // Later windows overwrite earlier ones where they overlap.
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < g; ++i) {
            int value = thresholds[j * g + i];
            if (value == -1) value = means[j * g + i] > global ? 0 : 255;
            for (int cy = rowCell0[j]; cy < rowCell1[j]; ++cy)
                for (int cx = colCell0[i]; cx < colCell1[i]; ++cx)
                    values[static_cast<size_t>(cy) * xc + cx] = static_cast<uint8_t>(value);
        }
    for (int cy = 0; cy < yc; ++cy) {
        // The cell row's values spread over a row of pixels (the smoothing
        // scratch is free now), then every row binarizes in one sweep.
        const uint8_t* rowValues = values + static_cast<size_t>(cy) * xc;
        uint8_t* level = reinterpret_cast<uint8_t*>(rs.smooth);
        for (int cx = 0; cx < xc; ++cx)
            std::memset(level + xb[cx], rowValues[cx], static_cast<size_t>(xb[cx + 1] - xb[cx]));
        for (int y = yb[cy]; y < yb[cy + 1]; ++y) {
            BinarizeRow(image + static_cast<size_t>(y) * stride, level, width, out + static_cast<size_t>(y) * stride);
        }
    }
    std::free(values);
    std::free(scratch);
    std::free(sums);
    return 0;
}

void BinarizeUseWideRows(bool wide) {
#if defined(VELLUM_QR_ROW_AVX2)
    g_wideRows = wide;
#else
    (void)wide;
#endif
}

}  // namespace vellum::qr
