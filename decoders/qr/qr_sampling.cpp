/*
 * Reads a symbol from a grey image by mapping module centres to image positions through a
 * perspective transform, then sampling, thresholding and decoding the result. The two corner reads
 * differ in the fourth point they pair with the three finder centres; both go through
 * SampleBordered and count as successful only if the modules decode. They share the context's
 * scratch buffers, so one context serves one read at a time, between InitSamplerContext and
 * ReleaseSamplerContext. MapQuadPoints and SampleNearest are the whole-pixel counterparts of the
 * grid mapping and the grey sampling, and the corner reads do not use them.
 */
#include "decoders/qr/qr_sampling.h"

#include "decoders/framework/image_ops.h"
#include "decoders/qr/qr_matrix_decode.h"
#include "decoders/qr/qr_status.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace vellum::qr {

// Finds h so that u = (h0 X + h1 Y + h2) / (h6 X + h7 Y + 1), and v likewise with h3 to h5.
// Multiplying out the denominator gives two linear equations per point pair, so four pairs fix the
// eight unknowns. Returns the solver's status; h is usable only when that is 0.
int SolveHomography(const double image[8], const double module[8], double h[8]) {
    double m[64];
    std::memset(m, 0, sizeof m);
    for (int i = 0; i < 4; ++i) {
        const double X = module[2 * i], Y = module[2 * i + 1];
        const double u = image[2 * i], v = image[2 * i + 1];
        double* r0 = m + (2 * i) * 8;
        double* r1 = m + (2 * i + 1) * 8;
        r0[0] = X; r0[1] = Y; r0[2] = 1; r0[6] = -u * X; r0[7] = -u * Y;
        r1[3] = X; r1[4] = Y; r1[5] = 1; r1[6] = -v * X; r1[7] = -v * Y;
        // h goes in as the right-hand side and comes back as the solution.
        h[2 * i] = u;
        h[2 * i + 1] = v;
    }
    return SolveLinearSystem(m, h, 8);
}

// The images are borrowed and must outlive the context. The version is left at 0 here and has to
// be set before ReadWithCorner. Call it only on a context without buffers, because the memset
// drops old pointers unfreed.
bool InitSamplerContext(SamplerContext* c, const uint8_t* grey, const uint8_t* binarized, int width,
                        int height, int stride, const SymbolCandidate& candidate) {
    std::memset(c, 0, sizeof *c);
    c->grey = grey;
    c->binarized = binarized;
    c->width = width;
    c->height = height;
    c->stride = stride < width ? width : stride;
    c->candidate = candidate;
    // Room for kMatrixBytes x values followed by as many y values; SampleBordered splits it that
    // way.
    c->points = static_cast<double*>(std::malloc(sizeof(double) * 2 * kMatrixBytes));
    c->samples = static_cast<uint8_t*>(std::malloc(kMatrixBytes));
    if (c->points == nullptr || c->samples == nullptr) {
        // Either allocation may have succeeded; free accepts the null one.
        ReleaseSamplerContext(c);
        return false;
    }
    return true;
}

void ReleaseSamplerContext(SamplerContext* c) {
    std::free(c->points);
    std::free(c->samples);
    c->points = nullptr;
    c->samples = nullptr;
}

// Module positions are in half modules, so that centres are whole odd numbers: column 4 has its
// centre at X = 9. The results are stored row by row.
int MapQuadGrid(const double image[8], const double module[8], int columns, int rows, double* xs,
                double* ys) {
    if (xs == nullptr || ys == nullptr || columns <= 0 || rows <= 0) return -5;
    double h[8];
    const int status = SolveHomography(image, module, h);
    if (status != 0) return status;
    for (int r = 0; r < rows; ++r) {
        const double Y = 2.0 * r + 1;
        for (int col = 0; col < columns; ++col) {
            const double X = 2.0 * col + 1;
            double w = h[6] * X + h[7] * Y + 1.0;
            // Keeps the division finite for points on the transform's horizon, where the
            // denominator vanishes.
            if (std::fabs(w) < 1e-12) w = 1e-12;
            xs[r * columns + col] = (h[0] * X + h[1] * Y + h[2]) / w;
            ys[r * columns + col] = (h[3] * X + h[4] * Y + h[5]) / w;
        }
    }
    return 0;
}

