/*
 * Extends the simulated camera with a chip and a programmable show of pictures. Frames come from
 * NextFrame on the streaming thread, which picks the held picture, the queued one or a blank,
 * depending on the lamp and the show state under showMutex_. Register requests take another path,
 * through HookedControl to the chip. Both paths meet in the chip, whose LED state decides whether
 * the show advances.
 */
#include "platform/sim/scan_box.h"

#include <cstdio>

namespace vellum::sim {
namespace {
SimCameraConfig BoxConfig(int instance, SimCameraConfig config) {
  // A display name passed in the overrides is always replaced; the other settings are kept.
  config.displayName = SimScanBox::DisplayNameFor(instance);
  return config;
}
}  // namespace

std::wstring SimScanBox::DisplayNameFor(int instance) {
  char buf[160];
  std::snprintf(buf, sizeof buf,
                "@device:pnp:\\\\?\\usb#vid_0bc9&pid_cb02&mi_00#7&1a2b3c&0&%04d#"
                "{65e8773d-8f56-11d0-a3b9-00a0c9191770}\\global",
                instance);
  return WideDisplayName(buf);
}

class SimScanBox::HookedControl final : public IKsControl {
 public:
  explicit HookedControl(std::shared_ptr<SimScanChip> chip) : chip_(std::move(chip)) {}
  HRESULT KsProperty(const void* property, ULONG propertyLength, void* data, ULONG dataLength,
                     ULONG* bytesReturned) override {
    std::function<void(const BYTE*)> hook;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Copied so that the hook runs without the lock and may itself call SetRequestHook.
      hook = hook_;
    }
    HRESULT hr = chip_->KsProperty(property, propertyLength, data, dataLength, bytesReturned);
    // Runs whatever hr is, so refused requests are seen too. Without data, or with fewer than 4
    // bytes, there is no full block to show and the hook is skipped.
    if (hook && data && dataLength >= 4) hook(static_cast<const BYTE*>(data));
    return hr;
  }
  void SetHook(std::function<void(const BYTE*)> hook) {
    std::lock_guard<std::mutex> lock(mutex_);
    hook_ = std::move(hook);
  }

 private:
  std::shared_ptr<SimScanChip> chip_;
  std::mutex mutex_;
  std::function<void(const BYTE*)> hook_;
};

SimScanBox::SimScanBox(int instance, SimCameraConfig overrides)
    : SimCamera(BoxConfig(instance, std::move(overrides))),
      chip_(std::make_shared<SimScanChip>()),
      control_(std::make_shared<HookedControl>(chip_)) {}

KsFilterInterfaces SimScanBox::KsFilter() const {
  KsFilterInterfaces filter = MakeSimScanBoxFilter(chip_);
  // Replaces the filter's control with the hooked one; otherwise requests would bypass the hook.
  filter.control = control_;
  return filter;
}

void SimScanBox::SetRequestHook(std::function<void(const BYTE* block)> hook) { control_->SetHook(std::move(hook)); }

void SimScanBox::SetPlugged(bool plugged) {
  // A removed device answers nothing any more.
  chip_->SetFailure(plugged ? S_OK : SIM_E_DEVICE_NOT_CONNECTED);
  SimCamera::SetPlugged(plugged);
}

void SimScanBox::ShowImages(std::vector<GreyImage> images, int framesEach, int gapFrames) {
  std::lock_guard<std::mutex> lock(showMutex_);
  queue_ = std::move(images);
  current_ = 0;
  frameInPicture_ = 0;
  // At least one frame per picture and no negative gap.
  framesEach_ = framesEach < 1 ? 1 : framesEach;
  gapFrames_ = gapFrames < 0 ? 0 : gapFrames;
  holding_ = false;
  // The cache is keyed by the picture's address, and new pictures can occupy an old address.
  // Without this reset NextFrame could return the frame of an earlier picture.
  cachedFrom_ = nullptr;
}

bool SimScanBox::ShowImageFiles(const std::vector<std::string>& paths, int framesEach, int gapFrames) {
  std::vector<GreyImage> images;
  for (const auto& p : paths) {
    GreyImage image;
    // Nothing has been handed to ShowImages yet, so after a failure the previous show carries on
    // unchanged.
    if (!LoadGreyImage(p, &image)) return false;
    images.push_back(std::move(image));
  }
  ShowImages(std::move(images), framesEach, gapFrames);
  return true;
}

void SimScanBox::HoldImage(GreyImage image) {
  std::lock_guard<std::mutex> lock(showMutex_);
  held_ = std::move(image);
  // The queue keeps its position while a picture is held and continues from there after
  // ClearImage.
  holding_ = true;
  cachedFrom_ = nullptr;
}

void SimScanBox::ClearImage() {
  std::lock_guard<std::mutex> lock(showMutex_);
  holding_ = false;
  held_ = {};
  cachedFrom_ = nullptr;
}

bool SimScanBox::ShowFinished() const {
  std::lock_guard<std::mutex> lock(showMutex_);
  // The last picture's blank frames count as part of the show, so this turns true only after they
  // have been produced.
  return !holding_ && current_ >= queue_.size();
}

void SimScanBox::SetShowWaitsForLamp(bool wait) {
  std::lock_guard<std::mutex> lock(showMutex_);
  waitForLamp_ = wait;
}

std::vector<uint8_t> SimScanBox::NextFrame(LONG width, LONG height) {
  const bool lampOn = chip_->LedOn();
  std::lock_guard<std::mutex> lock(showMutex_);
  const GreyImage* picture = nullptr;
  if (waitForLamp_ && !lampOn) {
    // Nobody shows a code to a box that is not lit yet.
  } else if (holding_) {
    picture = &held_;
  } else if (current_ < queue_.size()) {
    if (frameInPicture_ < framesEach_) picture = &queue_[current_];
    // With framesEach 2 and gapFrames 3, counts 0 and 1 show the picture and 2 to 4 are blank; the
    // fifth call moves on to the next picture. picture was chosen before current_ changes, so it
    // still points to the right one.
    if (++frameInPicture_ >= framesEach_ + gapFrames_) {
      frameInPicture_ = 0;
      ++current_;
    }
  }
  if (!picture) return MakeBlankYuy2Frame(width, height);
  // Scaling and packing happen only when the picture or the frame size changes; repeated frames
  // are copies of the cached one.
  if (cachedFrom_ != picture || cache_.width != width || cache_.height != height) {
    cache_.frame = MakeYuy2Frame(*picture, width, height);
    cache_.width = width;
    cache_.height = height;
    cachedFrom_ = picture;
  }
  return cache_.frame;
}

}  // namespace vellum::sim
