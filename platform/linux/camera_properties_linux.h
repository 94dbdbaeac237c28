// The camera property interfaces on V4L2 controls.
//
//   VideoProcAmp_Brightness/Contrast/Hue/Saturation/Sharpness/Gamma/Gain/
//   BacklightCompensation -> V4L2_CID_BRIGHTNESS ... (value as given)
//   VideoProcAmp_WhiteBalance -> manual: V4L2_CID_AUTO_WHITE_BALANCE = 0, then
//     V4L2_CID_WHITE_BALANCE_TEMPERATURE = value; auto flag: auto white balance on
//   CameraControl_Exposure -> manual: V4L2_CID_EXPOSURE_AUTO = manual, then
//     V4L2_CID_EXPOSURE_ABSOLUTE = round(10000 * 2^value) (log2 seconds to
//     100 us units); auto flag: aperture-priority automatic exposure
// Other properties are not supported (E_PROP_ID_UNSUPPORTED).
#pragma once

#include <memory>

#include "platform/camera_properties.h"
#include "platform/linux/v4l2_camera.h"

namespace vellum::platform::linux_backend {

// log2 seconds -> V4L2 absolute exposure (100 us units), saturated to the
// range of the control's 32-bit value.
int32_t ExposureToV4l2(LONG log2Seconds);

class LinuxVideoProcAmp final : public IAMVideoProcAmp {
 public:
  explicit LinuxVideoProcAmp(std::shared_ptr<V4l2Camera> camera) : camera_(std::move(camera)) {}
  HRESULT Set(LONG property, LONG value, LONG flags) override;

 private:
  std::shared_ptr<V4l2Camera> camera_;
};

class LinuxCameraControl final : public IAMCameraControl {
 public:
  explicit LinuxCameraControl(std::shared_ptr<V4l2Camera> camera) : camera_(std::move(camera)) {}
  HRESULT Set(LONG property, LONG value, LONG flags) override;

 private:
  std::shared_ptr<V4l2Camera> camera_;
};

}  // namespace vellum::platform::linux_backend
