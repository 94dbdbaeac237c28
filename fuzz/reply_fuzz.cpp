/*
 * Runs RunReply on each libFuzzer input; mismatches abort the process.
 */
#include "fuzz/reply_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::RunReply(data, size);
    return 0;
}
