// The diagnostic version message: a symbol whose whole text is the
// 22-byte trigger below decodes to a 75-byte message naming the decoder's
// version and build. Both texts are kept scrambled (XOR with a running key)
// so that they do not show up in the binary as plain strings.
#include "decoders/hanxin/version_message.h"

#include <cstdio>
#include <cstring>

namespace hx {

namespace {

constexpr unsigned kTriggerSeed = 0x5b;
constexpr unsigned kFormatSeed = 0xa7;
constexpr unsigned kKeyStep = 29;

constexpr uint8_t kTrigger[kVersionTriggerLength] = {
    0x40, 0x2e, 0xd0, 0xfe, 0x83, 0xb9, 0x44, 0x26, 0x0b, 0x38, 0x39, 0xd3,
    0xf6, 0x93, 0xf1, 0x71, 0x36, 0x56, 0x7a, 0xd4, 0xda, 0xee,
};

// Format string with one %s, zero-terminated.
constexpr uint8_t kFormat[] = {
    0xf1, 0xa1, 0x8d, 0x92, 0x6e, 0x55, 0x14, 0x02, 0xff, 0x8c, 0x81, 0x87,
    0x6d, 0x00, 0x65, 0x33, 0x19, 0xb4, 0xd5, 0xab, 0x88, 0x67, 0x41, 0x27,
    0x2d, 0x5c, 0xbc, 0xc5, 0xff, 0xd0, 0x69, 0x43, 0x26, 0x03, 0xef, 0xf1,
    0xc8, 0xac, 0x9c, 0x71, 0x5c, 0x6c, 0x04, 0xe3, 0xd0, 0xb3, 0xbc, 0x9d,
    0x72, 0x14, 0x3e, 0x05, 0xa5, 0xa8,
};

constexpr char kVersionText[] = "version 0.9.4 build 1025";

uint8_t Key(unsigned seed, size_t i) { return static_cast<uint8_t>((seed + kKeyStep * i) & 0xffu); }

}  // namespace

bool IsVersionTrigger(const uint8_t* text, size_t length) {
    if (length != kVersionTriggerLength || text == nullptr) return false;
    uint8_t diff = 0;
    for (size_t i = 0; i < length; ++i) diff |= static_cast<uint8_t>(text[i] ^ kTrigger[i] ^ Key(kTriggerSeed, i));
    return diff == 0;
}

std::vector<uint8_t> VersionMessage() {
    char format[sizeof kFormat];
    for (size_t i = 0; i < sizeof kFormat; ++i) format[i] = static_cast<char>(kFormat[i] ^ Key(kFormatSeed, i));
    char out[kVersionMessageLength + 1];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int n = std::snprintf(out, sizeof out, format, kVersionText);
#pragma GCC diagnostic pop
    std::memset(format, 0, sizeof format);
    if (n < 0) return {};
    const size_t len = static_cast<size_t>(n) < sizeof out ? static_cast<size_t>(n) : sizeof out - 1;
    return std::vector<uint8_t>(out, out + len);
}

std::vector<uint8_t> VersionTriggerForTests() {
    std::vector<uint8_t> t(kVersionTriggerLength);
    for (size_t i = 0; i < t.size(); ++i) t[i] = static_cast<uint8_t>(kTrigger[i] ^ Key(kTriggerSeed, i));
    return t;
}

}  // namespace hx
