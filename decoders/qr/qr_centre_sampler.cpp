#include "decoders/qr/qr_centre_sampler.h"

#include "decoders/framework/geometry.h"
#include "decoders/framework/module_contract.h"
#include "decoders/qr/qr_alignment.h"
#include "decoders/qr/qr_failed_matrices.h"
#include "decoders/qr/qr_matrix_decode.h"
#include "decoders/qr/qr_sampling.h"
#include "decoders/qr/qr_symbol_reader.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vellum::qr {

namespace {

// Off only in tests that compare the reader's shortcuts with its plain form.
std::atomic<bool> g_shortcuts{true};

// Module position (x, y) to image position, u = (h0 x + h1 y + h2) / w, w = h6 x + h7 y + 1.
struct Homography {
    double h[8];

    bool Solve(const double module[8], const double image[8]) {
        if (SolveHomography(image, module, h) != 0) return false;
        for (double v : h)
            if (!std::isfinite(v)) return false;
        return true;
    }
    bool Map(double x, double y, double* u, double* v) const {
        const double w = h[6] * x + h[7] * y + 1.0;
        if (!(std::fabs(w) > 1e-9)) return false;
        *u = (h[0] * x + h[1] * y + h[2]) / w;
        *v = (h[3] * x + h[4] * y + h[5]) / w;
        return true;
    }
};

#if defined(__SSE2__)
// ModuleCentreGrey through a homography with the two image coordinates, and
// the two rows of the bilinear step, in the two lanes of one register: every
// product, sum and quotient is the one the plain form makes, in the same
// order, so the grey is the same to the bit.
int PairedModuleGrey(const CentreFrame& f, const Homography& map, int col, int row) {
    static constexpr double kOffsets[5][2] = {{0, 0}, {-0.22, -0.22}, {0.22, -0.22}, {-0.22, 0.22}, {0.22, 0.22}};
    const double* h = map.h;
    const __m128d hx = _mm_set_pd(h[3], h[0]), hy = _mm_set_pd(h[4], h[1]), hc = _mm_set_pd(h[5], h[2]);
    const double cx = col + 0.5, cy = row + 0.5;
    const double right = f.width - 1, bottom = f.height - 1;
    const int lastX = f.width - 2 < 0 ? 0 : f.width - 2, lastY = f.height - 2 < 0 ? 0 : f.height - 2;
    const size_t below = f.height > 1 ? static_cast<size_t>(f.stride) : 0;
    const int besideX = f.width > 1 ? 1 : 0;
    int sum = 0, count = 0;
    for (const auto& o : kOffsets) {
        const double x = cx + o[0], y = cy + o[1];
        const double w = h[6] * x + h[7] * y + 1.0;
        if (!(std::fabs(w) > 1e-9)) continue;
        const __m128d num = _mm_add_pd(_mm_add_pd(_mm_mul_pd(hx, _mm_set1_pd(x)), _mm_mul_pd(hy, _mm_set1_pd(y))), hc);
        const __m128d uv = _mm_div_pd(num, _mm_set1_pd(w));
        const double u = _mm_cvtsd_f64(uv), v = _mm_cvtsd_f64(_mm_unpackhi_pd(uv, uv));
        if (!(u >= 0) || !(v >= 0) || u > right || v > bottom) continue;
        int ix = static_cast<int>(u), iy = static_cast<int>(v);
        if (ix > f.width - 2) ix = lastX;
        if (iy > f.height - 2) iy = lastY;
        const double fx = u - ix, fy = v - iy;
        const uint8_t* r0 = f.grey + static_cast<size_t>(iy) * f.stride;
        const uint8_t* r1 = r0 + below;
        // Lane 0 the top row, lane 1 the bottom one.
        const __m128d left = _mm_set_pd(r1[ix], r0[ix]), next = _mm_set_pd(r1[ix + besideX], r0[ix + besideX]);
        const __m128d rows = _mm_add_pd(_mm_mul_pd(left, _mm_set1_pd(1 - fx)), _mm_mul_pd(next, _mm_set1_pd(fx)));
        const double top = _mm_cvtsd_f64(rows), low = _mm_cvtsd_f64(_mm_unpackhi_pd(rows, rows));
        sum += static_cast<int>(top * (1 - fy) + low * fy + 0.5);
        ++count;
    }
    return count == 0 ? 255 : sum / count;
}
#endif

int ModuleGrey(const CentreFrame& f, const Homography& map, int col, int row) {
#if defined(__SSE2__)
    if (g_shortcuts.load(std::memory_order_relaxed)) return PairedModuleGrey(f, map, col, row);
#endif
    return ModuleCentreGrey(f.grey, f.width, f.height, f.stride, map, col, row);
}

// The module greys of one map, each read once: the two threshold levels and
// the two orientations a map is tried with all read the same modules.
// Without a buffer every module is read where it is asked for.
class GreyGrid {
public:
    GreyGrid(const CentreFrame& f, const Homography& map, int n, int16_t* buffer)
        : f_(f), map_(map), n_(n), greys_(buffer) {
        if (greys_ != nullptr) std::fill(greys_, greys_ + static_cast<size_t>(n) * n, int16_t{-1});
    }
    int At(int col, int row) {
        if (greys_ == nullptr) return ModuleGrey(f_, map_, col, row);
        int16_t& g = greys_[static_cast<size_t>(row) * n_ + col];
        if (g < 0) {
            g = static_cast<int16_t>(ModuleGrey(f_, map_, col, row));
            ++known_;
        }
        return g;
    }
    // Modules not read yet: what a read of the whole grid still costs.
    int64_t Missing() const { return greys_ == nullptr ? int64_t{n_} * n_ : int64_t{n_} * n_ - known_; }

private:
    const CentreFrame& f_;
    const Homography& map_;
    int n_;
    int16_t* greys_;
    int64_t known_ = 0;
};

// Takes `modules` module reads off the frame's allowance; false, taking
// nothing, when fewer are left.
bool Spend(const CentreFrame& f, int64_t modules) {
    if (f.moduleReads == nullptr) return true;
    if (*f.moduleReads < modules) return false;
    *f.moduleReads -= modules;
    return true;
}

// Module reads of one FunctionScore at side n.
int64_t FunctionModules(int n) { return 3 * 81 + 2 * static_cast<int64_t>(n) + 25; }

// The best FunctionScore of a version: every fixed module inside the symbol
// agreeing by the full clamp.
double FullFunctionScore(int version) {
    const int n = 4 * version + 17;
    return 64.0 * (3 * 64 + 2 * (n - 16) + (version >= 2 ? 25 : 0));
}

// Agreement (of FullFunctionScore) the fit must reach with whole-module
// moves of the fourth corner before it is refined and read: the symbols
// read after a fit agreed by 0.92 or more after those moves, finder-like
// triples of Han Xin symbols, texture or tiled fakes by 0.85 at most (most
// below 0.4), and the finer steps raise it by a few hundredths.
constexpr double kCoarseFitAgreement = 0.6;
// The same after the first whole-module move: the fits that led to a read
// agreed by 0.46 to 0.58 there (and climbed by a tenth or more a move), the
// fits of other versions, texture or Model 1 symbols mostly by 0.3 at most.
constexpr double kFirstMoveAgreement = 0.3;

// Corner moves one fit evaluates at most: 12 moves of 8 neighbours at each
// of the three step sizes.
constexpr int kMaxFitEvaluations = 3 * 12 * 8;

// Mid level of a finder pattern: the split of the grey levels in the square
// the pattern covers into its dark and light classes, halfway between their
// means; -1 when the two are too close to tell apart.
int FinderMidLevel(const CentreFrame& f, const FinderPattern& p) {
    const double m = std::max(p.moduleWidth, p.moduleHeight);
    const int stone = std::max(p.right - p.left, p.bottom - p.top) / 2;
    const int half = std::max(static_cast<int>(3.5 * m + 0.5), stone);
    if (half < 2 || half > 4 * std::max(f.width, f.height)) return -1;
    const int x0 = std::max(0, p.cx - half), x1 = std::min(f.width - 1, p.cx + half);
    const int y0 = std::max(0, p.cy - half), y1 = std::min(f.height - 1, p.cy + half);
    int hist[256] = {};
    int total = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            ++hist[f.grey[static_cast<size_t>(y) * f.stride + x]];
            ++total;
        }
    if (total < 16) return -1;
    double sumAll = 0;
    for (int i = 0; i < 256; ++i) sumAll += static_cast<double>(i) * hist[i];
    double below = 0, sumBelow = 0, best = -1, m0 = 0, m1 = 0;
    for (int t = 0; t < 255; ++t) {
        below += hist[t];
        sumBelow += static_cast<double>(t) * hist[t];
        const double above = total - below;
        if (below == 0 || above == 0) continue;
        const double a = sumBelow / below, b = (sumAll - sumBelow) / above;
        const double between = below * above * (b - a) * (b - a);
        if (between > best) {
            best = between;
            m0 = a;
            m1 = b;
        }
    }
    if (best < 0 || m1 - m0 < 16) return -1;
    return static_cast<int>((m0 + m1) / 2 + 0.5);
}

