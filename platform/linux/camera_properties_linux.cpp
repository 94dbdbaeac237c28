/*
 * Translates DirectShow-style camera properties into V4L2 controls and errno values into HRESULTs.
 * For white balance and exposure, Set first switches the automatic mode, then writes the manual
 * value.
 */
#include "platform/linux/camera_properties_linux.h"

#include <linux/videodev2.h>

#include <cerrno>
#include <cmath>
#include <limits>

#include "platform/linux/kernel_results.h"

namespace vellum::platform::linux_backend {
namespace {

// Separates a lost device, which ends the call, from a control the camera merely refuses.
bool DeviceGone(int error) { return HresultFromErrno(error) == E_DEVICE_NOT_CONNECTED; }

}  // namespace

int32_t ExposureToV4l2(LONG log2Seconds) {
  // Converts log2 seconds to units of 100 microseconds: -5 is 1/32 s, or 312.5 units, rounded to
  // 313.
  const double units = std::round(10000.0 * std::exp2(static_cast<double>(log2Seconds)));
  // Clamped before the cast, which would be undefined out of range: 17 gives 1310720000 and fits,
  // 18 gives 2621440000 and does not.
  if (units >= static_cast<double>(std::numeric_limits<int32_t>::max()))
    return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(units);
}

HRESULT LinuxVideoProcAmp::Set(LONG property, LONG value, LONG flags) {
  uint32_t id;
  switch (property) {
    case VideoProcAmp_Brightness: id = V4L2_CID_BRIGHTNESS; break;
    case VideoProcAmp_Contrast: id = V4L2_CID_CONTRAST; break;
    case VideoProcAmp_Hue: id = V4L2_CID_HUE; break;
    case VideoProcAmp_Saturation: id = V4L2_CID_SATURATION; break;
    case VideoProcAmp_Sharpness: id = V4L2_CID_SHARPNESS; break;
    case VideoProcAmp_Gamma: id = V4L2_CID_GAMMA; break;
    case VideoProcAmp_Gain: id = V4L2_CID_GAIN; break;
    case VideoProcAmp_BacklightCompensation: id = V4L2_CID_BACKLIGHT_COMPENSATION; break;
    case VideoProcAmp_WhiteBalance: {
      // Automatic mode ignores value and leaves the temperature control alone.
      if (flags & VideoProcAmp_Flags_Auto)
        return HresultFromErrno(camera_->SetControl(V4L2_CID_AUTO_WHITE_BALANCE, 1));
      // A camera without automatic white balance refuses the switch; the
      // temperature is set all the same.
      int e = camera_->SetControl(V4L2_CID_AUTO_WHITE_BALANCE, 0);
      if (DeviceGone(e)) return HresultFromErrno(e);
      id = V4L2_CID_WHITE_BALANCE_TEMPERATURE;
      break;
    }
    default: return E_PROP_ID_UNSUPPORTED;
  }
  return HresultFromErrno(camera_->SetControl(id, value));
}

HRESULT LinuxCameraControl::Set(LONG property, LONG value, LONG flags) {
  if (property != CameraControl_Exposure) return E_PROP_ID_UNSUPPORTED;
  if (flags & CameraControl_Flags_Auto)
    return HresultFromErrno(camera_->SetControl(V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_APERTURE_PRIORITY));
  // Manual mode comes first because the exposure time applies only there. A refusal is tolerated,
  // as with white balance; only a lost device stops here.
  int e = camera_->SetControl(V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_MANUAL);
  if (DeviceGone(e)) return HresultFromErrno(e);
  return HresultFromErrno(camera_->SetControl(V4L2_CID_EXPOSURE_ABSOLUTE, ExposureToV4l2(value)));
}

}  // namespace vellum::platform::linux_backend
