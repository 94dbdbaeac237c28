// The 23 exported functions of the device interface, plus the hook that
// switches a host to the simulated scan box.
//
// Locking: the result lock guards the result slot and the device object
// pointer as GetDecodeString sees it, so a poll during a release finds either
// the live object or none. Start, release, SoundLong and the camera setters
// serialize on a lifecycle lock, so a setter never reaches a device object
// that another thread is deleting. The flags, the beep time and the scanner
// window are single atomic words. GetDecodeString takes only the result lock.
// Nothing is sent to the scanner window while the lifecycle lock is held: its
// thread may be waiting for that lock in a setter.
#include "device/include/vellum/vellum.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "device/camera_properties.h"
#include "device/capture_graph.h"
#include "device/device_api.h"
#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/sim/capture_backend_sim.h"
#include "platform/sim/scan_box.h"
#include "platform/window_messages.h"

#define VELLUM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr DWORD kSwitchOnLedPauseMs = 2000;
constexpr DWORD kSwitchOnBeepMs = 300;
constexpr DWORD kSoundLongMs = 1000;

std::recursive_mutex g_lifecycle;  // recursive: a host may call an export from a callback it runs
std::atomic<CSampleGrabberCB*> g_device{nullptr};
std::atomic<std::int32_t> g_startStatus{1};
std::atomic<std::int32_t> g_color{0};
std::atomic<std::int32_t> g_mirror{0};

std::mutex g_simMutex;
std::shared_ptr<vellum::sim::SimScanBox> g_simBox;

// Publishes or retires the device object under the result lock.
void PublishDevice(CSampleGrabberCB* device) {
  CriticalSectionLock lock(SharedResultSlot().Lock());
  g_device.store(device);
}

// Deletes the device object: the stream is already stopped, the graph torn down.
void RetireDevice(CSampleGrabberCB* device) {
  PublishDevice(nullptr);
  delete device;
}

std::int32_t StoreFlag(std::atomic<std::int32_t>& flag, unsigned char value) {
  const std::int32_t v = value;  // the low byte, zero-extended
  DeviceState::Set(flag, v);
  return v;
}

template <typename Setter>
std::int32_t WithDevice(Setter setter) {
  std::lock_guard<std::recursive_mutex> lock(g_lifecycle);
  return setter(g_device.load());
}

}  // namespace

CSampleGrabberCB* CurrentDeviceObject() { return g_device.load(); }
std::int32_t CurrentStartStatus() { return g_startStatus.load(); }
std::int32_t DataMatrixSetting() { return DeviceState::Get(SharedDeviceState().dataMatrixFlag); }
std::int32_t ColorSetting() { return g_color.load(); }
std::int32_t MirrorSetting() { return g_mirror.load(); }

VELLUM_EXPORT HWND__* GetAppHandle(HWND__* window) {
  SharedDeviceState().SetScannerWindow(window);
  return window;
}

VELLUM_EXPORT int32_t GetDevice(void) { return FindScanBoxCamera(); }

namespace {

// StartDevice under the lifecycle lock. *cameraMissing: the device search
// found no box's camera.
int32_t StartLocked(bool* cameraMissing) {
  if (g_startStatus.load() == 0) return -1;
  SharedDeviceState().ResumeBeeps();
  CSampleGrabberCB* device = g_device.load();
  if (!device) {
    device = new CSampleGrabberCB();
    PublishDevice(device);
  }
  const HRESULT hr = BuildCaptureGraph(*device);
  g_startStatus.store(hr);
  *cameraMissing = device->m_capture.searchFailed != 0;
  if (device->m_capture.found == 0) return -2;
  if (hr != S_OK) return -3;

  // Switch-on: LED off, active, pause, LED on, a short beep.
  device->m_ledState = 0;
  device->m_extensionUnit.AccessLed(true, &device->m_ledState);
  device->m_extensionUnit.SetActive(true);
  device->m_ledState = 1;
  Sleep(kSwitchOnLedPauseMs);
  device->m_extensionUnit.AccessLed(true, &device->m_ledState);
  // The beeper state member belongs to the streaming thread, which is
  // already delivering frames: beeps from the export side use their own.
  std::int32_t beeper = 1;
  device->m_extensionUnit.AccessBeeper(true, &beeper);
  Sleep(kSwitchOnBeepMs);
  beeper = 0;
  device->m_extensionUnit.AccessBeeper(true, &beeper);
  return 1;
}

}  // namespace

VELLUM_EXPORT int32_t StartDevice(void) {
  bool cameraMissing = false;
  int32_t result;
  {
    std::lock_guard<std::recursive_mutex> lock(g_lifecycle);
    result = StartLocked(&cameraMissing);
  }
  // Sent once the lock is released: the window's thread may itself be
  // waiting for the lock (a setter), and would never serve the message.
  if (cameraMissing) SendMessage(SharedDeviceState().ScannerWindow(), WM_DEVICE_OPEN_FAILED, 0, 0);
  return result;
}

VELLUM_EXPORT void ReleaseDevice(void) {
  std::lock_guard<std::recursive_mutex> lock(g_lifecycle);
  if (CSampleGrabberCB* device = g_device.load()) {
    // The stream stops first: a frame being decoded finishes (a beep under
    // way cut short) before the outputs are switched off, so nothing can
    // switch the beeper on again after the off write.
    SharedDeviceState().InterruptBeeps();
    StopCapture(*device);
    device->m_beeperState = 0;
    device->m_extensionUnit.AccessBeeper(true, &device->m_beeperState);
    device->m_ledState = 0;
    device->m_extensionUnit.AccessLed(true, &device->m_ledState);
    device->m_capture.found = 0;
    device->m_extensionUnit.SetActive(false);
    device->m_extensionUnit.CloseExtensionUnit();
    TearDownGraph(*device);
    RetireDevice(device);
  }
  g_startStatus.store(1);
}