struct Levels {
    double tl, dx, dy;  // threshold at the top-left finder and its slope per module
    double At(int col, int row) const { return tl + dx * (col - 3) + dy * (row - 3); }
};

bool MeasureLevels(const CentreFrame& f, const SymbolCandidate& s, int n, Levels* out) {
    const int a = FinderMidLevel(f, s.tl);
    const int b = FinderMidLevel(f, s.tr);
    const int c = FinderMidLevel(f, s.bl);
    if (a < 0 || b < 0 || c < 0) return false;
    out->tl = a;
    out->dx = static_cast<double>(b - a) / (n - 7);
    out->dy = static_cast<double>(c - a) / (n - 7);
    return true;
}

// The same levels from the grid itself: the mean of each finder's dark
// modules and of its light ring, halfway between; false when a finder shows
// too little contrast under this map.
bool MeasureRingLevels(GreyGrid& grid, int n, Levels* out) {
    int mid[3];
    const int origins[3][2] = {{0, 0}, {n - 7, 0}, {0, n - 7}};
    for (int k = 0; k < 3; ++k) {
        int dark = 0, darkCount = 0, light = 0, lightCount = 0;
        for (int r = 0; r < 7; ++r)
            for (int c = 0; c < 7; ++c) {
                const int ring = std::max(std::abs(r - 3), std::abs(c - 3));
                const int g = grid.At(origins[k][0] + c, origins[k][1] + r);
                if (ring == 2) {
                    light += g;
                    ++lightCount;
                } else {
                    dark += g;
                    ++darkCount;
                }
            }
        dark /= darkCount;
        light /= lightCount;
        if (light - dark < 16) return false;
        mid[k] = (dark + light) / 2;
    }
    out->tl = mid[0];
    out->dx = static_cast<double>(mid[1] - mid[0]) / (n - 7);
    out->dy = static_cast<double>(mid[2] - mid[0]) / (n - 7);
    return true;
}

