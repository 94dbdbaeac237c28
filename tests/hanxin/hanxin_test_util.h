// Helpers of the Han Xin tests: bit-stream building, libzint matrices and
// calls of the module's entries.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "decoders/framework/module_contract.h"
#include "tests/support/symbol_render.h"

namespace hxt {

// Builds a data bit stream, one byte per bit, most significant bit first.
class BitWriter {
public:
    BitWriter& Put(uint32_t value, int bits);
    // Pads with zero bits to `total` bits (a full data capacity).
    BitWriter& PadTo(int total);
    const std::vector<uint8_t>& bits() const { return bits_; }
    int size() const { return static_cast<int>(bits_.size()); }

private:
    std::vector<uint8_t> bits_;
};

// A Han Xin matrix from libzint; version/level/mask 0 leave the choice to zint.
vt::SymbolMatrix HanXinMatrix(std::string_view data, int version = 0, int level = 0, int mask = -1,
                              int inputMode = 0, int eci = 0);

struct MatrixOutcome {
    int status = 0;
    std::string text;
    int32_t symbology = 0;
};

// Runs the module's decodeMatrix on a copy of the matrix.
MatrixOutcome DecodeMatrix(const vt::SymbolMatrix& m);
MatrixOutcome DecodeMatrix(std::vector<uint8_t> modules, int size);

struct ImageOutcome {
    int status = 0;
    std::string text;
};

// Runs the module's decode on a copy of the image.
ImageOutcome DecodeImage(const vt::GreyImage& image);

std::string Bytes(std::initializer_list<int> values);

// Systematic Reed-Solomon encoder over the field of `gf` for the code with
// roots alpha^1 .. alpha^twoT: data symbols followed by twoT check symbols.
std::vector<int> RsEncode(int m, const std::vector<int>& data, int twoT);

// The 34 structural-information bits of (version + 20, level, mask) with
// valid check symbols; bits 28..33 are 0.
std::vector<uint8_t> StructureWord(int storedVersion, int level, int mask);

}  // namespace hxt
