/*
 * Converts between a symbol's modules and its codewords. The data regions are first joined into
 * one borderless mapping matrix; a placement map built for that matrix's dimensions then tells
 * which bit of which codeword each module carries. Reading and writing walk the same map in
 * opposite directions, so they stay inverse to each other as long as both take the bit positions
 * from it.
 */
#include "decoders/datamatrix/placement.h"

#include <cstddef>

namespace dm {

std::vector<uint8_t> ExtractMappingMatrix(const SymbolSize& size, const uint8_t* modules) {
    const int nrow = size.mappingRows(), ncol = size.mappingCols();
    std::vector<uint8_t> out(static_cast<size_t>(nrow) * static_cast<size_t>(ncol));
    for (int r = 0; r < nrow; ++r) {
        // Each region is framed by one border module on every side, hence the + 2 per region
        // passed and the + 1 within it. With 14-row regions, r = 13 maps to symbol row 14 and r =
        // 14 to 1 * 16 + 1 + 0 = 17, skipping the two border rows between.
        const int sr = (r / size.regionRows) * (size.regionRows + 2) + 1 + r % size.regionRows;
        for (int c = 0; c < ncol; ++c) {
            const int sc = (c / size.regionCols) * (size.regionCols + 2) + 1 + c % size.regionCols;
            out[static_cast<size_t>(r) * static_cast<size_t>(ncol) + static_cast<size_t>(c)] =
                modules[static_cast<size_t>(sr) * static_cast<size_t>(size.cols) + static_cast<size_t>(sc)] != 0;
        }
    }
    return out;
}

namespace {

// For every module of the mapping matrix: codeword index * 8 + bit (bit 7 the
// most significant), or -1 when no codeword covers it.
class PlacementMap {
public:
    // The slots must all be -1 before Build runs, because Build takes any other value as already
    // placed.
    PlacementMap(int nrow, int ncol)
        : nrow_(nrow), ncol_(ncol), slot_(static_cast<size_t>(nrow) * static_cast<size_t>(ncol), -1) {
        Build();
    }
    int At(int r, int c) const { return slot_[Index(r, c)]; }
    bool Placed(int r, int c) const { return slot_[Index(r, c)] != -1; }

private:
    size_t Index(int r, int c) const { return static_cast<size_t>(r) * static_cast<size_t>(ncol_) + static_cast<size_t>(c); }

    // Bit b (1 = most significant .. 8) of codeword k at (row, col), with the
    // wrap-around of positions outside the matrix.
    void Module(int row, int col, int k, int b) {
        // The row wraps first because its column shift can itself make the column negative, which
        // the next step then wraps. In a 10 x 10 matrix, (2, -2) becomes column 8 and row 2 + 4 -
        // 14 % 8 = 0.
        if (row < 0) {
            row += nrow_;
            col += 4 - ((nrow_ + 4) % 8);
        }
        if (col < 0) {
            col += ncol_;
            row += 4 - ((ncol_ + 4) % 8);
        }
        // Keeps the write below inside slot_ whatever the wrap produced.
        if (row < 0 || row >= nrow_ || col < 0 || col >= ncol_) return;
        slot_[Index(row, col)] = k * 8 + (8 - b);
    }
    // The regular eight-module shape: two modules over two rows of three, with (row, col) at the
    // bottom right holding the least significant bit. Parts that cross the top or left border wrap
    // in Module.
    void Utah(int row, int col, int k) {
        Module(row - 2, col - 2, k, 1);
        Module(row - 2, col - 1, k, 2);
        Module(row - 1, col - 2, k, 3);
        Module(row - 1, col - 1, k, 4);
        Module(row - 1, col, k, 5);
        Module(row, col - 2, k, 6);
        Module(row, col - 1, k, 7);
        Module(row, col, k, 8);
    }
    void Corner1(int k) {
        Module(nrow_ - 1, 0, k, 1);
        Module(nrow_ - 1, 1, k, 2);
        Module(nrow_ - 1, 2, k, 3);
        Module(0, ncol_ - 2, k, 4);
        Module(0, ncol_ - 1, k, 5);
        Module(1, ncol_ - 1, k, 6);
        Module(2, ncol_ - 1, k, 7);
        Module(3, ncol_ - 1, k, 8);
    }
    void Corner2(int k) {
        Module(nrow_ - 3, 0, k, 1);
        Module(nrow_ - 2, 0, k, 2);
        Module(nrow_ - 1, 0, k, 3);
        Module(0, ncol_ - 4, k, 4);
        Module(0, ncol_ - 3, k, 5);
        Module(0, ncol_ - 2, k, 6);
        Module(0, ncol_ - 1, k, 7);
        Module(1, ncol_ - 1, k, 8);
    }
    void Corner3(int k) {
        Module(nrow_ - 3, 0, k, 1);
        Module(nrow_ - 2, 0, k, 2);
        Module(nrow_ - 1, 0, k, 3);
        Module(0, ncol_ - 2, k, 4);
        Module(0, ncol_ - 1, k, 5);
        Module(1, ncol_ - 1, k, 6);
        Module(2, ncol_ - 1, k, 7);
        Module(3, ncol_ - 1, k, 8);
    }
    void Corner4(int k) {
        Module(nrow_ - 1, 0, k, 1);
        Module(nrow_ - 1, ncol_ - 1, k, 2);
        Module(0, ncol_ - 3, k, 3);
        Module(0, ncol_ - 2, k, 4);
        Module(0, ncol_ - 1, k, 5);
        Module(1, ncol_ - 3, k, 6);
        Module(1, ncol_ - 2, k, 7);
        Module(1, ncol_ - 1, k, 8);
    }