// The module at (col, row), read straight or transposed.
uint8_t Bit(GreyGrid& grid, const Levels& t, int col, int row) {
    return grid.At(col, row) < t.At(col, row) ? 1 : 0;
}

// Writes the format modules (row 8, column 8 and the copies beside the other
// two finders) into an otherwise light matrix, straight and transposed, and
// reports which of the two carries a correctable format word.
int FormatOrientations(GreyGrid& grid, const Levels& t, int n, uint8_t* matrix,
                       bool* straight, bool* transposed) {
    std::memset(matrix, 0, static_cast<size_t>(n) * n);
    for (int k = 0; k < 9; ++k) {
        matrix[8 * n + k] = Bit(grid, t, k, 8);
        matrix[k * n + 8] = Bit(grid, t, 8, k);
    }
    for (int k = n - 8; k < n; ++k) {
        matrix[8 * n + k] = Bit(grid, t, k, 8);
        matrix[k * n + 8] = Bit(grid, t, 8, k);
    }
    int level = 0, mask = 0;
    *straight = ReadFormatInformation(matrix, n, &level, &mask) == 0;
    for (int k = 0; k < n; ++k) std::swap(matrix[8 * n + k], matrix[k * n + 8]);
    *transposed = ReadFormatInformation(matrix, n, &level, &mask) == 0;
    return 0;
}

