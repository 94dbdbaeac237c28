// The capture-graph and camera-property members of the device object: found
// and running flags, the kept display name, the graph objects and the
// camera's property interfaces. Destroying them stops the graph first, so no
// frame reaches a device object that is going away.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/camera_properties.h"
#include "platform/capture_device.h"
#include "platform/capture_graph_objects.h"

struct CaptureGraphMembers {
  std::uint8_t found = 0;    // the box's camera was found in this build
  // The device search of this build ended without the box's camera; the
  // caller tells the scanner window (WM_DEVICE_OPEN_FAILED).
  std::uint8_t searchFailed = 0;
  std::uint8_t running = 1;  // 1 from construction, 0 after a successful stop
  std::string displayName;   // the box's moniker display name (ANSI)
  std::shared_ptr<FilterGraph> filterGraph;
  std::shared_ptr<SampleGrabber> sampleGrabber;
  std::shared_ptr<ICaptureFilter> captureFilter;
  std::shared_ptr<IMoniker> deviceMoniker;
  std::shared_ptr<ICaptureFilter> sourceFilter;
  std::shared_ptr<IAMVideoProcAmp> videoProcAmp;
  std::shared_ptr<IAMCameraControl> cameraControl;

  CaptureGraphMembers() = default;
  ~CaptureGraphMembers() {
    if (filterGraph) filterGraph->Stop();
  }
  CaptureGraphMembers(const CaptureGraphMembers&) = delete;
  CaptureGraphMembers& operator=(const CaptureGraphMembers&) = delete;
};
