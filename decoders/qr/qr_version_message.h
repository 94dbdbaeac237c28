// The diagnostic version message: a symbol holding exactly the trigger text
// is answered with the module's version text instead of its data.
#ifndef VELLUM_QR_VERSION_MESSAGE_H
#define VELLUM_QR_VERSION_MESSAGE_H

#include <cstdint>

namespace vellum::qr {

constexpr int kVersionTriggerLength = 22;
constexpr int kVersionMessageLength = 91;

// True when text is the trigger; then out (room for 92 bytes) receives the
// NUL-terminated message.
bool VersionMessageFor(const uint8_t* text, int length, char out[kVersionMessageLength + 1]);

}  // namespace vellum::qr

#endif