// Share of the timing modules (row and column 6 between the separators)
// that must alternate as they should before a grid is read whole. Every
// grid the centre reader read on the corpus and the rendered frames had
// all of them right; grids of other versions, of texture or of other
// symbologies had at most 60% in eight of ten cases (half by chance). The
// same holds transposed: the two timing patterns exchange places.
constexpr int kTimingAgreementPercent = 70;

// Whether the timing modules agree by kTimingAgreementPercent; their reads
// are taken from the allowance through `spend` first (false when it ran out).
template <class Spend>
bool TimingAgrees(GreyGrid& grid, const Levels& t, int n, const Spend& spend) {
    const int modules = 2 * (n - 16);
    if (!spend(std::min<int64_t>(modules, grid.Missing()))) return false;
    int agree = 0;
    for (int k = 8; k < n - 8; ++k) {
        const uint8_t want = k % 2 == 0 ? 1 : 0;
        agree += Bit(grid, t, k, 6) == want ? 1 : 0;
        agree += Bit(grid, t, 6, k) == want ? 1 : 0;
    }
    return 100 * agree >= kTimingAgreementPercent * modules;
}

// failed, when not null, holds the matrices of this candidate that failed
// to decode: one read again (the same bits under another map or level) is
// not decoded again.
bool DecodeSampled(GreyGrid& grid, const Levels& t, int version, bool transpose, FailedMatrices* failed,
                   uint8_t* matrix, uint8_t** text, int* length, AppendInfo* append) {
    const int n = 4 * version + 17;
    for (int row = 0; row < n; ++row)
        for (int col = 0; col < n; ++col) {
            const uint8_t b = Bit(grid, t, col, row);
            matrix[transpose ? col * n + row : row * n + col] = b;
        }
    if (failed != nullptr) {
        if (failed->Known(matrix, version)) return false;
        failed->Hold(matrix, version);
    }
    uint8_t* out = nullptr;
    int len = 0;
    AppendInfo info{};
    const int status = DecodeQrModuleMatrix(matrix, version, &out, &len, &info);
    if (status != 0) {
        std::free(out);
        // A decode that ran out of memory says nothing about the bits.
        if (failed != nullptr && status != DECODER_NO_MEMORY) failed->HeldFailed();
        return false;
    }
    *text = out;
    *length = len;
    if (append != nullptr) *append = info;
    return true;
}

