/*
 * Converts display names one character at a time; codes below 0x100 survive the round trip, and
 * higher ones become '?'.
 */
#include "platform/capture_device.h"

std::string NarrowDisplayName(const std::wstring& name) {
  std::string out;
  out.reserve(name.size());
  for (wchar_t c : name) out.push_back(static_cast<unsigned>(c) < 0x100 ? static_cast<char>(c) : '?');
  return out;
}

std::wstring WideDisplayName(const std::string& name) {
  std::wstring out;
  out.reserve(name.size());
  // Without the cast through unsigned char, a byte such as 0xE9 could be sign-extended to a
  // different wide character.
  for (char c : name) out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
  return out;
}
