/*
 * Runs each libFuzzer input through the linear width checks, which abort on failure.
 */
#include "fuzz/linear_widths_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::RunLinearWidths(data, size);
    return 0;
}