// Agreement of the sampled grid with the symbol's fixed modules (the three
// finder patterns with their separators, the timing patterns and the
// bottom-right alignment pattern): dark modules count below the threshold,
// light ones above, weighted by their distance from it.
double FunctionScore(const CentreFrame& f, const Homography& map, const Levels& t, int version) {
    const int n = 4 * version + 17;
    double score = 0;
    auto add = [&](int col, int row, bool dark) {
        const double d = t.At(col, row) - ModuleGrey(f, map, col, row);
        score += dark ? std::clamp(d, -64.0, 64.0) : std::clamp(-d, -64.0, 64.0);
    };
    const int origins[3][2] = {{0, 0}, {n - 7, 0}, {0, n - 7}};
    for (const auto& o : origins)
        for (int r = -1; r <= 7; ++r)
            for (int c = -1; c <= 7; ++c) {
                const int col = o[0] + c, row = o[1] + r;
                if (col < 0 || row < 0 || col >= n || row >= n) continue;
                const int ring = std::max(std::abs(r - 3), std::abs(c - 3));
                add(col, row, ring != 2 && ring != 4);
            }
    for (int k = 8; k < n - 8; ++k) {
        add(k, 6, k % 2 == 0);
        add(6, k, k % 2 == 0);
    }
    if (version >= 2)
        for (int r = -2; r <= 2; ++r)
            for (int c = -2; c <= 2; ++c) {
                const int ring = std::max(std::abs(r), std::abs(c));
                add(n - 7 + c, n - 7 + r, ring != 1);
            }
    return score;
}

// The fixed modules FunctionScore adds, in its order, and the order a move
// of the fourth corner is best tested in: the modules it shifts most (the
// alignment pattern, then the top-right and bottom-left finders, the timing
// patterns from their far ends) before the top-left finder, which the move
// hardly shifts.
struct FixedModules {
    static constexpr int kMost = 3 * 64 + 2 * (177 - 16) + 25;
    int16_t col[kMost], row[kMost];
    bool dark[kMost];
    int16_t visit[kMost];
    int count = 0;

    explicit FixedModules(int version) {
        const int n = 4 * version + 17;
        auto add = [&](int c, int r, bool d) {
            col[count] = static_cast<int16_t>(c);
            row[count] = static_cast<int16_t>(r);
            dark[count++] = d;
        };
        const int origins[3][2] = {{0, 0}, {n - 7, 0}, {0, n - 7}};
        int finderStart[4] = {};
        for (int k = 0; k < 3; ++k) {
            finderStart[k] = count;
            for (int r = -1; r <= 7; ++r)
                for (int c = -1; c <= 7; ++c) {
                    const int cc = origins[k][0] + c, rr = origins[k][1] + r;
                    if (cc < 0 || rr < 0 || cc >= n || rr >= n) continue;
                    const int ring = std::max(std::abs(r - 3), std::abs(c - 3));
                    add(cc, rr, ring != 2 && ring != 4);
                }
        }
        finderStart[3] = count;
        for (int k = 8; k < n - 8; ++k) {
            add(k, 6, k % 2 == 0);
            add(6, k, k % 2 == 0);
        }
        const int timingEnd = count;
        if (version >= 2)
            for (int r = -2; r <= 2; ++r)
                for (int c = -2; c <= 2; ++c) {
                    const int ring = std::max(std::abs(r), std::abs(c));
                    add(n - 7 + c, n - 7 + r, ring != 1);
                }
        int v = 0;
        for (int i = timingEnd; i < count; ++i) visit[v++] = static_cast<int16_t>(i);
        for (int i = finderStart[1]; i < finderStart[3]; ++i) visit[v++] = static_cast<int16_t>(i);
        for (int i = timingEnd - 1; i >= finderStart[3]; --i) visit[v++] = static_cast<int16_t>(i);
        for (int i = finderStart[0]; i < finderStart[1]; ++i) visit[v++] = static_cast<int16_t>(i);
    }
};

