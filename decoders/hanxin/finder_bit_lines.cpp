/*
 * Packs a binarized image into rows of bits and turns those rows into columns, so that one line
 * scan can serve both directions. PackRows fills the rows first; TransposeOf then reads them in
 * blocks of 64 x 64. Both size their storage through Resize, which also clears what was there.
 */
#include "decoders/hanxin/finder_bit_lines.h"

#include "decoders/framework/bit_words.h"

#include <algorithm>

namespace hx {

void BitLines::Resize(int count, int length) {
    count_ = count;
    length_ = length;
    // Rounds past the length: 63 pixels take one word but 64 take two, which leaves a light bit
    // after the last pixel.
    words_ = (length + 64) / 64;
    bits_.assign(static_cast<size_t>(count) * static_cast<size_t>(words_), 0);
}

void BitLines::PackRows(const uint8_t* source, int width, int height, int stride) {
    Resize(height, width);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = source + static_cast<size_t>(y) * static_cast<size_t>(stride);
        uint64_t* out = bits_.data() + static_cast<size_t>(y) * static_cast<size_t>(words_);
        for (int x = 0; x < width; x += 64) {
            const int n = std::min(64, width - x);
            const uint64_t dark = ~NonZeroBits(row + x, n);
            // The inversion can set bits above n, so a short last word is masked; a full one is
            // not, as a shift by 64 is undefined.
            out[x >> 6] = n == 64 ? dark : dark & ((uint64_t{1} << n) - 1);
        }
    }
}

void BitLines::TransposeOf(const BitLines& rows) {
    Resize(rows.length_, rows.count_);
    const int rowBlocks = (rows.count_ + 63) / 64, colBlocks = (rows.length_ + 63) / 64;
    uint64_t a[64];
    for (int by = 0; by < rowBlocks; ++by) {
        for (int bx = 0; bx < colBlocks; ++bx) {
            uint64_t any = 0;
            for (int i = 0; i < 64; ++i) {
                const int y = by * 64 + i;
                a[i] = y < rows.count_ ? rows.line(y)[bx] : 0;
                any |= a[i];
            }
            if (any == 0) continue;  // all light: the bits are clear already
            Transpose64(a);
            const int xEnd = std::min(64, count_ - bx * 64);
            for (int j = 0; j < xEnd; ++j)
                bits_[static_cast<size_t>(bx * 64 + j) * static_cast<size_t>(words_) + static_cast<size_t>(by)] = a[j];
        }
    }
}

}  // namespace hx
