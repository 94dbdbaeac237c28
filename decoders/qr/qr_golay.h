// Correction of the 18-bit version information word, a shortened (23,12)
// Golay code word, by its two syndromes in GF(2^11).
#ifndef VELLUM_QR_GOLAY_H
#define VELLUM_QR_GOLAY_H

#include <cstdint>

namespace vellum::qr {

// bits[k] (0 or 1) is the coefficient of x^k; corrected in place.
bool CorrectVersionBits(uint8_t bits[18]);

}  // namespace vellum::qr

#endif