// FunctionScore when it exceeds `floor`, -infinity otherwise: the modules
// are read in the fixed list's visiting order, and as soon as the terms
// read plus 64 for every module left fall below the floor (by more than the
// sum's rounding, under a millionth for a few hundred terms of at most 64)
// the move is known to lose. Otherwise the terms are added in
// FunctionScore's own order, so the score is the same to the bit. A fit
// only asks whether a move beats the best so far.
double FunctionScoreAbove(const CentreFrame& f, const Homography& map, const Levels& t, const FixedModules& m,
                          double floor) {
    constexpr double kSlack = 1e-6;
    double terms[FixedModules::kMost];
    double partial = 0, left = 64.0 * m.count;
    for (int k = 0; k < m.count; ++k) {
        const int i = m.visit[k];
        const double d = t.At(m.col[i], m.row[i]) - ModuleGrey(f, map, m.col[i], m.row[i]);
        terms[i] = m.dark[i] ? std::clamp(d, -64.0, 64.0) : std::clamp(-d, -64.0, 64.0);
        partial += terms[i];
        left -= 64.0;
        if (partial + left < floor - kSlack) return -HUGE_VAL;
    }
    double score = 0;
    for (int i = 0; i < m.count; ++i) score += terms[i];
    return score;
}

double CentreX(const FinderPattern& p) { return p.cx256 / 256.0; }
double CentreY(const FinderPattern& p) { return p.cy256 / 256.0; }

