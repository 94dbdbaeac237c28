// The simulated video-input category: the cameras tests (or a host asking for
// the simulated box) have plugged in, in enumeration order.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "platform/capture_device.h"
#include "platform/sim/capture_camera.h"
#include "platform/sim/sim_scan_chip.h"

namespace vellum::sim {

class SimCaptureBackend final : public ICaptureBackend {
 public:
  static SimCaptureBackend& Instance();

  // Plugs a camera in at `position` of the enumeration (-1: last). A scan box
  // also becomes bindable by its display name for the extension unit.
  void Plug(const std::shared_ptr<SimCamera>& camera, int position = -1);
  void Unplug(const std::shared_ptr<SimCamera>& camera);
  void UnplugAll();
  std::vector<std::shared_ptr<SimCamera>> Cameras() const;
  // The category cannot be listed: enumeration fails with hr (S_OK: clear).
  void FailEnumeration(HRESULT hr);

  HRESULT EnumerateVideoInputDevices(std::vector<std::shared_ptr<IMoniker>>* devices) override;
  std::shared_ptr<KsFilterBinder> KsBinder() override { return binder_; }

 private:
  SimCaptureBackend();
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<SimCamera>> cameras_;
  HRESULT enumerationFailure_ = S_OK;
  std::shared_ptr<SimKsFilterBinder> binder_;
};

class SimScanBox;

// The box a program gets when the environment asks for the simulated
// backend (VELLUM_PLATFORM=sim): plugged in on first use, showing the image
// files listed in VELLUM_SIM_IMAGES (separated by ':'), each for 1 frame;
// without that list it shows blank frames. Null until PlugEnvironmentScanBox ran.
std::shared_ptr<SimScanBox> EnvironmentScanBox();
void PlugEnvironmentScanBox();

// Cameras that show the enumeration rules. n tells several apart.
// An ordinary webcam (another USB identity).
std::shared_ptr<SimCamera> MakeOtherCamera(int n = 1);
// A camera whose moniker cannot be bound (in use by a driver that refuses).
std::shared_ptr<SimCamera> MakeUnbindableCamera(int n = 1);
// The box's identity written in capitals ("VID_0BC9&PID_CB02").
std::shared_ptr<SimCamera> MakeCapitalIdentityCamera(int n = 1);
// The box's identity at the very start of the display name.
std::shared_ptr<SimCamera> MakeIdentityAtStartCamera(int n = 1);

}  // namespace vellum::sim
