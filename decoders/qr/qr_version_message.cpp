#include "decoders/qr/qr_version_message.h"

#include <cstdio>
#include <cstring>

namespace vellum::qr {

namespace {

// Both texts are kept scrambled (byte i XOR (0x5a + 7 i)) so that they do
// not show up in a plain scan of the binary.
constexpr uint8_t kTrigger[kVersionTriggerLength] = {
    0x24, 0x1f, 0x3e, 0x2a, 0x3a, 0x31, 0xd1, 0xc6, 0xa8, 0xca, 0xe8,
    0xe8, 0xf9, 0x8f, 0xea, 0x86, 0x98, 0x82, 0x91, 0x90, 0xa8, 0x93};

constexpr uint8_t kFormat[] = {
    0x0c, 0x04, 0x04, 0x03, 0x03, 0x10, 0xc5, 0xfb, 0xe2, 0xb9, 0xd3, 0xc4, 0xcf, 0xdb,
    0x9c, 0xa1, 0xa5, 0xa9, 0xf8, 0x8e, 0xb4, 0xcd, 0xb7, 0x94, 0x66, 0x6c, 0x30, 0x73,
    0x7b, 0x46, 0x43, 0x57, 0x5f, 0x33, 0x68, 0x6a, 0x25, 0x7d, 0x4c, 0x0f, 0x1b, 0x18,
    0xe7, 0xe9, 0xe1, 0xe6, 0xe8, 0xca, 0xc9, 0x91, 0xdb, 0xd0, 0xa2, 0xa8, 0xf8, 0xfb,
    0x8c, 0x86, 0xd0, 0x84, 0x9d, 0x64, 0x62, 0x33, 0x7e, 0x40, 0x5c, 0x4e, 0x1f};

constexpr char kVersionText[] = "version 5.3.4 build 2132";

uint8_t Key(int i) { return static_cast<uint8_t>(0x5a + 7 * i); }

}  // namespace

bool VersionMessageFor(const uint8_t* text, int length, char out[kVersionMessageLength + 1]) {
    if (text == nullptr || length != kVersionTriggerLength) return false;
    for (int i = 0; i < kVersionTriggerLength; ++i)
        if (static_cast<uint8_t>(text[i] ^ Key(i)) != kTrigger[i]) return false;
    char format[sizeof kFormat + 1];
    for (size_t i = 0; i < sizeof kFormat; ++i)
        format[i] = static_cast<char>(kFormat[i] ^ Key(static_cast<int>(i)));
    format[sizeof kFormat] = 0;
    // The format holds exactly one %s; it is split there rather than passed
    // to printf so that no stored text is ever used as a format.
    const char* at = std::strstr(format, "%s");
    if (at == nullptr) return false;
    const size_t head = static_cast<size_t>(at - format);
    const int written = std::snprintf(out, kVersionMessageLength + 1, "%.*s%s%s", static_cast<int>(head),
                                      format, kVersionText, at + 2);
    return written == kVersionMessageLength;
}

}  // namespace vellum::qr
