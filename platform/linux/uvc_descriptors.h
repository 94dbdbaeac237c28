// Reads the UVC extension units out of a USB device's raw descriptors (the
// sysfs "descriptors" file: device descriptor, then every configuration).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vellum::platform::linux_backend {

struct ExtensionUnitDescriptor {
  uint8_t unitId = 0;
  uint8_t guid[16] = {};
};

// Every VC_EXTENSION_UNIT (class-specific interface descriptor, subtype
// 0x06) inside a video-control interface, in descriptor order.
std::vector<ExtensionUnitDescriptor> ListExtensionUnits(const std::vector<uint8_t>& descriptors);

// The bUnitID of the first VC_EXTENSION_UNIT (class-specific interface
// descriptor, subtype 0x06) inside a video-control interface whose
// guidExtensionCode equals `guid` (16 bytes as they appear on the wire).
std::optional<uint8_t> FindExtensionUnitId(const std::vector<uint8_t>& descriptors,
                                           const uint8_t guid[16]);

// Reads `<usbDir>/descriptors`; empty when it cannot be read.
std::vector<uint8_t> ReadUsbDescriptors(const std::string& usbDir);

}  // namespace vellum::platform::linux_backend
