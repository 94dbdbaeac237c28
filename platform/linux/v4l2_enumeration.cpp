/*
 * Builds a description of each video node from sysfs and turns it into a display name that can be
 * parsed back to the device node. The full listing and the single lookup both filter entry names
 * through NodeNumber and then share ReadNode, so a node gets the same fields either way. Nothing
 * is cached: each call reads sysfs afresh, and attributes that cannot be read leave default
 * fields.
 */
#include "platform/linux/v4l2_enumeration.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/linux/kernel_interface.h"

namespace vellum::platform::linux_backend {
namespace fs = std::filesystem;
namespace {

std::optional<std::string> ReadAttribute(const fs::path& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::string value;
  std::getline(in, value);
  while (!value.empty() && (value.back() == '\n' || value.back() == ' ' || value.back() == '\r'))
    value.pop_back();
  return value;
}

std::optional<unsigned> ReadHex(const fs::path& path) {
  auto text = ReadAttribute(path);
  if (!text || text->empty()) return std::nullopt;
  char* end = nullptr;
  // strtoul stops at the first character that is no hex digit, so end tells whether any digit was
  // read: "0bc9" gives 3017, "xyz" gives nothing. Values that do not fit in 16 bits are refused.
  unsigned long v = std::strtoul(text->c_str(), &end, 16);
  if (end == text->c_str() || v > 0xffff) return std::nullopt;
  return static_cast<unsigned>(v);
}

// "video12" -> 12; -1 for other names.
int NodeNumber(const std::string& entry) {
  if (entry.rfind("video", 0) != 0 || entry.size() == 5) return -1;
  int n = 0;
  for (size_t i = 5; i < entry.size(); ++i) {
    // Testing n before the multiplication caps it at 100000 * 10 + 9 = 1000009, so a long digit
    // string gives -1 instead of overflowing int.
    if (entry[i] < '0' || entry[i] > '9' || n > 100000) return -1;
    n = n * 10 + (entry[i] - '0');
  }
  return n;
}

std::optional<V4l2Node> ReadNode(const std::string& entry) {
  const fs::path classDir = fs::path(SysfsRoot()) / "class" / "video4linux" / entry;
  std::error_code ec;
  if (!fs::exists(classDir, ec)) return std::nullopt;
  V4l2Node node;
  node.devicePath = "/dev/" + entry;
  node.name = ReadAttribute(classDir / "name").value_or("");
  // A node without a readable index is kept; only a value other than 0 rules it out.
  if (auto index = ReadAttribute(classDir / "index"); index && *index != "0") return std::nullopt;

  // "device" leads to the USB interface; its parent is the USB device, which
  // carries idVendor/idProduct.
  fs::path iface = fs::canonical(classDir / "device", ec);
  if (!ec) {
    if (auto num = ReadHex(iface / "bInterfaceNumber")) node.interfaceNumber = static_cast<int>(*num);
    const fs::path root = fs::weakly_canonical(fs::path(SysfsRoot()), ec);
    // Climbs from the interface directory, say 1-2:1.0, to the first ancestor holding both IDs,
    // here 1-2, whose name is the bus-port path. Without a match usbDir stays empty, which
    // MakeDisplayName takes as not USB.
    for (fs::path dir = iface; !dir.empty() && dir != dir.root_path() && dir != root; dir = dir.parent_path()) {
      auto vid = ReadHex(dir / "idVendor");
      auto pid = ReadHex(dir / "idProduct");
      if (vid && pid) {
        node.vendorId = *vid;
        node.productId = *pid;
        node.usbDir = dir.string();
        node.usbPath = dir.filename().string();
        break;
      }
    }
  }
  node.displayName = MakeDisplayName(node);
  return node;
}

}  // namespace

std::string MakeDisplayName(const V4l2Node& node) {
  char buf[96];
  std::string name = "@device:v4l2:\\\\?\\";
  if (!node.usbDir.empty()) {
    if (node.interfaceNumber >= 0)
      std::snprintf(buf, sizeof buf, "usb#vid_%04x&pid_%04x&mi_%02x#", node.vendorId, node.productId,
                    static_cast<unsigned>(node.interfaceNumber) & 0xffu);
    else
      std::snprintf(buf, sizeof buf, "usb#vid_%04x&pid_%04x#", node.vendorId, node.productId);
    name += buf;
    name += node.usbPath;
  } else {
    std::string card = node.name;
    // '#' separates the fields of the name, so one inside the card name would add a field.
    std::replace(card.begin(), card.end(), '#', '_');
    name += card;
  }
  name += "#";
  name += node.devicePath;
  return name;
}

std::string DevicePathFromDisplayName(const std::string& displayName) {
  if (displayName.rfind("@device:v4l2:", 0) != 0) return {};
  size_t hash = displayName.rfind('#');
  if (hash == std::string::npos) return {};
  std::string path = displayName.substr(hash + 1);
  if (path.rfind("/dev/video", 0) != 0 || NodeNumber(path.substr(5)) < 0) return {};
  return path;
}

std::vector<V4l2Node> ListCaptureNodes() {
  const fs::path dir = fs::path(SysfsRoot()) / "class" / "video4linux";
  std::vector<std::pair<int, std::string>> entries;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string entry = it->path().filename().string();
    int n = NodeNumber(entry);
    if (n >= 0) entries.emplace_back(n, entry);
  }
  // Pairs compare by number first, so video2 comes before video10, which plain string order would
  // reverse.
  std::sort(entries.begin(), entries.end());
  std::vector<V4l2Node> nodes;
  for (const auto& e : entries)
    if (auto node = ReadNode(e.second)) nodes.push_back(std::move(*node));
  return nodes;
}

std::optional<V4l2Node> ReadCaptureNode(const std::string& devicePath) {
  if (devicePath.rfind("/dev/", 0) != 0) return std::nullopt;
  std::string entry = devicePath.substr(5);
  if (NodeNumber(entry) < 0) return std::nullopt;
  return ReadNode(entry);
}

}  // namespace vellum::platform::linux_backend
