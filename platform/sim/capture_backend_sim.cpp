/*
 * Holds the list of plugged-in simulated cameras and hands it out as monikers. Plug and Unplug
 * keep three things in step: the list, the camera's own plugged flag and, for a scan box, its
 * entry in the filter binder. The environment functions build one shared box from a list of image
 * files and plug it into the singleton. The Make functions only create cameras; a caller still has
 * to Plug them.
 */
#include "platform/sim/capture_backend_sim.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/sim/scan_box.h"

namespace vellum::sim {

SimCaptureBackend& SimCaptureBackend::Instance() {
  static SimCaptureBackend* backend = new SimCaptureBackend();  // lives to process exit
  return *backend;
}

SimCaptureBackend::SimCaptureBackend() : binder_(std::make_shared<SimKsFilterBinder>()) {}

void SimCaptureBackend::Plug(const std::shared_ptr<SimCamera>& camera, int position) {
  if (!camera) return;
  camera->SetPlugged(true);
  std::lock_guard<std::mutex> lock(mutex_);
  // Plugging a listed camera again keeps its old place, whatever position says, and adds no second
  // binder entry.
  if (std::find(cameras_.begin(), cameras_.end(), camera) != cameras_.end()) return;
  // With two cameras listed, position 0 inserts in front and 2 inserts at the end; -1 or 3 falls
  // back to appending.
  if (position < 0 || static_cast<size_t>(position) > cameras_.size())
    cameras_.push_back(camera);
  else
    cameras_.insert(cameras_.begin() + position, camera);
  if (auto box = std::dynamic_pointer_cast<SimScanBox>(camera))
    binder_->Add(box->displayName(), box->KsFilter());
}

void SimCaptureBackend::Unplug(const std::shared_ptr<SimCamera>& camera) {
  if (!camera) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    cameras_.erase(std::remove(cameras_.begin(), cameras_.end(), camera), cameras_.end());
    binder_->Remove(camera->displayName());
  }
  // Done after the lock is released, since SetPlugged is virtual and runs the camera's own code.
  // By then new enumerations no longer list the camera.
  camera->SetPlugged(false);
}

void SimCaptureBackend::UnplugAll() {
  // Cameras() returns a copy, so Unplug can take the mutex and erase from cameras_ while this loop
  // runs.
  for (const auto& c : Cameras()) Unplug(c);
  FailEnumeration(S_OK);
}

std::vector<std::shared_ptr<SimCamera>> SimCaptureBackend::Cameras() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return cameras_;
}

void SimCaptureBackend::FailEnumeration(HRESULT hr) {
  std::lock_guard<std::mutex> lock(mutex_);
  enumerationFailure_ = hr;
}

HRESULT SimCaptureBackend::EnumerateVideoInputDevices(std::vector<std::shared_ptr<IMoniker>>* devices) {
  if (!devices) return E_POINTER;
  devices->clear();
  std::lock_guard<std::mutex> lock(mutex_);
  // The output was cleared above, so a failed enumeration leaves an empty list, not stale
  // monikers.
  if (FAILED(enumerationFailure_)) return enumerationFailure_;
  for (const auto& c : cameras_) devices->push_back(std::make_shared<SimMoniker>(c));
  // S_FALSE also passes SUCCEEDED, so a caller has to compare with S_OK to notice an empty
  // category.
  return devices->empty() ? S_FALSE : S_OK;
}

namespace {
std::mutex g_envMutex;
std::shared_ptr<SimScanBox> g_envBox;
}  // namespace

std::shared_ptr<SimScanBox> EnvironmentScanBox() {
  std::lock_guard<std::mutex> lock(g_envMutex);
  return g_envBox;
}

void PlugEnvironmentScanBox() {
  std::lock_guard<std::mutex> lock(g_envMutex);
  // The box is kept even if it is later unplugged, so a second call neither creates another nor
  // plugs it in again.
  if (g_envBox) return;
  auto box = std::make_shared<SimScanBox>();
  if (const char* list = std::getenv("VELLUM_SIM_IMAGES")) {
    std::vector<std::string> paths;
    std::string all = list;
    for (size_t start = 0; start <= all.size();) {
      size_t end = all.find(':', start);
      if (end == std::string::npos) end = all.size();
      // Empty entries are skipped: "a::b" gives "a" at 0 to 1, nothing at 2, then "b" at 3 to 4.
      if (end > start) paths.push_back(all.substr(start, end - start));
      start = end + 1;
    }
    box->ShowImageFiles(paths, 1);  // unreadable files: the box stays empty
  }
  g_envBox = box;
  SimCaptureBackend::Instance().Plug(box);
}

namespace {
// format must contain exactly one int conversion, which receives n; with %04d, 7 becomes 0007.
// Settings other than the name and bindable keep the SimCameraConfig defaults.
std::shared_ptr<SimCamera> CameraNamed(const char* format, int n, bool bindable = true) {
  char buf[160];
  std::snprintf(buf, sizeof buf, format, n);
  SimCameraConfig config;
  config.displayName = WideDisplayName(buf);
  config.bindable = bindable;
  return std::make_shared<SimCamera>(config);
}
}  // namespace

std::shared_ptr<SimCamera> MakeOtherCamera(int n) {
  return CameraNamed("@device:pnp:\\\\?\\usb#vid_046d&pid_0825&mi_00#6&3f1e2d&0&%04d#"
                     "{65e8773d-8f56-11d0-a3b9-00a0c9191770}\\global", n);
}

std::shared_ptr<SimCamera> MakeUnbindableCamera(int n) {
  // Such a camera still enumerates and reports its name; only BindToObject fails, with E_FAIL.
  return CameraNamed("@device:pnp:\\\\?\\usb#vid_1234&pid_5678&mi_00#6&0badf0&0&%04d#"
                     "{65e8773d-8f56-11d0-a3b9-00a0c9191770}\\global", n, false);
}

std::shared_ptr<SimCamera> MakeCapitalIdentityCamera(int n) {
  return CameraNamed("@device:pnp:\\\\?\\USB#VID_0BC9&PID_CB02&MI_00#7&CAPS&0&%04d#"
                     "{65e8773d-8f56-11d0-a3b9-00a0c9191770}\\global", n);
}

std::shared_ptr<SimCamera> MakeIdentityAtStartCamera(int n) {
  return CameraNamed("vid_0bc9&pid_cb02#at-start#%04d", n);
}

}  // namespace vellum::sim