// Unlike MapQuadGrid, this maps the grid indices themselves, so `module` must be given in steps of
// one column and one row, without the half-module offset.
int MapQuadPoints(const Point image[4], const Point module[4], int columns, int rows, Point* out) {
    if (out == nullptr || columns <= 0 || rows <= 0) return -5;
    double im[8], mo[8], h[8];
    for (int i = 0; i < 4; ++i) {
        im[2 * i] = image[i].x;
        im[2 * i + 1] = image[i].y;
        mo[2 * i] = module[i].x;
        mo[2 * i + 1] = module[i].y;
    }
    const int status = SolveHomography(im, mo, h);
    if (status != 0) return status;
    for (int r = 0; r < rows; ++r)
        for (int col = 0; col < columns; ++col) {
            double w = h[6] * col + h[7] * r + 1.0;
            if (std::fabs(w) < 1e-12) w = 1e-12;
            out[r * columns + col] = Point{TruncateAfterAddingHalf((h[0] * col + h[1] * r + h[2]) / w),
                                           TruncateAfterAddingHalf((h[3] * col + h[4] * r + h[5]) / w)};
        }
    return 0;
}

void SampleGreyBilinear(const uint8_t* grey, int width, int height, int stride, const double* xs,
                        const double* ys, int count, uint8_t* out, uint8_t fill) {
    if (stride < width) stride = width;
    for (int i = 0; i < count; ++i) {
        const double x = xs[i], y = ys[i];
        // The negated comparisons also catch NaN, which must not reach the int casts. The + 1
        // keeps the right and lower neighbours inside the image, so positions on the last column
        // or row get `fill`.
        if (!(x >= 0) || !(y >= 0) || x + 1 >= width || y + 1 >= height) {
            out[i] = fill;
            continue;
        }
        const int f = static_cast<int>(x), e = static_cast<int>(y);
        const uint8_t* r0 = grey + static_cast<size_t>(e) * stride;
        const uint8_t* r1 = r0 + stride;
        // Each neighbour is weighted by its closeness: at x = 2.25, pixels 2 and 3 count 0.75 and
        // 0.25, so values 100 and 200 give 125. The cast below drops the fraction.
        const double v = (r1[f] * (f + 1 - x) + r1[f + 1] * (x - f)) * (y - e) +
                         (r0[f] * (f + 1 - x) + r0[f + 1] * (x - f)) * (e + 1 - y);
        out[i] = static_cast<uint8_t>(v);
    }
}

void SampleNearest(const uint8_t* image, int width, int height, int stride, const Point* points,
                   int count, uint8_t* out, uint8_t fill) {
    if (stride < width) stride = width;
    for (int i = 0; i < count; ++i) {
        const Point p = points[i];
        out[i] = (p.x < 0 || p.y < 0 || p.x >= width || p.y >= height)
                     ? fill
                     : image[static_cast<size_t>(p.y) * stride + p.x];
    }
}

// Only the status matters here, so the text is freed at once. Decoding works on a copy, which
// leaves the caller's matrix as sampled.
bool TrialDecode(const uint8_t* matrix, int version) {
    const int n = 4 * version + 17;
    uint8_t copy[kMatrixBytes];
    std::memcpy(copy, matrix, static_cast<size_t>(n) * n);
    uint8_t* text = nullptr;
    int length = 0;
    const int status = DecodeQrModuleMatrix(copy, version, &text, &length, nullptr);
    std::free(text);
    return status == 0;
}

namespace {

// Samples (n + 2)^2 module centres through the homography given by four
// image points and their half-module positions, binarizes locally into the
// n x n matrix.
int SampleBordered(SamplerContext* c, const double image[8], const double module[8], int n,
                   uint8_t* matrix) {
    // One extra module on each side gives the edge modules neighbours for the local threshold. The
    // buffers must hold (n + 2)^2 entries: 23 x 23 = 529 for n = 21.
    const int side = n + 2;
    double* xs = c->points;
    double* ys = c->points + kMatrixBytes;
    if (MapQuadGrid(image, module, side, side, xs, ys) != 0) return kReadFailed;
    // Centres that fall outside the image read as 255, the brightest grey.
    SampleGreyBilinear(c->grey, c->width, c->height, c->stride, xs, ys, side * side, c->samples, 255);
    LocalBinarize3x3(c->samples, n, n, matrix);
    return 0;
}

}  // namespace

