#include "decoders/qr/qr_second_look_tilt.h"

#include "decoders/qr/qr_centre_sampler.h"
#include "decoders/qr/qr_matrix_decode.h"
#include "decoders/qr/qr_sampling.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace vellum::qr {

namespace {

// Versions of one triple whose fits are sampled (the smallest residuals).
constexpr int kVersionsRead = 3;
// A fit whose points lie further from the grid than this part of a module
// (root mean square) is no symbol of that version.
constexpr double kMaxResidualModules = 0.35;
// Triples read per frame, and nested finder patterns combined into triples
// (the largest).
constexpr int kTriplesRead = 4;
constexpr int kFindersCombined = 8;
// Finder patterns of one symbol: sizes within this factor of each other
// (the near one of a steep view is larger), centres at least this many
// pattern sides apart (14 modules for patterns of 5), and the angle at the
// top-left one between the two bounds.
constexpr double kMaxSizeRatio = 5.0;
constexpr double kMinSpacing = 1.8;
constexpr double kMinCosine = -0.94, kMaxCosine = 0.94;  // 20 to 160 degrees

// Gaussian elimination with partial pivoting of an 8 x 8 system a x = b.
bool Solve8(double a[8][8], double b[8], double x[8]) {
    for (int c = 0; c < 8; ++c) {
        int p = c;
        for (int r = c + 1; r < 8; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[p][c])) p = r;
        if (!(std::fabs(a[p][c]) > 1e-12)) return false;
        if (p != c) {
            for (int k = 0; k < 8; ++k) std::swap(a[c][k], a[p][k]);
            std::swap(b[c], b[p]);
        }
        for (int r = c + 1; r < 8; ++r) {
            const double f = a[r][c] / a[c][c];
            for (int k = c; k < 8; ++k) a[r][k] -= f * a[c][k];
            b[r] -= f * b[c];
        }
    }
    for (int c = 7; c >= 0; --c) {
        double s = b[c];
        for (int k = c + 1; k < 8; ++k) s -= a[c][k] * x[k];
        x[c] = s / a[c][c];
        if (!std::isfinite(x[c])) return false;
    }
    return true;
}

struct Image {
    const uint8_t* grey;
    const uint8_t* binarized;
    int width, height, stride;
};

int ModuleGrey(const Image& f, const GridMap& map, int col, int row) {
    return ModuleCentreGrey(f.grey, f.width, f.height, f.stride, map, col, row);
}

// The binarization at the module's centre: 1 dark, 0 light (also outside).
uint8_t ModuleBit(const Image& f, const GridMap& map, int col, int row) {
    double u, v;
    if (!map.Map(col + 0.5, row + 0.5, &u, &v)) return 0;
    const int x = static_cast<int>(std::floor(u + 0.5)), y = static_cast<int>(std::floor(v + 0.5));
    if (x < 0 || y < 0 || x >= f.width || y >= f.height) return 0;
    return f.binarized[static_cast<size_t>(y) * f.stride + x] == 0 ? 1 : 0;
}

bool DecodeGrid(const uint8_t* bits, int version, bool transpose, uint8_t* matrix, SecondLookRead* out) {
    const int n = 4 * version + 17;
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) matrix[transpose ? c * n + r : r * n + c] = bits[r * n + c];
    uint8_t* text = nullptr;
    int length = 0;
    AppendInfo append{};
    if (DecodeQrModuleMatrix(matrix, version, &text, &length, &append) != 0) {
        std::free(text);
        return false;
    }
    *out = SecondLookRead{text, length, append};
    return true;
}

// The module square corners of a finder pattern whose top-left module is at
// (ox, oy): the light ring's outer square, then the stone.
void FinderModuleCorners(double ox, double oy, Corner* out) {
    static constexpr double kOuter[4][2] = {{1, 1}, {6, 1}, {6, 6}, {1, 6}};
    static constexpr double kInner[4][2] = {{2, 2}, {5, 2}, {5, 5}, {2, 5}};
    for (int k = 0; k < 4; ++k) {
        out[k] = Corner{ox + kOuter[k][0], oy + kOuter[k][1]};
        out[4 + k] = Corner{ox + kInner[k][0], oy + kInner[k][1]};
    }
}

// The image corners of a finder in the module square's order: the rotation
// of its (clockwise) corners that points corner 0 against both symbol axes,
// corner 1 along x only, and so on.
void OrderedImageCorners(const NestedFinder& f, double ex, double ey, double fx, double fy, Corner* out) {
    const double det = ex * fy - ey * fx;
    static constexpr int kSigns[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    int shift = 0;
    double best = -1e300;
    for (int s = 0; s < 4; ++s) {
        double score = 0;
        for (int k = 0; k < 4; ++k) {
            const Corner& c = f.outer[(k + s) % 4];
            const double dx = c.x - f.cx, dy = c.y - f.cy;
            // (dx, dy) = a (ex, ey) + b (fx, fy)
            const double a = (dx * fy - dy * fx) / det, b = (ex * dy - ey * dx) / det;
            score += kSigns[k][0] * a + kSigns[k][1] * b;
        }
        if (score > best) {
            best = score;
            shift = s;
        }
    }
    for (int k = 0; k < 4; ++k) {
        out[k] = f.outer[(k + shift) % 4];
        out[4 + k] = f.inner[(k + shift) % 4];
    }
}

}  // namespace

