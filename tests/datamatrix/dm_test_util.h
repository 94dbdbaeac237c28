// Helpers of the Data Matrix tests: libzint symbols and calls of the
// module's two entries.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "decoders/framework/module_contract.h"
#include "tests/support/symbol_render.h"

namespace dmt {

// zint's option_3 values for Data Matrix.
constexpr int kSquareOnly = 100;
constexpr int kAllowDmre = 101;

// A Data Matrix symbol from libzint; version 0 leaves the size to zint
// (1..24 square, 25..30 rectangular, 31..48 DMRE).
vt::SymbolMatrix DataMatrix(std::string_view data, int version = 0, int inputMode = 0, int eci = 0,
                            int option3 = 0);

struct Outcome {
    int status = 0;
    std::string text;
    int32_t symbology = 0;
    uint32_t reserved[4] = {0, 0, 0, 0};
};

// The module's decodeMatrix on a copy of the modules.
Outcome DecodeMatrix(const vt::SymbolMatrix& m);
Outcome DecodeMatrix(std::vector<uint8_t> modules, int width, int height);
// The module's decode on a copy of the frame.
Outcome DecodeFrame(const vt::GreyImage& image);

// The matrix turned by quarter turns (clockwise) and optionally mirrored
// left-right first.
vt::SymbolMatrix Transformed(const vt::SymbolMatrix& m, int quarterTurns, bool mirror);

}  // namespace dmt
