// The second look, in order of cost: rows read as scan lines (tight crops,
// add-ons, short and thin symbols), columns read the same way (symbols turned
// by about 90 degrees), and, where the columns crossed start or stop
// patterns, the first path over the image turned by 90 degrees (symbols
// turned between 45 and 135 degrees, whose bars the locate stage's vertical
// edge map does not hold).
#include "decoders/linear/second_look_linear.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "decoders/linear/guard_search.h"
#include "decoders/linear/linear_decode.h"
#include "decoders/linear/symbology.h"

namespace vellum::linear {

namespace {

// Columns that must cross one and the same start pattern before the turned
// image is read.
constexpr int kTurnEvidence = 2;

// Lines straight across the symbol that the turned image's first path read,
// in the direction of its scan lines and reaching three characters beyond
// its guards on either side, read by the line reader: whether they read the
// same text, independently of the first path's vote.
constexpr int kAcrossLines = 7;

// Samples at one-pixel steps from (x0, y0) to (x1, y1), each interpolated
// between its four neighbours (a slanted line sampled pixel by pixel would
// widen every element by the staircase); 255 outside the image.
int32_t SampleInterpolated(const uint8_t* image, int32_t width, int32_t height, double x0,
                           double y0, double x1, double y1, uint8_t* out, int32_t max) {
    const double length = std::hypot(x1 - x0, y1 - y0);
    int32_t n = static_cast<int32_t>(length) + 1;
    if (n > max) n = max;
    const double dx = length > 0 ? (x1 - x0) / length : 0, dy = length > 0 ? (y1 - y0) / length : 0;
    for (int32_t i = 0; i < n; ++i) {
        const double x = x0 + dx * i, y = y0 + dy * i;
        const int32_t ix = static_cast<int32_t>(std::floor(x)), iy = static_cast<int32_t>(std::floor(y));
        if (ix < 0 || iy < 0 || ix + 1 >= width || iy + 1 >= height) {
            out[i] = 255;
            continue;
        }
        const double fx = x - ix, fy = y - iy;
        const uint8_t* p = image + static_cast<size_t>(iy) * width + ix;
        const double top = p[0] + (p[1] - p[0]) * fx;
        const double bottom = p[width] + (p[width + 1] - p[width]) * fx;
        out[i] = static_cast<uint8_t>(top + (bottom - top) * fy + 0.5);
    }
    return n;
}

int32_t ReadAcross(const uint8_t* image, int32_t width, int32_t height, const CandidatePair& pair,
                   LineEvidence* across) {
    const GuardLine& s = *pair.start;
    const GuardLine& e = *pair.stop;
    const double slope = (s.b + e.b) * 0.5;
    const double margin = 3.0 * (s.meanWidth + e.meanWidth) / 2 / std::sqrt(1 + slope * slope);
    const int32_t maxSamples = width + height;
    auto* samples = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(maxSamples) * kAcrossLines));
    if (samples == nullptr) return DECODER_NO_MEMORY;
    int32_t counts[kAcrossLines] = {};
    for (int k = 0; k < kAcrossLines; ++k) {
        const double y = s.minY + (k + 1) * double(s.maxY - s.minY) / (kAcrossLines + 1);
        const double xs = -s.b * y - s.c;
        const double den = 1 + e.b * slope;
        if (den == 0) continue;
        const double xq = (-e.b * y + e.b * slope * xs - e.c) / den;
        const double left = std::min(xs, xq) - margin, right = std::max(xs, xq) + margin;
        const double yl = y + slope * (left - xs), yr = y + slope * (right - xs);
        const int32_t c = SampleInterpolated(image, width, height, left, yl, right, yr,
                                             samples + static_cast<size_t>(k) * maxSamples,
                                             maxSamples);
        counts[k] = c > 0 ? c : 0;
    }
    const int32_t status = ReadSampleLines(samples, maxSamples, counts, kAcrossLines, across);
    std::free(samples);
    return status;
}

int32_t ReadTurned(const uint8_t* pixels, int32_t width, int32_t height, int32_t stride,
                   const LinearParams& block, AgreedText* out, LineEvidence* across) {
    // Transposed: column x of the image is row x of the turned one.
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height);
    auto* turned = static_cast<uint8_t*>(std::malloc(bytes));
    if (turned == nullptr) return DECODER_NO_MEMORY;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = pixels + static_cast<size_t>(y) * stride;
        for (int32_t x = 0; x < width; ++x)
            turned[static_cast<size_t>(x) * height + static_cast<size_t>(y)] = row[x];
    }
    LinearWork work;
    if (!work.Allocate(height, width)) {
        std::free(turned);
        return DECODER_NO_MEMORY;
    }
    CandidatePair* read = nullptr;
    const int32_t status = ReadByPasses(turned, height, width, height, block, work, nullptr, &read);
    int32_t result = status == DECODER_NO_MEMORY ? status : 1;
    if (read != nullptr && ReadAcross(turned, height, width, *read, across) == DECODER_NO_MEMORY)
        result = DECODER_NO_MEMORY;
    else if (read != nullptr) {
        out->code = read->code;
        out->text = read->values;
        out->length = read->textLength;
        read->values = nullptr;
        result = 0;
    }
    work.Release();
    std::free(turned);
    return result;
}

}  // namespace

int32_t LinearSecondLook(const uint8_t* pixels, int32_t width, int32_t height, int32_t stride,
                         const LinearParams& block, int32_t firstStatus, AgreedText* out) {
    if (width <= 0 || height <= 0) return 1;
    LineEvidence rows, columns;
    int32_t s = ReadAlongLines(pixels, width, height, stride, false, &rows, out);
    if (s != 1) return s;
    s = ReadAlongLines(pixels, width, height, stride, true, &columns, out);
    if (s != 1) return s;
    // A symbol turned by 45 to 135 degrees still leaves straight edges in
    // the first path's vertical-edge map (its bars' ends, the slant of its
    // edges under blur); a frame without any is texture, not worth turning.
    if (columns.guardLines < kTurnEvidence || firstStatus == kStatusNoEdges) return 1;
    LineEvidence across;
    s = ReadTurned(pixels, width, height, stride, block, out, &across);
    if (s != 0) return s;
    // The turned image's text must not be one that the columns or the lines
    // across read no more often than another. Texts whose check is a single modulo-10 digit or
    // none at all (EAN/UPC, Interleaved 2 of 5, Code 39, Codabar) must also
    // be read by the line reader on their own: by a column, or by two lines
    // across the symbol with no other text among them.
    int same = 0, other = 0;
    columns.Support(out->code, out->text, out->length, &same, &other);
    int sameAcross = 0, otherAcross = 0;
    across.Support(out->code, out->text, out->length, &sameAcross, &otherAcross);
    const bool strongCheck = out->code == kCodeCode128 || out->code == kCodeCode93 ||
                             (out->code == kCodeCode39 && Options().code39CheckDigit);
    const bool confirmed = same > 0 || (sameAcross >= 2 && otherAcross == 0);
    const int rival = std::max(other, otherAcross);
    if ((rival > 0 && rival >= std::max(same, sameAcross)) || (!strongCheck && !confirmed)) {
        std::free(out->text);
        *out = AgreedText{};
        return 1;
    }
    return 0;
}

}  // namespace vellum::linear
