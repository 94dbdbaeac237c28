/*
 * Checks how the online settings are put together: which server settings become a configuration
 * URL, and how environment variables and command-line options combine. The settings tests change
 * state that belongs to the whole process, so each holds a ScopedEnvironment, which puts the
 * variables back and clears the options at the end. Options win over variables, and variables over
 * the defaults.
 */
#include "online/online_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace vellum::online {
namespace {

TEST(ConfigServerUrl, AcceptsHostsWithOptionalPortOverHttpsOnly) {
  const std::pair<const char*, const char*> cases[] = {
      {"config.example.com", "https://config.example.com/getDeviceConfig"},
      {"127.0.0.1:8443", "https://127.0.0.1:8443/getDeviceConfig"},
      {"https://config.example.com", "https://config.example.com/getDeviceConfig"},
      {"HTTPS://a-b.example:443/", "https://a-b.example:443/getDeviceConfig"},
      {"[::1]:8443", "https://[::1]:8443/getDeviceConfig"},
      {"", ""},
      {"http://config.example.com", ""},
      {"ftp://config.example.com", ""},
      {"config.example.com/other", ""},
      {"user@config.example.com", ""},
      {"config example.com", ""},
      {"config.example.com:", ""},
      {"config.example.com:0", ""},
      {"config.example.com:65536", ""},
      {"config.example.com:80x", ""},
      {":8443", ""},
      {"[::1", ""},
      {"[]:1", ""},
      {"host?x=1", ""},
  };
  for (const auto& [setting, url] : cases) EXPECT_EQ(ConfigServerUrl(setting), url) << setting;
}

// Sets environment variables for one test and restores them afterwards.
class ScopedEnvironment {
 public:
  // The old value is copied before the change, because the pointer from getenv may not outlive it.
  // A null value removes the variable.
  void Set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value == nullptr) {
      ::unsetenv(name);
    } else {
      ::setenv(name, value, 1);
    }
  }
  ~ScopedEnvironment() {
    // Goes backwards so that a name set twice ends at its first value: with "a" in place, setting
    // "b" and then "c" saves "a" and "b", and undoing restores "b", then "a".
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        ::unsetenv(it->first.c_str());
      }
    }
    // Options left over from one test would override the variables of the next.
    ClearOnlineCommandLine();
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(OnlineSettings, NothingConfiguredByDefault) {
  ScopedEnvironment env;
  for (const char* name : {kPrimaryServerVariable, kFallbackServerVariable, kCaFileVariable,
                           kConnectTimeoutVariable, kRequestTimeoutVariable}) {
    // Removes variables that the machine running the tests may have set.
    env.Set(name, nullptr);
  }
  const OnlineSettings settings = LoadOnlineSettings();
  EXPECT_EQ(settings.primary_server, "");
  EXPECT_EQ(settings.fallback_server, "");
  EXPECT_EQ(settings.http.ca_file, "");
  EXPECT_EQ(settings.http.connect_timeout_ms, HttpOptions().connect_timeout_ms);
  EXPECT_EQ(settings.http.request_timeout_ms, HttpOptions().request_timeout_ms);
}

TEST(OnlineSettings, CommandLineOverridesEnvironment) {
  ScopedEnvironment env;
  env.Set(kPrimaryServerVariable, "env-primary.example");
  env.Set(kFallbackServerVariable, "env-fallback.example");
  env.Set(kCaFileVariable, "/env/ca.pem");
  env.Set(kConnectTimeoutVariable, "1234");
  env.Set(kRequestTimeoutVariable, "-5");  // not a positive number: default kept

  OnlineSettings settings = LoadOnlineSettings();
  EXPECT_EQ(settings.primary_server, "env-primary.example");
  EXPECT_EQ(settings.fallback_server, "env-fallback.example");
  EXPECT_EQ(settings.http.ca_file, "/env/ca.pem");
  EXPECT_EQ(settings.http.connect_timeout_ms, 1234);
  EXPECT_EQ(settings.http.request_timeout_ms, HttpOptions().request_timeout_ms);

  // Recognised options are taken out and the other arguments keep their order. "--config-server"
  // without "=" is passed through, and "--config-server-fallback=" must not be mistaken for the
  // shorter name.
  const std::vector<std::string> rest = ApplyOnlineCommandLine(
      {"vellumapp", "--config-server=cli.example:8443", "--simulate", "--config-server-fallback=",
       "--config-ca-file=/cli/ca.pem", "--config-server"});
  EXPECT_EQ(rest, (std::vector<std::string>{"vellumapp", "--simulate", "--config-server"}));
  // Settings are a snapshot, so they are loaded again to pick up the options.
  settings = LoadOnlineSettings();
  EXPECT_EQ(settings.primary_server, "cli.example:8443");
  EXPECT_EQ(settings.fallback_server, "");  // an empty option clears the setting
  EXPECT_EQ(settings.http.ca_file, "/cli/ca.pem");

  // The options only covered the variables, whose values show again once the options are cleared.
  ClearOnlineCommandLine();
  EXPECT_EQ(LoadOnlineSettings().primary_server, "env-primary.example");
}

}  // namespace
}  // namespace vellum::online
