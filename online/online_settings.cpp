/*
 * Layers the online settings and turns a configured server name into an HTTPS address.
 * ApplyOnlineCommandLine stores the options it recognises in a process-wide map guarded by g_mutex
 * and hands back the other arguments. LoadOnlineSettings starts from the defaults, overlays the
 * environment and then that map, so the command line wins, but only for options applied before the
 * load.
 */
#include "online/online_settings.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>

namespace vellum::online {
namespace {

std::mutex g_mutex;
// The map is built on first use; callers hold g_mutex while they use the returned reference.
std::map<std::string, std::string>& CommandLineValues() {
  static std::map<std::string, std::string> values;
  return values;
}

std::optional<std::string> Environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// A positive number of milliseconds; anything else leaves the default.
void ReadMilliseconds(const std::optional<std::string>& text, long& target) {
  // Nine digits at most keep the value below 1,000,000,000, so the sum below fits even a 32-bit
  // long.
  if (!text || text->empty() || text->size() > 9) return;
  long value = 0;
  for (char c : *text) {
    if (c < '0' || c > '9') return;
    value = value * 10 + (c - '0');
  }
  if (value > 0) target = value;
}

// Only `text` is folded to lower case, so `prefix` must be passed in lower case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

bool IsHostChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '-';
}

bool IsValidPort(std::string_view port) {
  // Five digits cannot overflow; 65536 gets past this line and fails the range check at the end.
  if (port.empty() || port.size() > 5) return false;
  long value = 0;
  for (char c : port) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value >= 1 && value <= 65535;
}

}  // namespace

std::string ConfigServerUrl(const std::string& server) {
  std::string_view s = server;
  if (StartsWithNoCase(s, "https://")) {
    s.remove_prefix(8);
  } else if (s.find("://") != std::string_view::npos) {
    return "";
  }
  if (!s.empty() && s.back() == '/') s.remove_suffix(1);
  if (s.empty()) return "";

  std::string_view host;
  std::string_view rest;
  if (s.front() == '[') {
    const size_t close = s.find(']');
    // In "[]" the closing bracket is at index 1, so this also refuses empty brackets.
    if (close == std::string_view::npos || close < 2) return "";
    for (char c : s.substr(1, close - 1)) {
      const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
      if (!hex && c != ':' && c != '.') return "";
    }
    host = s.substr(0, close + 1);
    rest = s.substr(close + 1);
  } else {
    const size_t colon = s.find(':');
    // Without a colon the count is npos, so the host is all of `s`; a path or user name then fails
    // IsHostChar.
    host = s.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : s.substr(colon);
    if (host.empty()) return "";
    for (char c : host) {
      if (!IsHostChar(c)) return "";
    }
  }
  if (!rest.empty() && (rest.front() != ':' || !IsValidPort(rest.substr(1)))) return "";
  return "https://" + std::string(s) + kConfigServerPath;
}

OnlineSettings LoadOnlineSettings() {
  OnlineSettings settings;
  if (auto v = Environment(kPrimaryServerVariable)) settings.primary_server = *v;
  if (auto v = Environment(kFallbackServerVariable)) settings.fallback_server = *v;
  if (auto v = Environment(kCaFileVariable)) settings.http.ca_file = *v;
  ReadMilliseconds(Environment(kConnectTimeoutVariable), settings.http.connect_timeout_ms);
  ReadMilliseconds(Environment(kRequestTimeoutVariable), settings.http.request_timeout_ms);

  std::lock_guard<std::mutex> lock(g_mutex);
  const auto& options = CommandLineValues();
  auto take = [&](const char* name, std::string& target) {
    auto it = options.find(name);
    // Presence decides, not content: an option given with nothing after "=" replaces an
    // environment value with an empty string.
    if (it != options.end()) target = it->second;
  };
  take(kPrimaryServerOption, settings.primary_server);
  take(kFallbackServerOption, settings.fallback_server);
  take(kCaFileOption, settings.http.ca_file);
  return settings;
}

std::vector<std::string> ApplyOnlineCommandLine(const std::vector<std::string>& args) {
  std::vector<std::string> rest;
  std::lock_guard<std::mutex> lock(g_mutex);
  for (const std::string& arg : args) {
    bool taken = false;
    for (const char* name : {kPrimaryServerOption, kFallbackServerOption, kCaFileOption}) {
      const std::string prefix = std::string(name) + "=";
      // The "=" is part of the match, so a bare option name stays in the returned list. When an
      // option is repeated, the last one wins.
      if (arg.compare(0, prefix.size(), prefix) == 0) {
        CommandLineValues()[name] = arg.substr(prefix.size());
        taken = true;
        break;
      }
    }
    if (!taken) rest.push_back(arg);
  }
  return rest;
}

void ClearOnlineCommandLine() {
  std::lock_guard<std::mutex> lock(g_mutex);
  CommandLineValues().clear();
}

}  // namespace vellum::online
