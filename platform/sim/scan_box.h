// The simulated scan box: a camera that enumerates with the box's USB identity
// in its display name, carries the box's camera chip as its extension unit and
// shows pictures in front of its lens.
//
// Show modes: ShowImages puts each picture in front of the camera for a given
// number of frames, followed by blank frames (the box empty); HoldImage keeps
// one picture there until ClearImage. Like a user, the show waits for the
// box's lamp: while the LED is off the camera sees an empty box and the show
// does not advance (SetShowWaitsForLamp(false) shows at once).
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/sim/capture_camera.h"
#include "platform/sim/capture_frames.h"
#include "platform/sim/sim_scan_chip.h"

namespace vellum::sim {

class SimScanBox final : public SimCamera {
 public:
  // instance tells two boxes apart in their display names.
  explicit SimScanBox(int instance = 1, SimCameraConfig overrides = {});

  // The display name of box `instance`, e.g.
  // "@device:pnp:\\?\usb#vid_0bc9&pid_cb02&mi_00#7&1a2b3c&0&0001#{65e8...}\global".
  static std::wstring DisplayNameFor(int instance);

  const std::shared_ptr<SimScanChip>& chip() const { return chip_; }
  // The kernel-streaming interfaces the box binds to: the chip behind a
  // control that shows every request to the request hook once the chip
  // has handled it.
  KsFilterInterfaces KsFilter() const;
  // Runs on the requesting thread after each request, with the 4-byte
  // register block. Empty: none.
  void SetRequestHook(std::function<void(const BYTE* block)> hook);
  // The chip stops answering while the box is unplugged.
  void SetPlugged(bool plugged) override;

  // Each picture for framesEach frames, then gapFrames blank frames.
  void ShowImages(std::vector<GreyImage> images, int framesEach, int gapFrames = 3);
  // Loads the files; false (nothing shown) when one cannot be read.
  bool ShowImageFiles(const std::vector<std::string>& paths, int framesEach, int gapFrames = 3);
  void HoldImage(GreyImage image);
  void SetShowWaitsForLamp(bool wait);
  void ClearImage();
  // True once every picture of the last ShowImages has been shown and nothing is held.
  bool ShowFinished() const;

 protected:
  std::vector<uint8_t> NextFrame(LONG width, LONG height) override;

 private:
  struct Scene {
    std::vector<uint8_t> frame;  // cached YUY2 frame of the picture
    LONG width = 0;
    LONG height = 0;
  };
  class HookedControl;
  std::shared_ptr<SimScanChip> chip_;
  std::shared_ptr<HookedControl> control_;
  mutable std::mutex showMutex_;
  std::vector<GreyImage> queue_;
  size_t current_ = 0;
  int frameInPicture_ = 0;
  int framesEach_ = 0;
  int gapFrames_ = 0;
  bool holding_ = false;
  bool waitForLamp_ = true;
  GreyImage held_;
  Scene cache_;
  const GreyImage* cachedFrom_ = nullptr;
};

}  // namespace vellum::sim
