/*
 * Forwards each picture setting to one of the two interfaces that BuildCaptureGraph stores in
 * m_capture, so a setter reaches the camera only after a build has got as far as binding the
 * source filter.
 */
#include "device/camera_properties.h"

namespace {

HRESULT SetProcAmp(CSampleGrabberCB* device, LONG property, LONG value, LONG flags) {
  if (!device || !device->m_capture.videoProcAmp) return CAMERA_PROPERTY_NO_DEVICE;
  return device->m_capture.videoProcAmp->Set(property, value, flags);
}

}  // namespace

HRESULT SetCameraBrightness(CSampleGrabberCB* d, LONG v) { return SetProcAmp(d, VideoProcAmp_Brightness, v, 0); }
HRESULT SetCameraContrast(CSampleGrabberCB* d, LONG v) { return SetProcAmp(d, VideoProcAmp_Contrast, v, 0); }
HRESULT SetCameraHue(CSampleGrabberCB* d, LONG v) { return SetProcAmp(d, VideoProcAmp_Hue, v, 0); }
HRESULT SetCameraSaturation(CSampleGrabberCB* d, LONG v) { return SetProcAmp(d, VideoProcAmp_Saturation, v, 0); }
HRESULT SetCameraSharpness(CSampleGrabberCB* d, LONG v) { return SetProcAmp(d, VideoProcAmp_Sharpness, v, 0); }
HRESULT SetCameraGamma(CSampleGrabberCB* d, LONG v) { return SetProcAmp(d, VideoProcAmp_Gamma, v, 0); }
// The manual flag takes white balance out of automatic control, which could otherwise override v.
HRESULT SetCameraWhiteBalance(CSampleGrabberCB* d, LONG v) {
  return SetProcAmp(d, VideoProcAmp_WhiteBalance, v, VideoProcAmp_Flags_Manual);
}

// Exposure belongs to IAMCameraControl, so it can't go through SetProcAmp and tests its own
// pointer: either interface may be null while the other works.
HRESULT SetCameraExposure(CSampleGrabberCB* device, LONG value) {
  if (!device || !device->m_capture.cameraControl) return CAMERA_PROPERTY_NO_DEVICE;
  return device->m_capture.cameraControl->Set(CameraControl_Exposure, value, CameraControl_Flags_Manual);
}
