// Test support: a private X server (Xvfb) on a display number it picks itself,
// and the keystroke recorder client started on it.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace vellum::testing {

class XvfbSession {
 public:
  XvfbSession() = default;
  ~XvfbSession();
  // Starts Xvfb; false (with `error`) when it is not installed or fails.
  bool Start(std::string* error);
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// A child process whose stdout is read line by line.
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  // Starts argv[0] with `env` added to the environment ("NAME=" alone
  // removes NAME); stderr joins stdout when `merge_stderr`.
  bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
             bool merge_stderr = false);
  // Next stdout line within `timeout_ms`; false on timeout or end of output.
  bool ReadLine(std::string* line, int timeout_ms);
  // Lines until the output ends or `timeout_ms` passes.
  std::vector<std::string> ReadAll(int timeout_ms);
  // Waits for the exit; the status, or -1 after `timeout_ms` (then killed).
  int Wait(int timeout_ms);
  void Terminate();
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffer_;
};

bool XvfbInstalled();

// Keysyms on `display` that are not a layout's own: Unicode keysyms and the
// placeholder the typing gives spare keys (-1 when the display cannot be
// opened).
int ForeignKeysymCount(const std::string& display);

}  // namespace vellum::testing
