// The ECC 200 symbol sizes: the 24 square ones, the six rectangular ones and
// the 18 rectangular extensions (DMRE), with their data regions and their
// error-correction structure.
#pragma once

namespace dm {

struct SymbolSize {
    int rows;            // modules, finder and timing included
    int cols;
    int regionRows;      // data modules of one region
    int regionCols;
    int regionsVertical;
    int regionsHorizontal;
    int dataCodewords;
    int eccCodewords;    // all blocks together
    int blocks;
    bool extended;       // DMRE

    int mappingRows() const { return regionRows * regionsVertical; }
    int mappingCols() const { return regionCols * regionsHorizontal; }
    int eccPerBlock() const { return eccCodewords / blocks; }
};

int SymbolSizeCount();
const SymbolSize& SymbolSizeAt(int index);
// The size with this many rows and columns, or null.
const SymbolSize* FindSymbolSize(int rows, int cols);

}  // namespace dm
