/*
 * Fills a table of function pointers with the linked device library's functions. Without
 * HAVE_DEVICE_EXPORTS the entries stay null, so callers must test one before calling it.
 */
#include "app/vellumapp/device_link.h"

#ifdef HAVE_DEVICE_EXPORTS
#include "device/include/vellum/vellum.h"
#endif

namespace vellumapp {

const DeviceApi& LinkedDeviceApi() {
  // Built once, on the first call, even with several threads; the reference stays valid until
  // static objects are destroyed.
  static const DeviceApi api = [] {
    DeviceApi a;
#ifdef HAVE_DEVICE_EXPORTS
    a.GetAppHandle = ::GetAppHandle;
    a.GetDevice = ::GetDevice;
    a.StartDevice = ::StartDevice;
    a.ReleaseDevice = ::ReleaseDevice;
    a.ReleaseLostDevice = ::ReleaseLostDevice;
    a.SetBeepTime = ::SetBeepTime;
    a.setBarcodeable = ::setBarcodeable;
    a.setQRable = ::setQRable;
    a.setPDF417able = ::setPDF417able;
    a.SetBrightness = ::SetBrightness;
    a.SetContrast = ::SetContrast;
    a.SetSharpness = ::SetSharpness;
    a.SetGamma = ::SetGamma;
    a.SetWhiteBalance = ::SetWhiteBalance;
    a.SetSaturation = ::SetSaturation;
    a.SetHue = ::SetHue;
#endif
    return a;
  }();
  return api;
}

}  // namespace vellumapp
