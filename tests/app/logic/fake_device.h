// A device table for the dialog tests: every call is logged, presence and the
// start result are set by the test.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/vellumapp/device_link.h"

namespace fake_device {

struct State {
  int present = 1;          // GetDevice result: 1 present, -1 absent
  int start_result = 1;     // StartDevice result
  HWND app_handle = nullptr;
  std::vector<std::string> log;  // "StartDevice", "setQRable(1)", "SetGamma(180)", ...
  // Runs inside StartDevice (on the thread that starts the device), after
  // its log entry: a test can hold the start there.
  std::function<void()> during_start;
};

State& state();
void Reset();
const vellumapp::DeviceApi& Api();
// Entries of the log that start with `prefix`.
std::vector<std::string> Calls(const std::string& prefix);
int Count(const std::string& entry);

}  // namespace fake_device