bool GridMap::Map(double x, double y, double* u, double* v) const {
    const double w = m[6] * x + m[7] * y + m[8];
    if (!(std::fabs(w) > 1e-12)) return false;
    *u = (m[0] * x + m[1] * y + m[2]) / w;
    *v = (m[3] * x + m[4] * y + m[5]) / w;
    return std::isfinite(*u) && std::isfinite(*v);
}

bool FitGridMap(const Corner* module, const Corner* image, int count, GridMap* map, double* residual) {
    if (count < 4) return false;
    // Both point sets centred and scaled to a mean distance of about one.
    double mx = 0, my = 0, ix = 0, iy = 0;
    for (int i = 0; i < count; ++i) {
        mx += module[i].x;
        my += module[i].y;
        ix += image[i].x;
        iy += image[i].y;
    }
    mx /= count;
    my /= count;
    ix /= count;
    iy /= count;
    double ms = 0, is = 0;
    for (int i = 0; i < count; ++i) {
        ms += std::hypot(module[i].x - mx, module[i].y - my);
        is += std::hypot(image[i].x - ix, image[i].y - iy);
    }
    if (!(ms > 0) || !(is > 0)) return false;
    ms = count / ms;
    is = count / is;
    double a[8][8] = {}, b[8] = {};
    for (int i = 0; i < count; ++i) {
        const double x = (module[i].x - mx) * ms, y = (module[i].y - my) * ms;
        const double u = (image[i].x - ix) * is, v = (image[i].y - iy) * is;
        const double ru[8] = {x, y, 1, 0, 0, 0, -u * x, -u * y};
        const double rv[8] = {0, 0, 0, x, y, 1, -v * x, -v * y};
        for (int r = 0; r < 8; ++r) {
            for (int c = 0; c < 8; ++c) a[r][c] += ru[r] * ru[c] + rv[r] * rv[c];
            b[r] += ru[r] * u + rv[r] * v;
        }
    }
    double h[8];
    if (!Solve8(a, b, h)) return false;
    // Undo the normalisations: image = Ti^-1 * H * Tm.
    const double hn[9] = {h[0], h[1], h[2], h[3], h[4], h[5], h[6], h[7], 1.0};
    const double tm[9] = {ms, 0, -ms * mx, 0, ms, -ms * my, 0, 0, 1};
    const double ti[9] = {1 / is, 0, ix, 0, 1 / is, iy, 0, 0, 1};
    double t[9] = {}, r[9] = {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) t[3 * i + j] += hn[3 * i + k] * tm[3 * k + j];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) r[3 * i + j] += ti[3 * i + k] * t[3 * k + j];
    std::memcpy(map->m, r, sizeof r);
    double sum = 0;
    for (int i = 0; i < count; ++i) {
        double u, v;
        if (!map->Map(module[i].x, module[i].y, &u, &v)) return false;
        sum += (u - image[i].x) * (u - image[i].x) + (v - image[i].y) * (v - image[i].y);
    }
    *residual = std::sqrt(sum / count);
    return true;
}

namespace {

struct Fit {
    int version;
    double residual;
    GridMap map;
    const NestedFinder* tl;
    const NestedFinder* tr;
    const NestedFinder* bl;
};

// Fits the grid of every version to the triple with `tl` at the top-left,
// and keeps the kVersionsRead best fits of `best` (by residual).
void FitVersions(const NestedFinder& tl, const NestedFinder& p, const NestedFinder& q, Fit* best, int* bestCount) {
    const double ax = p.cx - tl.cx, ay = p.cy - tl.cy;
    const double bx = q.cx - tl.cx, by = q.cy - tl.cy;
    const double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
    if (la < kMinSpacing * (tl.side + p.side) / 2 || lb < kMinSpacing * (tl.side + q.side) / 2) return;
    const double cosine = (ax * bx + ay * by) / (la * lb);
    if (cosine < kMinCosine || cosine > kMaxCosine) return;
    // Top-right then bottom-left turn clockwise on screen; a mirrored
    // symbol reads transposed.
    const bool clockwise = ax * by - ay * bx > 0;
    const NestedFinder& tr = clockwise ? p : q;
    const NestedFinder& bl = clockwise ? q : p;
    const double ex = tr.cx - tl.cx, ey = tr.cy - tl.cy;
    const double fx = bl.cx - tl.cx, fy = bl.cy - tl.cy;
    Corner image[24];
    const NestedFinder* finders[3] = {&tl, &tr, &bl};
    for (int k = 0; k < 3; ++k) OrderedImageCorners(*finders[k], ex, ey, fx, fy, image + 8 * k);
    const double modulePx = (tl.side + tr.side + bl.side) / 15.0;
    for (int version = 1; version <= 40; ++version) {
        const int n = 4 * version + 17;
        Corner module[24];
        FinderModuleCorners(0, 0, module);
        FinderModuleCorners(n - 7, 0, module + 8);
        FinderModuleCorners(0, n - 7, module + 16);
        Fit fit{version, 0, {}, &tl, &tr, &bl};
        if (!FitGridMap(module, image, 24, &fit.map, &fit.residual)) continue;
        if (fit.residual > kMaxResidualModules * modulePx) continue;
        int at = *bestCount;
        while (at > 0 && best[at - 1].residual > fit.residual) --at;
        if (at >= kVersionsRead) continue;
        for (int k = std::min(*bestCount, kVersionsRead - 1); k > at; --k) best[k] = best[k - 1];
        best[at] = fit;
        *bestCount = std::min(*bestCount + 1, kVersionsRead);
    }
}

}  // namespace