// `matrix` receives the sampled modules even when the trial decode then fails, so its content
// counts only on a return of 0.
int ReadWithCorner(SamplerContext* c, uint8_t* matrix, int cornerX, int cornerY) {
    const int n = 4 * c->version + 17;
    const SymbolCandidate& s = c->candidate;
    const double image[8] = {static_cast<double>(s.tl.cx), static_cast<double>(s.tl.cy),
                             static_cast<double>(s.tr.cx), static_cast<double>(s.tr.cy),
                             static_cast<double>(s.bl.cx), static_cast<double>(s.bl.cy),
                             static_cast<double>(cornerX), static_cast<double>(cornerY)};
    // Half-module positions in the bordered grid. A finder centre is module 3, index 4 with the
    // border, hence 2 * 4 + 1 = 9; the far ones are at index n - 3, hence 2n - 5. The corner is
    // the outer edge of the last module, (n + 1) * 2 = 2n + 2.
    const double module[8] = {9, 9, 2.0 * n - 5, 9, 9, 2.0 * n - 5, 2.0 * n + 2, 2.0 * n + 2};
    if (SampleBordered(c, image, module, n, matrix) != 0) return kReadFailed;
    return TrialDecode(matrix, c->version) ? 0 : kReadFailed;
}

// For n = 21 only. The fourth point may lie anywhere on the module diagonal: cornerModule is its
// position on both axes, in half modules counted from the border's outer edge.
int ReadVersionOneWithCorner(SamplerContext* c, uint8_t* matrix, int cornerX, int cornerY,
                             int cornerModule) {
    const SymbolCandidate& s = c->candidate;
    const double image[8] = {static_cast<double>(s.tl.cx), static_cast<double>(s.tl.cy),
                             static_cast<double>(s.tr.cx), static_cast<double>(s.tr.cy),
                             static_cast<double>(cornerX), static_cast<double>(cornerY),
                             static_cast<double>(s.bl.cx), static_cast<double>(s.bl.cy)};
    const double cm = cornerModule;
    // The corner comes third here, before the bottom-left finder, matching the order in `image`;
    // only the pairing matters to the solver. 37 is 2 * 21 - 5.
    const double module[8] = {9, 9, 37, 9, cm, cm, 9, 37};
    if (SampleBordered(c, image, module, 21, matrix) != 0) return kReadFailed;
    ModuleMatrix record{MODULE_MATRIX_MAGIC, MODULE_MATRIX_FORMAT_BYTES, SYMBOLOGY_CODE_QR, 21, 21, nullptr};
    uint8_t copy[21 * 21];
    std::memcpy(copy, matrix, sizeof copy);
    record.modules = copy;
    uint8_t* text = nullptr;
    const int status = DecodeMatrixRecord(&record, &text, nullptr, nullptr);
    std::free(text);
    return status == 0 ? 0 : kReadFailed;
}

// `*text` must be null on entry. On success the caller owns it and releases it with free; when
// decoding fails it is freed and null again. `length` may be null and is written only on success.
int DecodeMatrixRecord(ModuleMatrix* record, uint8_t** text, int* length, AppendInfo* append) {
    if (record == nullptr || text == nullptr) return DECODER_NULL_POINTER;
    if (record->magic != MODULE_MATRIX_MAGIC) return DECODER_BAD_MAGIC;
    if (record->symbology != 32 && record->symbology != SYMBOLOGY_CODE_QR) return DECODER_BAD_VALUE;
    if (*text != nullptr || record->modules == nullptr || record->width < 21 || record->width > 177 ||
        record->height != record->width)
        return DECODER_BAD_VALUE;
    // Width 21 gives version 1 and width 177 gives version 40.
    const int version = (static_cast<int>(record->width) - 17) / 4;
    int len = 0;
    const int status = DecodeQrModuleMatrix(record->modules, version, text, &len, append);
    if (status != 0) {
        std::free(*text);
        *text = nullptr;
        return status;
    }
    if (length != nullptr) *length = len;
    return 0;
}

}  // namespace vellum::qr
