// Command line of vellum-decode.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/vellum_decode/grey_image_file.h"

namespace vellum_decode {

struct Options {
    bool linear = true;
    bool qr = true;
    bool hanxin = true;
    bool datamatrix = true;
    bool raw = false;
    // Use each module's own default parameter blocks instead of the frame
    // pipeline's (which switches every linear symbology on, Codabar too).
    bool moduleDefaults = false;
    bool code39CheckDigit = false;
    bool code39FullAscii = false;
    bool itfCheckDigit = false;
    // Where a module's first path reads nothing, let it take a second look.
    bool secondLook = true;
    // Larger images are refused (see kDefaultMaxPixels).
    uint64_t maxPixels = kDefaultMaxPixels;
    std::vector<std::string> files;
};

enum class ParseOutcome { kRun, kHelp, kError };

// Parses argv[1..argc-1]. On kError, *error names the fault.
ParseOutcome ParseArguments(int argc, const char* const* argv, Options* options,
                            std::string* error);

const char* UsageText();

}  // namespace vellum_decode
