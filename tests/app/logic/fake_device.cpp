/*
 * Implements a device table whose functions log their name and argument and return a result
 * without touching hardware. A test resets the shared state, sets the results it wants, hands
 * Api() to the dialog and then reads the log through Calls or Count. The state outlives each
 * dialog, so a test that builds several must reset it between them.
 */
#include "tests/app/logic/fake_device.h"

#include <algorithm>

namespace fake_device {

namespace {

// The log has no lock, and a start may run on another thread. Readers wait until the start is over
// or is held in during_start.
void Log(const std::string& s) { state().log.push_back(s); }
// Taking a long makes a uint8_t print as a number: setQRable with 1 logs "setQRable(1)".
std::string Call(const char* name, long v) { return std::string(name) + "(" + std::to_string(v) + ")"; }

HWND GetAppHandle(HWND h) {
  state().app_handle = h;
  Log("GetAppHandle");
  return h;
}
int32_t GetDevice() {
  Log("GetDevice");
  return state().present;
}
int32_t StartDevice() {
  Log("StartDevice");
  if (state().during_start) state().during_start();
  return state().start_result;
}
void ReleaseDevice() { Log("ReleaseDevice"); }
void ReleaseLostDevice() { Log("ReleaseLostDevice"); }
int32_t SetBeepTime(int32_t v) {
  Log(Call("SetBeepTime", v));
  return v;
}
int32_t setBarcodeable(uint8_t v) {
  Log(Call("setBarcodeable", v));
  return v;
}
int32_t setQRable(uint8_t v) {
  Log(Call("setQRable", v));
  return v;
}
int32_t setPDF417able(uint8_t v) {
  Log(Call("setPDF417able", v));
  return v;
}
#define CAMERA_SETTER(name)         \
  HRESULT name(int32_t v) {         \
    Log(Call(#name, v));            \
    return S_OK;                    \
  }
CAMERA_SETTER(SetBrightness)
CAMERA_SETTER(SetContrast)
CAMERA_SETTER(SetSharpness)
CAMERA_SETTER(SetGamma)
CAMERA_SETTER(SetWhiteBalance)
CAMERA_SETTER(SetSaturation)
CAMERA_SETTER(SetHue)
#undef CAMERA_SETTER

}  // namespace

State& state() {
  static State s;
  return s;
}

// Also drops a during_start hook and brings back the default results.
void Reset() { state() = State{}; }

const vellumapp::DeviceApi& Api() {
  static const vellumapp::DeviceApi api = [] {
    vellumapp::DeviceApi a;
    a.GetAppHandle = GetAppHandle;
    a.GetDevice = GetDevice;
    a.StartDevice = StartDevice;
    a.ReleaseDevice = ReleaseDevice;
    a.ReleaseLostDevice = ReleaseLostDevice;
    a.SetBeepTime = SetBeepTime;
    a.setBarcodeable = setBarcodeable;
    a.setQRable = setQRable;
    a.setPDF417able = setPDF417able;
    a.SetBrightness = SetBrightness;
    a.SetContrast = SetContrast;
    a.SetSharpness = SetSharpness;
    a.SetGamma = SetGamma;
    a.SetWhiteBalance = SetWhiteBalance;
    a.SetSaturation = SetSaturation;
    a.SetHue = SetHue;
    return a;
  }();
  return api;
}

// Matches the start of an entry, so "setQRable" finds it with either argument.
std::vector<std::string> Calls(const std::string& prefix) {
  std::vector<std::string> out;
  for (const auto& e : state().log)
    if (e.rfind(prefix, 0) == 0) out.push_back(e);
  return out;
}

// Compares whole entries: a setter has to be given with its argument, and "ReleaseDevice" does not
// count "ReleaseLostDevice".
int Count(const std::string& entry) {
  return static_cast<int>(std::count(state().log.begin(), state().log.end(), entry));
}

}  // namespace fake_device
