// The kernel-streaming view of a UVC camera's extension units: each extension
// unit found in the USB descriptors is a device-specific topology node (node
// id = its position in descriptor order), and a property request on it whose
// property set equals the unit's GUID becomes UVCIOC_CTRL_QUERY with
// selector = property id, UVC_GET_CUR for a get and UVC_SET_CUR for a set.
#pragma once

#include <memory>
#include <vector>

#include "platform/kernel_streaming.h"
#include "platform/linux/uvc_descriptors.h"
#include "platform/linux/v4l2_camera.h"

namespace vellum::platform::linux_backend {

class UvcExtensionControl final : public IKsControl {
 public:
  UvcExtensionControl(std::shared_ptr<V4l2Camera> camera, std::vector<ExtensionUnitDescriptor> units)
      : camera_(std::move(camera)), units_(std::move(units)) {}
  HRESULT KsProperty(const void* property, ULONG propertyLength, void* data, ULONG dataLength,
                     ULONG* bytesReturned) override;

 private:
  std::shared_ptr<V4l2Camera> camera_;
  std::vector<ExtensionUnitDescriptor> units_;
};

class UvcTopology final : public IKsTopologyInfo {
 public:
  explicit UvcTopology(size_t extensionUnits) : count_(extensionUnits) {}
  HRESULT get_NumNodes(DWORD* count) override;
  HRESULT get_NodeType(DWORD index, GUID* nodeType) override;

 private:
  size_t count_;
};

// Binds the display names of the Linux backend to these interfaces.
class LinuxKsFilterBinder final : public KsFilterBinder {
 public:
  HRESULT BindFilter(const std::wstring& displayName, KsFilterInterfaces* out) override;
};

}  // namespace vellum::platform::linux_backend
