/*
 * Answers kernel-streaming property requests with UVC extension unit queries on a V4L2 camera.
 * Binding looks the camera up by display name, reads its extension units from the USB descriptors
 * and builds the topology and the control from that one list. A node index reported by the
 * topology is therefore a valid NodeId for a property request on the control. The camera comes
 * from the backend's table, so requests go to the object the capture filter holds.
 */
#include "platform/linux/extension_unit_linux.h"

#include <linux/usb/video.h>

#include <cstring>

#include "platform/linux/capture_backend_linux.h"
#include "platform/linux/kernel_results.h"

namespace vellum::platform::linux_backend {

HRESULT UvcExtensionControl::KsProperty(const void* property, ULONG propertyLength, void* data,
                                        ULONG dataLength, ULONG* bytesReturned) {
  if (!property || !data || !bytesReturned) return E_POINTER;
  *bytesReturned = 0;
  // The length is cast to 16 bits for the query; without the upper bound 65536 would arrive as 0.
  if (propertyLength < sizeof(KSP_NODE) || dataLength == 0 || dataLength > 0xffff) return E_INVALIDARG;
  KSP_NODE request;
  // Copied out because a void pointer promises no alignment for KSP_NODE.
  std::memcpy(&request, property, sizeof request);
  if (!(request.Property.Flags & KSPROPERTY_TYPE_TOPOLOGY) || request.NodeId >= units_.size())
    return E_INVALIDARG;
  const ExtensionUnitDescriptor& unit = units_[request.NodeId];
  uint8_t wire[16];
  GuidToWireBytes(request.Property.Set, wire);
  // The id becomes an 8-bit selector, so 257 would otherwise wrap round to 1.
  if (std::memcmp(wire, unit.guid, 16) != 0 || request.Property.Id == 0 || request.Property.Id > 255)
    return E_PROP_ID_UNSUPPORTED;
  // Both flags together, or neither, match no branch below and are refused.
  const ULONG kind = request.Property.Flags & (KSPROPERTY_TYPE_GET | KSPROPERTY_TYPE_SET);
  uint8_t query;
  if (kind == KSPROPERTY_TYPE_GET) query = UVC_GET_CUR;
  else if (kind == KSPROPERTY_TYPE_SET) query = UVC_SET_CUR;
  else return E_INVALIDARG;
  int e = camera_->ExtensionQuery(unit.unitId, static_cast<uint8_t>(request.Property.Id), query,
                                  static_cast<uint8_t*>(data), static_cast<uint16_t>(dataLength));
  if (e != 0) return HresultFromErrno(e);
  *bytesReturned = dataLength;
  return S_OK;
}

HRESULT UvcTopology::get_NumNodes(DWORD* count) {
  if (!count) return E_POINTER;
  *count = static_cast<DWORD>(count_);
  return S_OK;
}

HRESULT UvcTopology::get_NodeType(DWORD index, GUID* nodeType) {
  if (!nodeType) return E_POINTER;
  if (index >= count_) return E_INVALIDARG;
  *nodeType = KSNODETYPE_DEV_SPECIFIC;
  return S_OK;
}

HRESULT LinuxKsFilterBinder::BindFilter(const std::wstring& displayName, KsFilterInterfaces* out) {
  if (!out) return E_POINTER;
  std::shared_ptr<V4l2Camera> camera;
  if (HRESULT hr = LinuxCaptureBackend::Instance().CameraFor(NarrowDisplayName(displayName), &camera);
      FAILED(hr))
    return hr;
  // Without a USB directory the bind still succeeds, with zero nodes, and no NodeId passes the
  // range check.
  std::vector<ExtensionUnitDescriptor> units =
      camera->node().usbDir.empty() ? std::vector<ExtensionUnitDescriptor>{}
                                    : ListExtensionUnits(ReadUsbDescriptors(camera->node().usbDir));
  // Takes the size before the next statement moves the list away.
  out->topology = std::make_shared<UvcTopology>(units.size());
  out->control = std::make_shared<UvcExtensionControl>(camera, std::move(units));
  return S_OK;
}

}  // namespace vellum::platform::linux_backend
