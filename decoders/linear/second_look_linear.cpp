// The second look, in order of cost: rows read as scan lines (tight crops,
// add-ons, short and thin symbols), columns read the same way (symbols turned
// by about 90 degrees), and, where the columns crossed start or stop
// patterns, the first path over the image turned by 90 degrees (symbols
// turned between 45 and 135 degrees, whose bars the locate stage's vertical
// edge map does not hold).
#include "decoders/linear/second_look_linear.h"

#include <cstdlib>

#include "decoders/linear/symbology.h"

namespace vellum::linear {

namespace {

// Columns that must cross one and the same start pattern before the turned
// image is read.
constexpr int kTurnEvidence = 3;

int32_t ReadTurned(const uint8_t* pixels, int32_t width, int32_t height, int32_t stride,
                   const LinearParams& block, AgreedText* out) {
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
    if (read != nullptr) {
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
                         const LinearParams& block, AgreedText* out) {
    if (width <= 0 || height <= 0) return 1;
    LineEvidence rows, columns;
    int32_t s = ReadAlongLines(pixels, width, height, stride, false, &rows, out);
    if (s != 1) return s;
    s = ReadAlongLines(pixels, width, height, stride, true, &columns, out);
    if (s != 1) return s;
    if (columns.guardLines < kTurnEvidence) return 1;
    s = ReadTurned(pixels, width, height, stride, block, out);
    if (s != 0) return s;
    // The turned image's text must not be one that the columns read no more
    // often than another; texts whose check is a single modulo-10 digit or
    // none at all (EAN/UPC, Interleaved 2 of 5, Code 39, Codabar) must also
    // have been read by a column.
    int same = 0, other = 0;
    columns.Support(out->code, out->text, out->length, &same, &other);
    const bool strongCheck = out->code == kCodeCode128 || out->code == kCodeCode93 ||
                             (out->code == kCodeCode39 && Options().code39CheckDigit);
    if ((other > 0 && other >= same) || (!strongCheck && same == 0)) {
        std::free(out->text);
        *out = AgreedText{};
        return 1;
    }
    return 0;
}

}  // namespace vellum::linear
