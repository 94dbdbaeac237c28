// Kernel errno values as the HRESULTs the device service reports.
#pragma once

#include <cstdint>

#include "platform/win_types.h"

namespace vellum::platform::linux_backend {

// Device gone (ENODEV, ENOENT, ENXIO, EIO): ERROR_DEVICE_NOT_CONNECTED;
// EBUSY: ERROR_BUSY; EACCES/EPERM: E_ACCESSDENIED; EINVAL/ERANGE:
// E_INVALIDARG; ENOMEM: E_OUTOFMEMORY; anything else E_FAIL.
HRESULT HresultFromErrno(int error);

// A GUID as its 16 bytes on the wire (USB descriptors): Data1, Data2 and Data3
// little-endian, then Data4.
void GuidToWireBytes(const GUID& guid, uint8_t out[16]);

constexpr HRESULT E_DEVICE_NOT_CONNECTED = HRESULT_FROM_WIN32(1167);
constexpr HRESULT E_DEVICE_BUSY = HRESULT_FROM_WIN32(170);
// Property id or set the device does not support.
constexpr HRESULT E_PROP_ID_UNSUPPORTED = HRESULT_FROM_WIN32(1168);

}  // namespace vellum::platform::linux_backend
