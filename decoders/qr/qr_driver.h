// The QR decode entry, the handle with its structured-append state, and the
// process-wide finder counter behind the query entry.
#ifndef VELLUM_QR_DRIVER_H
#define VELLUM_QR_DRIVER_H

#include "decoders/framework/module_contract.h"

#include <cstdint>

namespace vellum::qr {

constexpr int kMaxParts = 16;

struct QrHandle {
    uint32_t magic;
    uint32_t reserved;
    int32_t sequenceActive;
    int32_t received[kMaxParts];
    char* partText[kMaxParts];
    int32_t partLength[kMaxParts];
    int32_t expectedParts;
    uint8_t parity;
};

// Drops a sequence in progress and frees its stored parts.
void DropSequence(QrHandle* h);

// Number of finder patterns found by the most recent decode call.
int32_t LastFinderCount();

// The module's default parameter block (used when a caller passes none).
QrParams* DefaultQrParams();

int32_t QrDecode(void* handle, void* params, ImageRecord* image, DecodeResult** result,
                 int32_t* count);

}  // namespace vellum::qr

#endif