bool ReadVersion(const CentreFrame& f, const SymbolCandidate& s, int version, uint8_t* matrix, uint8_t** text,
                 int* length, AppendInfo* append, int* fits, int16_t* greys, FailedMatrices* failed,
                 int* formats) {
    const int n = 4 * version + 17;
    const double tlx = CentreX(s.tl), tly = CentreY(s.tl);
    const double trx = CentreX(s.tr), try_ = CentreY(s.tr);
    const double blx = CentreX(s.bl), bly = CentreY(s.bl);
    const double far = n - 3.5;
    // The fourth point: the parallelogram's, then the alignment pattern
    // found near where that map puts it.
    double fourth[2][2];
    int fourthCount = 0;
    double fourthModule[2];
    {
        const double module[8] = {3.5, 3.5, far, 3.5, 3.5, far, far, far};
        const double image[8] = {tlx, tly, trx, try_, blx, bly, trx + blx - tlx, try_ + bly - tly};
        Homography affine;
        if (!affine.Solve(module, image)) return false;
        if (version >= 2) {
            const double a = n - 6.5;
            double u = -1, v = -1;
            if (!affine.Map(a, a, &u, &v)) u = v = -1;
            const double mx = std::hypot(trx - tlx, try_ - tly) / (n - 7);
            const double my = std::hypot(blx - tlx, bly - tly) / (n - 7);
            Point p{TruncateAfterAddingHalf(u), TruncateAfterAddingHalf(v)};
            if (u >= 0 && v >= 0 && u < f.width && v < f.height && p.x >= 0 && p.y >= 0 && p.x < f.width && p.y < f.height &&
                LocateAlignmentPattern(f.binarized, f.width, f.height, f.stride, mx, my, &p) == 0) {
                fourth[fourthCount][0] = p.x;
                fourth[fourthCount][1] = p.y;
                fourthModule[fourthCount++] = a;
            }
        }
        fourth[fourthCount][0] = trx + blx - tlx;
        fourth[fourthCount][1] = try_ + bly - tly;
        fourthModule[fourthCount++] = far;
    }
    Levels levels{};
    if (!MeasureLevels(f, s, n, &levels)) return false;
    // Each map is read with the finder regions' levels, then with the levels
    // its own finder modules show.
    bool spent = false;  // the frame's module reads ran out
    auto spend = [&](int64_t modules) {
        if (!spent && !Spend(f, modules)) spent = true;
        return !spent;
    };
    auto attempt = [&](const Homography& map) {
        Levels ring{};
        GreyGrid grid(f, map, n, greys);
        if (!spend(49 * 3)) return false;
        const bool haveRing = MeasureRingLevels(grid, n, &ring);
        for (int k = 0; k < (haveRing ? 2 : 1); ++k) {
            const Levels& t = k == 0 ? levels : ring;
            bool straight = false, transposed = false;
            if (!spend(std::min<int64_t>(4 * 9, grid.Missing()))) return false;
            FormatOrientations(grid, t, n, matrix, &straight, &transposed);
            *formats |= (straight ? kFormatStraight : 0) | (transposed ? kFormatTransposed : 0);
            // The timing patterns first: a grid whose row and column 6 do
            // not alternate is no symbol of this version under this map,
            // and its full read would cost n * n module reads for nothing.
            if ((straight || transposed) && !TimingAgrees(grid, t, n, spend)) {
                if (spent) return false;
                continue;
            }
            if (straight && spend(grid.Missing())) {
                *formats |= kTimingAgreed;
                if (DecodeSampled(grid, t, version, false, failed, matrix, text, length, append)) return true;
            }
            if (transposed && spend(grid.Missing())) {
                *formats |= kTimingAgreed | kTransposedDecoded;
                if (DecodeSampled(grid, t, version, true, failed, matrix, text, length, append)) return true;
            }
            if (spent) return false;
        }
        return false;
    };
    Homography parallelogram{};
    bool haveParallelogram = false;
    for (int i = 0; i < fourthCount; ++i) {
        const double m4 = fourthModule[i];
        const double module[8] = {3.5, 3.5, far, 3.5, 3.5, far, m4, m4};
        const double image[8] = {tlx, tly, trx, try_, blx, bly, fourth[i][0], fourth[i][1]};
        Homography map;
        if (!map.Solve(module, image)) continue;
        if (i == fourthCount - 1) {
            parallelogram = map;
            haveParallelogram = true;
        }
        if (attempt(map)) return true;
        if (spent) return false;
    }
    if (!haveParallelogram || version > 6 || (fits != nullptr && *fits <= 0)) return false;
    if (fits != nullptr) --*fits;
    // Perspective: the fourth corner moved until the fixed modules agree
    // best, in module steps of the parallelogram's frame, then finer.
    double bx = 0, by = 0;
    auto mapFor = [&](double dx, double dy, Homography* map) {
        double u, v;
        if (!parallelogram.Map(far + dx, far + dy, &u, &v)) return false;
        const double module[8] = {3.5, 3.5, far, 3.5, 3.5, far, far, far};
        const double image[8] = {tlx, tly, trx, try_, blx, bly, u, v};
        return map->Solve(module, image);
    };
    if (!spend(FunctionModules(n))) return false;
    // The shortcut's module list (the form without shortcuts scores every
    // move whole).
    std::optional<FixedModules> fixedList;
    if (failed != nullptr) fixedList.emplace(version);
    const FixedModules* fixed = fixedList ? &*fixedList : nullptr;
    double best = FunctionScore(f, parallelogram, levels, version);
    const double start = best;
    // Moves of the corner evaluated so far: the 3 x 3 neighbourhoods of
    // successive steps overlap, and a move (a multiple of a quarter module,
    // so the same double whichever way it was reached) maps and scores the
    // same every time. Each evaluation still counts against the frame's
    // module reads as if made anew, so that a fit reaches as far as before.
    struct Tried {
        double dx, dy;
        bool mapped;
        double score;
    };
    Tried tried[kMaxFitEvaluations];
    int triedCount = 0;
    // False when the frame's module reads ran out.
    auto evaluate = [&](double dx, double dy, bool* mapped, double* score) {
        for (int k = 0; k < triedCount; ++k)
            if (tried[k].dx == dx && tried[k].dy == dy) {
                *mapped = tried[k].mapped;
                *score = tried[k].score;
                return !*mapped || spend(FunctionModules(n));
            }
        Homography map;
        *mapped = mapFor(dx, dy, &map);
        if (*mapped) {
            if (!spend(FunctionModules(n))) return false;
            *score = fixed != nullptr ? FunctionScoreAbove(f, map, levels, *fixed, best)
                                      : FunctionScore(f, map, levels, version);
        }
        if (triedCount < kMaxFitEvaluations) tried[triedCount++] = Tried{dx, dy, *mapped, *score};
        return true;
    };
    // Hill climbing over the 3 x 3 neighbours at each step size.
    for (double step : {1.0, 0.5, 0.25}) {
        for (int moves = 0; moves < 12; ++moves) {
            const double cx = bx, cy = by;
            for (int j = -1; j <= 1; ++j)
                for (int i = -1; i <= 1; ++i) {
                    if (i == 0 && j == 0) continue;
                    bool mapped = false;
                    double score = 0;
                    if (!evaluate(cx + i * step, cy + j * step, &mapped, &score)) return false;
                    if (!mapped) continue;
                    if (score > best) {
                        best = score;
                        bx = cx + i * step;
                        by = cy + j * step;
                    }
                }
            if (step == 1.0 && moves == 0 && best < kFirstMoveAgreement * FullFunctionScore(version)) return false;
            if (bx == cx && by == cy) break;
        }
        if (step == 1.0 && best < kCoarseFitAgreement * FullFunctionScore(version)) return false;
    }
    Homography fitted;
    if (best <= start || !mapFor(bx, by, &fitted)) return false;
    return attempt(fitted);
}

}  // namespace

