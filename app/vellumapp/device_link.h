// The exported device functions the application calls, gathered in one table.
// The application normally uses the table of the linked device library; tests
// may hand the dialog a table of their own to watch or steer every call.
#pragma once

#include <cstdint>

#include "platform/win_types.h"

namespace vellumapp {

struct DeviceApi {
  HWND (*GetAppHandle)(HWND) = nullptr;
  int32_t (*GetDevice)() = nullptr;
  int32_t (*StartDevice)() = nullptr;
  void (*ReleaseDevice)() = nullptr;
  void (*ReleaseLostDevice)() = nullptr;
  int32_t (*SetBeepTime)(int32_t) = nullptr;
  int32_t (*setBarcodeable)(uint8_t) = nullptr;
  int32_t (*setQRable)(uint8_t) = nullptr;
  int32_t (*setPDF417able)(uint8_t) = nullptr;
  HRESULT (*SetBrightness)(int32_t) = nullptr;
  HRESULT (*SetContrast)(int32_t) = nullptr;
  HRESULT (*SetSharpness)(int32_t) = nullptr;
  HRESULT (*SetGamma)(int32_t) = nullptr;
  HRESULT (*SetWhiteBalance)(int32_t) = nullptr;
  HRESULT (*SetSaturation)(int32_t) = nullptr;
  HRESULT (*SetHue)(int32_t) = nullptr;
};

// The table of the device library this program is linked with.
const DeviceApi& LinkedDeviceApi();

}  // namespace vellumapp
