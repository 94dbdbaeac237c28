// The camera's picture settings: the video-processing amplifier and the camera
// control, each a `Set(property, value, flags)` straight to the camera.
#pragma once

#include "platform/win_types.h"

// Video-processing amplifier properties.
enum VideoProcAmpProperty : LONG {
  VideoProcAmp_Brightness = 0,
  VideoProcAmp_Contrast = 1,
  VideoProcAmp_Hue = 2,
  VideoProcAmp_Saturation = 3,
  VideoProcAmp_Sharpness = 4,
  VideoProcAmp_Gamma = 5,
  VideoProcAmp_ColorEnable = 6,
  VideoProcAmp_WhiteBalance = 7,
  VideoProcAmp_BacklightCompensation = 8,
  VideoProcAmp_Gain = 9,
};
enum VideoProcAmpFlags : LONG {
  VideoProcAmp_Flags_Auto = 1,
  VideoProcAmp_Flags_Manual = 2,
};

// Camera-control properties. Exposure is in log2 seconds (-3 is 1/8 s).
enum CameraControlProperty : LONG {
  CameraControl_Pan = 0,
  CameraControl_Tilt = 1,
  CameraControl_Roll = 2,
  CameraControl_Zoom = 3,
  CameraControl_Exposure = 4,
  CameraControl_Iris = 5,
  CameraControl_Focus = 6,
};
enum CameraControlFlags : LONG {
  CameraControl_Flags_Auto = 1,
  CameraControl_Flags_Manual = 2,
};

class IAMVideoProcAmp {
 public:
  virtual ~IAMVideoProcAmp() = default;
  virtual HRESULT Set(LONG property, LONG value, LONG flags) = 0;
};

class IAMCameraControl {
 public:
  virtual ~IAMCameraControl() = default;
  virtual HRESULT Set(LONG property, LONG value, LONG flags) = 0;
};
