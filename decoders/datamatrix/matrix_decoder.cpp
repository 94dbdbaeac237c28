/*
 * Turns a grid of dark and light modules into decoded data. An upright grid runs through size
 * lookup, border removal, codeword reading and error correction to the data decoder, each step
 * feeding the next. A grid of unknown orientation is turned each way that gives an existing size,
 * ranked by how well its border matches, and sent down that same path until one orientation
 * succeeds.
 */
#include "decoders/datamatrix/matrix_decoder.h"

#include <algorithm>
#include <cstddef>

#include "decoders/datamatrix/error_correction.h"
#include "decoders/datamatrix/placement.h"
#include "decoders/datamatrix/symbol_sizes.h"

namespace dm {

int DecodeUprightSymbol(const uint8_t* modules, int rows, int cols, DecodedData& out, int* corrected) {
    const SymbolSize* size = FindSymbolSize(rows, cols);
    if (size == nullptr) return -5;
    const std::vector<uint8_t> mapping = ExtractMappingMatrix(*size, modules);
    const std::vector<uint8_t> codewords = ReadCodewords(mapping.data(), size->mappingRows(), size->mappingCols());
    std::vector<uint8_t> data;
    if (!CorrectCodewords(*size, codewords, data, corrected)) return -2;
    return DecodeDataCodewords(data.data(), static_cast<int>(data.size()), out);
}

// Each corner module lies on two edges and counts twice: a 10 x 10 matrix has a total of 40, so a
// wrong corner costs 0.05 and another wrong border module 0.025.
double BorderScore(const uint8_t* m, int rows, int cols) {
    if (rows < 2 || cols < 2) return 0;
    int good = 0, total = 0;
    auto at = [&](int r, int c) { return m[static_cast<size_t>(r) * static_cast<size_t>(cols) + static_cast<size_t>(c)] != 0; };
    for (int c = 0; c < cols; ++c) {
        good += at(rows - 1, c);               // solid bottom edge
        good += at(0, c) == (c % 2 == 0);      // top timing: dark at even columns
        total += 2;
    }
    for (int r = 0; r < rows; ++r) {
        good += at(r, 0);                                  // solid left edge
        good += at(r, cols - 1) == ((rows - 1 - r) % 2 == 0);  // right timing
        total += 2;
    }
    return static_cast<double>(good) / total;
}

// Walks the output and looks up the source; flips apply to source coordinates, after the
// transposition. With t = 5 and an 18 wide, 8 high input, output row 2, column 5 reads x = 17 - 2
// = 15, y = 5.
std::vector<uint8_t> Orient(const uint8_t* m, int width, int height, int t, int* rows, int* cols) {
    const bool transpose = (t & 4) != 0;
    const int R = transpose ? width : height;
    const int C = transpose ? height : width;
    std::vector<uint8_t> out(static_cast<size_t>(R) * static_cast<size_t>(C));
    for (int r = 0; r < R; ++r)
        for (int c = 0; c < C; ++c) {
            int x = transpose ? r : c;
            int y = transpose ? c : r;
            if (t & 1) x = width - 1 - x;
            if (t & 2) y = height - 1 - y;
            out[static_cast<size_t>(r) * static_cast<size_t>(C) + static_cast<size_t>(c)] =
                m[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] != 0;
        }
    *rows = R;
    *cols = C;
    return out;
}

int DecodeAnyOrientation(const uint8_t* modules, int width, int height, DecodedData& out) {
    struct Try {
        int t;
        double score;
    };
    Try tries[8];
    int n = 0;
    for (int t = 0; t < 8; ++t) {
        const int R = (t & 4) ? width : height, C = (t & 4) ? height : width;
        // An 18 wide, 8 high matrix keeps only t = 0..3, since the table has 8 x 18 but not 18 x
        // 8.
        if (FindSymbolSize(R, C) == nullptr) continue;
        int rows = 0, cols = 0;
        const std::vector<uint8_t> m = Orient(modules, width, height, t, &rows, &cols);
        tries[n++] = Try{t, BorderScore(m.data(), rows, cols)};
    }
    if (n == 0) return -5;
    std::stable_sort(tries, tries + n, [](const Try& a, const Try& b) { return a.score > b.score; });
    int status = -2;
    // The best orientation is decoded whatever its score; scores descend, so the first later one
    // below 0.6 ends the search.
    for (int i = 0; i < n; ++i) {
        // A finder that is mostly missing is not worth a decode.
        if (i > 0 && tries[i].score < 0.6) break;
        int rows = 0, cols = 0;
        const std::vector<uint8_t> m = Orient(modules, width, height, tries[i].t, &rows, &cols);
        int corrected = 0;
        status = DecodeUprightSymbol(m.data(), rows, cols, out, &corrected);
        if (status == 0) return 0;
    }
    // -5 is reserved for a matrix no size fits, so an attempt's -5 becomes -2; otherwise the last
    // attempt's status stands.
    return status == -5 ? -2 : status;
}

}  // namespace dm
