// The diagnostic version message of the Han Xin module.
#ifndef VELLUM_HANXIN_VERSION_MESSAGE_H
#define VELLUM_HANXIN_VERSION_MESSAGE_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hx {

constexpr size_t kVersionTriggerLength = 22;
constexpr size_t kVersionMessageLength = 75;

// True when the decoded text is exactly the diagnostic trigger.
bool IsVersionTrigger(const uint8_t* text, size_t length);

// The 75-byte message that replaces the trigger.
std::vector<uint8_t> VersionMessage();

// The trigger in clear, for the tests that render it into a symbol.
std::vector<uint8_t> VersionTriggerForTests();

}  // namespace hx

#endif
