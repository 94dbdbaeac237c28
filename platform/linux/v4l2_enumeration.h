// Finds the V4L2 video capture nodes through sysfs, in the order of their
// node numbers, with the USB identity of the device behind each. Nothing is
// opened: a camera streaming to another program is still listed.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vellum::platform::linux_backend {

struct V4l2Node {
  std::string devicePath;   // "/dev/video0"
  std::string name;         // sysfs "name" (the driver's card name)
  std::string usbDir;       // sysfs directory of the USB device, empty when not USB
  std::string usbPath;      // bus-port path of the USB device, e.g. "1-2.3"
  unsigned vendorId = 0;
  unsigned productId = 0;
  int interfaceNumber = -1; // USB interface of the video function, -1 when unknown
  std::string displayName;  // see MakeDisplayName
};

// Lists the capture nodes below SysfsRoot()/class/video4linux. A node whose
// sysfs "index" is not 0 is the second node a UVC function registers (its
// metadata stream) and is skipped.
std::vector<V4l2Node> ListCaptureNodes();

// Reads the identity of one node again (after a display name was parsed);
// nullopt when the node has gone.
std::optional<V4l2Node> ReadCaptureNode(const std::string& devicePath);

// Display name in the shape of a Windows device moniker, so the same search
// rules hold: "@device:v4l2:\\?\usb#vid_0bc9&pid_cb02&mi_00#1-2#/dev/video0".
// Hex digits are lower case. Non-USB nodes get "@device:v4l2:\\?\<name>#/dev/videoN".
std::string MakeDisplayName(const V4l2Node& node);

// The device node named by a display name made above (its last '#' field);
// empty when the name is not one of ours.
std::string DevicePathFromDisplayName(const std::string& displayName);

}  // namespace vellum::platform::linux_backend
