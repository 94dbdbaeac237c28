#include "app/vellumapp/device_link.h"

namespace vellumapp {

const DeviceApi& LinkedDeviceApi() {
  static const DeviceApi api = [] {
    DeviceApi a;
    return a;
  }();
  return api;
}

}  // namespace vellumapp
