// Where the configuration server lives and how it is reached.
//
// There is no built-in server: unless a primary server is configured, the
// update check is skipped. Settings are read from, in rising precedence, the
// built-in defaults, the environment and the command line.
#pragma once

#include <string>
#include <vector>

#include "online/http_options.h"

namespace vellum::online {

// Environment variables.
inline constexpr const char* kPrimaryServerVariable = "VELLUM_CONFIG_SERVER";
inline constexpr const char* kFallbackServerVariable = "VELLUM_CONFIG_SERVER_FALLBACK";
inline constexpr const char* kCaFileVariable = "VELLUM_CONFIG_CA_FILE";
inline constexpr const char* kConnectTimeoutVariable = "VELLUM_CONFIG_CONNECT_TIMEOUT_MS";
inline constexpr const char* kRequestTimeoutVariable = "VELLUM_CONFIG_REQUEST_TIMEOUT_MS";

// Command-line options (each "--name=value"; an empty value clears the setting).
inline constexpr const char* kPrimaryServerOption = "--config-server";
inline constexpr const char* kFallbackServerOption = "--config-server-fallback";
inline constexpr const char* kCaFileOption = "--config-ca-file";

// The path the configuration server answers on.
inline constexpr const char* kConfigServerPath = "/getDeviceConfig";

struct OnlineSettings {
  // Server settings are a host name or address with an optional port
  // ("config.example.com", "127.0.0.1:8443", "[::1]:8443"); an "https://"
  // prefix is accepted. Empty: not configured.
  std::string primary_server;
  std::string fallback_server;
  HttpOptions http;
};

// The settings in effect: defaults, then the environment, then the options
// recorded by ApplyOnlineCommandLine.
OnlineSettings LoadOnlineSettings();

// Records the online options among `args` for LoadOnlineSettings and returns
// the remaining arguments in their order. Called by the application at start.
std::vector<std::string> ApplyOnlineCommandLine(const std::vector<std::string>& args);

// Forgets the options recorded by ApplyOnlineCommandLine.
void ClearOnlineCommandLine();

// "https://HOST[:PORT]/getDeviceConfig" for a server setting, or "" when the
// setting is empty or is not a host with an optional port. A plain-HTTP or
// other scheme, a path, user information or blanks are refused, so the check
// always runs over HTTPS with certificate checks.
std::string ConfigServerUrl(const std::string& server);

}  // namespace vellum::online
