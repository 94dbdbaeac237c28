// Test support: a private headless sway compositor. sway refuses to run as
// root, so under root it runs as an unprivileged user of its own (created on
// first use); its runtime folder belongs to that user and clients of any user
// reach the socket by its full path.
#pragma once

#include <sys/types.h>

#include <string>

namespace vellum::testing {

bool SwayInstalled();

class SwaySession {
 public:
  SwaySession() = default;
  ~SwaySession();
  SwaySession(const SwaySession&) = delete;
  SwaySession& operator=(const SwaySession&) = delete;

  bool Start(std::string* error);
  // Ends the compositor (its clients lose their connection).
  void Stop();
  // Full path of the compositor's socket (a valid WAYLAND_DISPLAY).
  const std::string& socket_path() const { return socket_; }
  const std::string& runtime_dir() const { return dir_; }
  // The compositor's own output, for failure messages.
  std::string Log() const;

 private:
  pid_t pid_ = -1;
  std::string dir_;
  std::string socket_;
};

}  // namespace vellum::testing
