// The camera's picture settings through the interfaces the capture graph kept
// (IAMVideoProcAmp, IAMCameraControl). Nothing is cached or range-checked:
// each call goes to the camera and its HRESULT comes back unchanged.
#pragma once

#include "device/sample_grabber.h"
#include "platform/camera_properties.h"

// Result of a setter without a device object or without the interface.
inline constexpr HRESULT CAMERA_PROPERTY_NO_DEVICE = E_FAIL;

// Flags passed: 0 for the first six, manual for white balance and exposure.
HRESULT SetCameraBrightness(CSampleGrabberCB* device, LONG value);
HRESULT SetCameraContrast(CSampleGrabberCB* device, LONG value);
HRESULT SetCameraHue(CSampleGrabberCB* device, LONG value);
HRESULT SetCameraSaturation(CSampleGrabberCB* device, LONG value);
HRESULT SetCameraSharpness(CSampleGrabberCB* device, LONG value);
HRESULT SetCameraGamma(CSampleGrabberCB* device, LONG value);
HRESULT SetCameraWhiteBalance(CSampleGrabberCB* device, LONG value);
HRESULT SetCameraExposure(CSampleGrabberCB* device, LONG value);
