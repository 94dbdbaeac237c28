/*
 * Converts errno values to HRESULTs and GUIDs to the byte order used in USB descriptors.
 */
#include "platform/linux/kernel_results.h"

#include <cerrno>

namespace vellum::platform::linux_backend {

HRESULT HresultFromErrno(int error) {
  switch (error) {
    case 0: return S_OK;
    case ENODEV:
    case ENOENT:
    case ENXIO:
    case EIO: return E_DEVICE_NOT_CONNECTED;
    case EBUSY: return E_DEVICE_BUSY;
    case EACCES:
    case EPERM: return E_ACCESSDENIED;
    case EINVAL:
    case ERANGE: return E_INVALIDARG;
    case ENOMEM: return E_OUTOFMEMORY;
    default: return E_FAIL;
  }
}

// Shifts pick the bytes, so the host's byte order does not matter: a Data1 of 0x11223344 gives 44
// 33 22 11, and a Data2 of 0x5566 gives 66 55.
void GuidToWireBytes(const GUID& g, uint8_t out[16]) {
  out[0] = static_cast<uint8_t>(g.Data1);
  out[1] = static_cast<uint8_t>(g.Data1 >> 8);
  out[2] = static_cast<uint8_t>(g.Data1 >> 16);
  out[3] = static_cast<uint8_t>(g.Data1 >> 24);
  out[4] = static_cast<uint8_t>(g.Data2);
  out[5] = static_cast<uint8_t>(g.Data2 >> 8);
  out[6] = static_cast<uint8_t>(g.Data3);
  out[7] = static_cast<uint8_t>(g.Data3 >> 8);
  for (int i = 0; i < 8; ++i) out[8 + i] = g.Data4[i];
}

}  // namespace vellum::platform::linux_backend
