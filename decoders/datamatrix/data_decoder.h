// The data codewords of a symbol turned into its text: the ASCII, C40, Text,
// ANSI X12, EDIFACT and Base 256 encodations with FNC1, ECI, the 05/06 macros,
// structured append and reader programming.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dm {

struct DecodedData {
    std::vector<uint8_t> text;  // the text as the module hands it out
    bool gs1 = false;           // FNC1 in the first position
    bool eci = false;           // an ECI designator was seen
    bool readerProgramming = false;
    bool structuredAppend = false;
    int appendIndex = 0;        // 1-based position of this symbol
    int appendTotal = 0;
    int appendFileId = 0;       // the two file identification codewords
};

// Output text: an AIM identifier leads when the symbol is not plain ECC 200
// text: "]d2" for FNC1 in the first position (later FNC1s give GS, 0x1D),
// "]d3" for FNC1 in the second position, "]d4" (with FNC1 first "]d5")
// when ECI designators are present; with ECI each designator becomes
// "\nnnnnn" and every backslash of the data is doubled.
// Returns 0, or -2 for codewords no encoder writes (the symbol is refused).
int DecodeDataCodewords(const uint8_t* codewords, int count, DecodedData& out);

// The C40, Text, X12 and EDIFACT segment decoders (text_modes.cpp). Each starts
// at codewords[*pos], appends to out and leaves *pos after the segment (after
// the unlatch, or where the rest is ASCII). An FNC1 inside C40 or Text
// becomes GS. 0 or -2.
enum class TextSet { C40, Text };
int DecodeC40Text(const uint8_t* codewords, int count, int* pos, TextSet set, std::vector<uint8_t>& out);
int DecodeX12(const uint8_t* codewords, int count, int* pos, std::vector<uint8_t>& out);
int DecodeEdifact(const uint8_t* codewords, int count, int* pos, std::vector<uint8_t>& out);

}  // namespace dm