    // Numbers the codewords along diagonal sweeps, alternately up-right and down-left, with k
    // rising by one per shape. For 8 x 8 the first sweep anchors codewords 0 to 2 at (4, 0), (2,
    // 2) and (0, 4), the next one 3 to 6 at (1, 7), (3, 5), (5, 3) and (7, 1), and the last one 7
    // at (6, 6): 8 codewords for 64 modules.
    void Build() {
        int k = 0, row = 4, col = 0;
        do {
            // Corner shapes come before the sweep so that they take their number and modules
            // first. With 14 x 14, the sweep starting at (12, 0) places Corner2 over that module,
            // and the Placed test then keeps a regular shape from overwriting it.
            if (row == nrow_ && col == 0) Corner1(k++);
            if (row == nrow_ - 2 && col == 0 && ncol_ % 4 != 0) Corner2(k++);
            if (row == nrow_ - 2 && col == 0 && ncol_ % 8 == 4) Corner3(k++);
            if (row == nrow_ + 4 && col == 2 && ncol_ % 8 == 0) Corner4(k++);
            do {
                // Sweeps run past the matrix edges, so the range is tested before Placed indexes
                // the slots. Only the anchor module is checked, not the whole shape.
                if (row < nrow_ && col >= 0 && !Placed(row, col)) Utah(row, col, k++);
                row -= 2;
                col += 2;
            } while (row >= 0 && col < ncol_);
            row += 1;
            col += 3;
            do {
                if (row >= 0 && col < ncol_ && !Placed(row, col)) Utah(row, col, k++);
                row += 2;
                col -= 2;
            } while (row < nrow_ && col >= 0);
            row += 3;
            col += 1;
        } while (row < nrow_ || col < ncol_);
    }

    int nrow_;
    int ncol_;
    std::vector<int> slot_;
};

}  // namespace

std::vector<uint8_t> ReadCodewords(const uint8_t* mapping, int nrow, int ncol) {
    const PlacementMap map(nrow, ncol);
    // The division rounds down: 10 x 10 gives 12 codewords and leaves 4 modules without one. Bits
    // start at 0, so only dark modules need to be written.
    std::vector<uint8_t> codewords(static_cast<size_t>(nrow * ncol / 8), 0);
    for (int r = 0; r < nrow; ++r)
        for (int c = 0; c < ncol; ++c) {
            const int s = map.At(r, c);
            if (s < 0 || static_cast<size_t>(s / 8) >= codewords.size()) continue;
            if (mapping[static_cast<size_t>(r) * static_cast<size_t>(ncol) + static_cast<size_t>(c)] != 0)
                codewords[static_cast<size_t>(s / 8)] |= static_cast<uint8_t>(1u << (s % 8));
        }
    return codewords;
}

std::vector<uint8_t> PlaceCodewords(const std::vector<uint8_t>& codewords, int nrow, int ncol) {
    const PlacementMap map(nrow, ncol);
    std::vector<uint8_t> mapping(static_cast<size_t>(nrow) * static_cast<size_t>(ncol), 0);
    for (int r = 0; r < nrow; ++r)
        for (int c = 0; c < ncol; ++c) {
            const int s = map.At(r, c);
            // Stays 0, a light module, when the codeword index lies beyond the end of a short
            // input.
            uint8_t v = 0;
            if (s >= 0 && static_cast<size_t>(s / 8) < codewords.size())
                v = (codewords[static_cast<size_t>(s / 8)] >> (s % 8)) & 1u;
            else if (s < 0)
                // The fixed pattern of the unused corner: dark at the bottom-right
                // module and the one diagonally above it.
                v = (r == nrow - 1 && c == ncol - 1) || (r == nrow - 2 && c == ncol - 2);
            mapping[static_cast<size_t>(r) * static_cast<size_t>(ncol) + static_cast<size_t>(c)] = v;
        }
    return mapping;
}

}  // namespace dm
