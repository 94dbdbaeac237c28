/*
 * Passes each libFuzzer input to fuzz::RunBufferCb and reports it as done.
 */
#include "fuzz/buffercb_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::RunBufferCb(data, size);
    return 0;
}
