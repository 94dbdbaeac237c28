/*
 * Walks the raw descriptor bytes from one length field to the next, remembering whether the latest
 * interface was a video-control one, and collects the extension units found there. The lookup by
 * GUID searches that list, and the reader supplies the bytes from sysfs.
 */
#include "platform/linux/uvc_descriptors.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace vellum::platform::linux_backend {
namespace {
constexpr uint8_t kInterfaceDescriptor = 0x04;
constexpr uint8_t kClassSpecificInterface = 0x24;
constexpr uint8_t kVideoClass = 0x0e;
constexpr uint8_t kVideoControlSubclass = 0x01;
constexpr uint8_t kExtensionUnitSubtype = 0x06;
constexpr size_t kExtensionUnitMinLength = 24;  // up to bNrInPins and one source
}  // namespace

std::vector<ExtensionUnitDescriptor> ListExtensionUnits(const std::vector<uint8_t>& d) {
  std::vector<ExtensionUnitDescriptor> units;
  bool inVideoControl = false;
  size_t pos = 0;
  while (pos + 2 <= d.size()) {
    const size_t len = d[pos];
    // A length of 0 would never advance, and one past the end would read outside the data. Units
    // found so far are still returned.
    if (len < 2 || pos + len > d.size()) break;  // malformed: stop rather than misread
    const uint8_t type = d[pos + 1];
    if (type == kInterfaceDescriptor && len >= 9) {
      // Each interface descriptor sets this anew, so class-specific descriptors of a following
      // streaming interface are ignored.
      inVideoControl = d[pos + 5] == kVideoClass && d[pos + 6] == kVideoControlSubclass;
    } else if (inVideoControl && type == kClassSpecificInterface && len >= kExtensionUnitMinLength &&
               d[pos + 2] == kExtensionUnitSubtype) {
      ExtensionUnitDescriptor unit;
      unit.unitId = d[pos + 3];
      // The GUID fills bytes 4 to 19, within the minimum length checked above.
      std::memcpy(unit.guid, &d[pos + 4], 16);
      units.push_back(unit);
    }
    pos += len;
  }
  return units;
}

std::optional<uint8_t> FindExtensionUnitId(const std::vector<uint8_t>& d, const uint8_t guid[16]) {
  for (const auto& unit : ListExtensionUnits(d))
    if (std::memcmp(unit.guid, guid, 16) == 0) return unit.unitId;
  return std::nullopt;
}

std::vector<uint8_t> ReadUsbDescriptors(const std::string& usbDir) {
  std::ifstream in(usbDir + "/descriptors", std::ios::binary);
  if (!in) return {};
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace vellum::platform::linux_backend