VELLUM_EXPORT void ReleaseLostDevice(void) {
  std::lock_guard<std::recursive_mutex> lock(g_lifecycle);
  if (CSampleGrabberCB* device = g_device.load()) {
    SharedDeviceState().InterruptBeeps();
    StopCapture(*device);
    device->m_capture.found = 0;
    device->m_extensionUnit.CloseExtensionUnit();
    TearDownGraph(*device);
    RetireDevice(device);
  }
  g_startStatus.store(1);
}

VELLUM_EXPORT int32_t GetDecodeString(char* buffer, int32_t* length) {
  if (!buffer || !length) return -1;
  ResultSlot& slot = SharedResultSlot();
  // One lock across the device check, the capacity check and the copy.
  CriticalSectionLock lock(slot.Lock());
  if (!g_device.load()) {
    // The empty text only where the buffer has room for its zero byte.
    if (*length >= 1) buffer[0] = 0;
    *length = 0;
    return -1;
  }
  return slot.Take(buffer, length);
}

VELLUM_EXPORT int32_t SetBeepTime(int32_t milliseconds) {
  DeviceState::Set(SharedDeviceState().beepTime, milliseconds);
  return milliseconds;
}

VELLUM_EXPORT void SoundLong(void) {
  std::lock_guard<std::recursive_mutex> lock(g_lifecycle);
  CSampleGrabberCB* device = g_device.load();
  if (!device) return;
  std::int32_t beeper = 1;  // not the streaming thread's member (see StartDevice)
  device->m_extensionUnit.AccessBeeper(true, &beeper);
  Sleep(kSoundLongMs);
  beeper = 0;
  device->m_extensionUnit.AccessBeeper(true, &beeper);
}

VELLUM_EXPORT int32_t setBarcodeable(unsigned char enable) { return StoreFlag(SharedDeviceState().linearFlag, enable); }
VELLUM_EXPORT int32_t setQRable(unsigned char enable) { return StoreFlag(SharedDeviceState().qrFlag, enable); }
VELLUM_EXPORT int32_t setHXable(unsigned char enable) { return StoreFlag(SharedDeviceState().hanXinFlag, enable); }
VELLUM_EXPORT int32_t setPDF417able(unsigned char enable) { return StoreFlag(SharedDeviceState().pdf417Flag, enable); }
VELLUM_EXPORT int32_t setDMable(unsigned char enable) { return StoreFlag(SharedDeviceState().dataMatrixFlag, enable); }

VELLUM_EXPORT int32_t setColor(int32_t value) {
  g_color.store(value);
  return value;
}

VELLUM_EXPORT int32_t setMirror(int32_t value) {
  g_mirror.store(value);
  return value;
}

VELLUM_EXPORT int32_t SetBrightness(int32_t v) { return WithDevice([v](CSampleGrabberCB* d) { return SetCameraBrightness(d, v); }); }
VELLUM_EXPORT int32_t SetContrast(int32_t v) { return WithDevice([v](CSampleGrabberCB* d) { return SetCameraContrast(d, v); }); }
VELLUM_EXPORT int32_t SetSharpness(int32_t v) { return WithDevice([v](CSampleGrabberCB* d) { return SetCameraSharpness(d, v); }); }
VELLUM_EXPORT int32_t SetGamma(int32_t v) { return WithDevice([v](CSampleGrabberCB* d) { return SetCameraGamma(d, v); }); }
VELLUM_EXPORT int32_t SetWhiteBalance(int32_t v) { return WithDevice([v](CSampleGrabberCB* d) { return SetCameraWhiteBalance(d, v); }); }
VELLUM_EXPORT int32_t SetSaturation(int32_t v) { return WithDevice([v](CSampleGrabberCB* d) { return SetCameraSaturation(d, v); }); }
VELLUM_EXPORT int32_t SetHue(int32_t v) { return WithDevice([v](CSampleGrabberCB* d) { return SetCameraHue(d, v); }); }
VELLUM_EXPORT int32_t SetExposure(int32_t v) { return WithDevice([v](CSampleGrabberCB* d) { return SetCameraExposure(d, v); }); }

VELLUM_EXPORT int32_t VellumSimulateScanBox(const char* const* paths, int32_t count, int32_t frames_each) {
  std::lock_guard<std::recursive_mutex> lock(g_lifecycle);
  if (g_startStatus.load() == 0 || count < 0 || (count > 0 && !paths)) return -1;
  std::vector<std::string> files;
  for (int32_t i = 0; i < count; ++i) {
    if (!paths[i]) return -1;
    files.emplace_back(paths[i]);
  }
  auto box = std::make_shared<vellum::sim::SimScanBox>();
  if (!box->ShowImageFiles(files, frames_each < 1 ? 1 : frames_each)) return -1;
  SelectPlatformBackend(PlatformBackend::Sim);
  std::lock_guard<std::mutex> simLock(g_simMutex);
  if (g_simBox) vellum::sim::SimCaptureBackend::Instance().Unplug(g_simBox);
  g_simBox = box;
  vellum::sim::SimCaptureBackend::Instance().Plug(box);
  return 1;
}

VELLUM_EXPORT int32_t VellumSimulationFinished(void) {
  std::shared_ptr<vellum::sim::SimScanBox> box;
  {
    std::lock_guard<std::mutex> simLock(g_simMutex);
    box = g_simBox;
  }
  if (!box) box = vellum::sim::EnvironmentScanBox();  // VELLUM_PLATFORM=sim
  if (!box) return -1;
  return box->ShowFinished() ? 1 : 0;
}