int ReadFinderTriple(const uint8_t* grey, const uint8_t* binarized, int width, int height, int stride,
                     const NestedFinder& a, const NestedFinder& b, const NestedFinder& c, uint8_t* matrix,
                     SecondLookRead* out) {
    const Image f{grey, binarized, width, height, stride};
    // Each pattern in turn at the top-left: in a steep view the near side
    // can be longer than the diagonal, and the fit tells the corner apart.
    Fit best[kVersionsRead];
    int bestCount = 0;
    FitVersions(a, b, c, best, &bestCount);
    FitVersions(b, a, c, best, &bestCount);
    FitVersions(c, a, b, best, &bestCount);
    if (bestCount == 0) return 0;
    auto* bits = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(kMatrixBytes) * 2));
    if (bits == nullptr) return -4;
    uint8_t* greyBits = bits;
    uint8_t* binBits = bits + kMatrixBytes;
    int result = 0;
    for (int i = 0; i < bestCount && result == 0; ++i) {
        const int version = best[i].version, n = 4 * version + 17;
        const GridMap& map = best[i].map;
        const NestedFinder& tl = *best[i].tl;
        const NestedFinder& tr = *best[i].tr;
        const NestedFinder& bl = *best[i].bl;
        // The threshold plane through the three finder patterns' mid levels.
        const double t0 = (tl.darkGrey + tl.lightGrey) / 2.0;
        const double dx = ((tr.darkGrey + tr.lightGrey) / 2.0 - t0) / (n - 7);
        const double dy = ((bl.darkGrey + bl.lightGrey) / 2.0 - t0) / (n - 7);
        for (int r = 0; r < n; ++r)
            for (int col = 0; col < n; ++col) {
                const double level = t0 + dx * (col - 3) + dy * (r - 3);
                greyBits[r * n + col] = ModuleGrey(f, map, col, r) < level ? 1 : 0;
                binBits[r * n + col] = ModuleBit(f, map, col, r);
            }
        for (const uint8_t* grid : {greyBits, binBits})
            for (bool transpose : {false, true})
                if (result == 0 && DecodeGrid(grid, version, transpose, matrix, out)) result = 1;
    }
    std::free(bits);
    return result;
}

namespace {

// Whether the three nested finders sit at the three centres of one of the
// sound triples, each within a third of its side (the stone and its light
// ring, five modules: under two modules) of its own.
bool ReadSoundBefore(const NestedFinder& a, const NestedFinder& b, const NestedFinder& c, const Point (*sound)[3],
                     int soundCount) {
    auto at = [](const NestedFinder& f, const Point& p) {
        const double reach = std::max(2.0, f.side / 3);
        return std::fabs(f.cx - p.x) <= reach && std::fabs(f.cy - p.y) <= reach;
    };
    for (int i = 0; i < soundCount; ++i) {
        const Point* t = sound[i];
        int order[3] = {0, 1, 2};
        do {
            if (at(a, t[order[0]]) && at(b, t[order[1]]) && at(c, t[order[2]])) return true;
        } while (std::next_permutation(order, order + 3));
    }
    return false;
}

}  // namespace

int ReadTiltedSymbol(const uint8_t* grey, const uint8_t* binarized, int width, int height, int stride,
                     const Point (*sound)[3], int soundCount, uint8_t* matrix, SecondLookRead* out) {
    NestedFinder finders[kMaxNestedFinders];
    const int found = FindNestedFinders(grey, binarized, width, height, stride, finders, kMaxNestedFinders);
    if (found < 0) return -4;
    const int count = std::min(kFindersCombined, found);
    int reads = 0;
    for (int i = 0; i < count; ++i)
        for (int j = i + 1; j < count; ++j)
            for (int k = j + 1; k < count && reads < kTriplesRead; ++k) {
                const NestedFinder& a = finders[i];
                const NestedFinder& b = finders[j];
                const NestedFinder& c = finders[k];
                const double largest = std::max({a.side, b.side, c.side});
                const double smallest = std::min({a.side, b.side, c.side});
                if (largest > kMaxSizeRatio * smallest) continue;
                ++reads;
                if (largest <= kSoundSizeRatio * smallest && ReadSoundBefore(a, b, c, sound, soundCount)) continue;
                const int read = ReadFinderTriple(grey, binarized, width, height, stride, a, b, c, matrix, out);
                if (read != 0) return read;
            }
    return 0;
}

}  // namespace vellum::qr
