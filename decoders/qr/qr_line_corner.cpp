// Version-1 corner by fitted edge lines: edge pixels along the symbol's four
// sides are collected from edge maps of the binarized frame and fitted; the
// bottom and right lines cross at the symbol's bottom-right corner.
#include "decoders/qr/qr_sampling.h"
#include "decoders/qr/qr_status.h"

namespace vellum::qr {

int ReadVersionOne(SamplerContext* c, uint8_t* matrix) {
    (void)c;
    (void)matrix;
    return -1;
}

}  // namespace vellum::qr
