// Runs the decoder modules on a grey image, each on its own copy.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "decoders/framework/module_contract.h"
#include "tools/vellum_decode/grey_image_file.h"
#include "tools/vellum_decode/options.h"

namespace vellum_decode {

struct DecodedText {
    std::string symbology;  // the module's name for the symbology read
    int32_t code = 0;       // its symbology code
    std::string bytes;      // the decoded bytes, unconverted
};

// The linear block: the camera pipeline's (every symbology on, Codabar
// included, check words off) or the module's default block, with the
// check-digit options of the command line applied.
LinearParams MakeLinearParams(const Options& options);

// Decodes with the selected modules in the pipeline's order (linear, QR,
// Han Xin, then Data Matrix); every text found is returned, in that order. *outOfMemory (when
// given) tells whether some module could not run to its end for want of
// memory, so that an empty result is not taken for "no symbol".
std::vector<DecodedText> DecodeGreyFrame(const GreyFrame& frame, const Options& options,
                                         bool* outOfMemory = nullptr);

}  // namespace vellum_decode
