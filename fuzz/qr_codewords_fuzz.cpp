/*
 * Passes each libFuzzer input to RunQrCodewords; returning 0 accepts it.
 */
#include "fuzz/qr_codewords_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::RunQrCodewords(data, size);
    return 0;
}
