/*
 * Runs RunQrMatrix on each libFuzzer input; failed checks there abort.
 */
#include "fuzz/qr_matrix_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::RunQrMatrix(data, size);
    return 0;
}
