/*
 * Builds and decodes one Data Matrix module matrix per libFuzzer input.
 */
#include "fuzz/datamatrix_matrix_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::RunDataMatrixMatrix(data, size);
    return 0;
}