void SetCentreReaderShortcuts(bool on) { g_shortcuts.store(on, std::memory_order_relaxed); }

int SpacingVersions(const SymbolCandidate& s, int versions[3]) {
    const double mx = (s.tl.moduleWidth + s.tr.moduleWidth) / 2;
    const double my = (s.tl.moduleHeight + s.bl.moduleHeight) / 2;
    if (!(mx > 0) || !(my > 0)) return 0;
    const double dT = std::hypot(CentreX(s.tr) - CentreX(s.tl), CentreY(s.tr) - CentreY(s.tl));
    const double dL = std::hypot(CentreX(s.bl) - CentreX(s.tl), CentreY(s.bl) - CentreY(s.tl));
    const double modules = (dT / mx + dL / my) / 2 + 7;  // estimated symbol side in modules
    const double v = (modules - 17) / 4;
    int nearest = static_cast<int>(std::floor(v + 0.5));
    int count = 0;
    const int order[3] = {nearest, v >= nearest ? nearest + 1 : nearest - 1, v >= nearest ? nearest - 1 : nearest + 1};
    for (int o : order)
        if (o >= 1 && o <= 40) versions[count++] = o;
    return count;
}

bool ReadByModuleCentres(const CentreFrame& frame, const SymbolCandidate& candidate, uint8_t* matrix,
                         uint8_t** text, int* length, AppendInfo* append, int* fits, int* formats) {
    int seen = 0;
    if (formats == nullptr) formats = &seen;
    if (candidate.tl.weight == 0.0 || candidate.tr.weight == 0.0 || candidate.bl.weight == 0.0) return false;
    int versions[5];
    int count = SpacingVersions(candidate, versions);
    if (count > 0 && versions[0] >= 7) {
        // Larger symbols: the version blocks decide first where they read.
        const ReaderContext c{frame.grey, frame.binarized, frame.width, frame.height, frame.stride, candidate};
        const VersionResult v = DetermineVersion(c);
        for (int extra : {v.alternative, v.primary}) {
            if (extra < 7 || extra > 40 || std::find(versions, versions + count, extra) != versions + count) continue;
            std::memmove(versions + 1, versions, sizeof(int) * static_cast<size_t>(count));
            versions[0] = extra;
            ++count;
        }
    }
    // One module per grey of the largest grid; without it every read reads
    // its modules anew.
    auto* greys = static_cast<int16_t*>(std::malloc(sizeof(int16_t) * 177 * 177));
    FailedMatrices failed;
    FailedMatrices* memo = g_shortcuts.load(std::memory_order_relaxed) ? &failed : nullptr;
    bool read = false;
    for (int i = 0; i < count && !read; ++i)
        read = ReadVersion(frame, candidate, versions[i], matrix, text, length, append, fits, greys, memo, formats);
    std::free(greys);
    return read;
}

}  // namespace vellum::qr
