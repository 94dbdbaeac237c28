// Video nodes found through sysfs: order, USB identity, the metadata node
// skipped, display names in the shape the box search expects, and nothing
// opened while listing or binding.
#include <gtest/gtest.h>

#include "device/capture_graph.h"
#include "platform/backend.h"
#include "platform/linux/capture_backend_linux.h"
#include "platform/linux/v4l2_enumeration.h"
#include "tests/platform/linux/fake_kernel.h"

namespace linux_test {
namespace {

using namespace vellum::platform::linux_backend;

// Checks how fake sysfs entries turn into a list of capture nodes, and how a display name leads
// back to a device path. The fake kernel is installed mainly as a witness: its count of opens must
// stay at zero while nodes are listed or the box is looked up. Each test fills sysfs_ itself, and
// TearDown returns to the Sim backend before the kernel interface is removed.
class LinuxEnumerationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetKernelInterface(&kernel_);
    SelectPlatformBackend(PlatformBackend::Linux);
  }
  void TearDown() override {
    SelectPlatformBackend(PlatformBackend::Sim);
    SetKernelInterface(nullptr);
  }
  FakeKernel kernel_{"/dev/video0"};
  FakeSysfs sysfs_;
};

TEST_F(LinuxEnumerationTest, ListsCaptureNodesInNumberOrderWithTheirIdentity) {
  const auto descriptors = UvcDescriptors(6, kBoxGuidBytes);
  // Each pair is a video number and the node's index within the camera; nodes with index 1 are the
  // ones left out of the list. The cameras are added as 10, 2, 7 and expected as 2, 7, 10, which
  // neither the order of adding nor a text sort gives, since "video10" sorts before "video2".
  sysfs_.AddUsbCamera("1-4", 0x046d, 0x0825, {{10, 0}, {11, 1}}, descriptors);
  sysfs_.AddUsbCamera("1-2.3", 0x0bc9, 0xcb02, {{2, 0}, {3, 1}}, descriptors);
  sysfs_.AddPlatformCamera("vivid", 7);

  const auto nodes = ListCaptureNodes();
  ASSERT_EQ(nodes.size(), 3u);
  const struct {
    const char* path;
    unsigned vid;
    unsigned pid;
    const char* displayName;
  } expected[] = {
      {"/dev/video2", 0x0bc9, 0xcb02, "@device:v4l2:\\\\?\\usb#vid_0bc9&pid_cb02&mi_00#1-2.3#/dev/video2"},
      {"/dev/video7", 0, 0, "@device:v4l2:\\\\?\\vivid#/dev/video7"},
      {"/dev/video10", 0x046d, 0x0825, "@device:v4l2:\\\\?\\usb#vid_046d&pid_0825&mi_00#1-4#/dev/video10"},
  };
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(nodes[i].devicePath, expected[i].path);
    EXPECT_EQ(nodes[i].vendorId, expected[i].vid);
    EXPECT_EQ(nodes[i].productId, expected[i].pid);
    EXPECT_EQ(nodes[i].displayName, expected[i].displayName);
    // The path must survive the round trip, because the display name is what later identifies the
    // node to be bound.
    EXPECT_EQ(DevicePathFromDisplayName(nodes[i].displayName), expected[i].path);
  }
  EXPECT_TRUE(DisplayNameIsScanBox(nodes[0].displayName));
  EXPECT_FALSE(DisplayNameIsScanBox(nodes[2].displayName));
  EXPECT_EQ(kernel_.opens(), 0);
}

TEST_F(LinuxEnumerationTest, FindsTheBoxWithoutOpeningAnyNode) {
  sysfs_.AddUsbCamera("1-4", 0x046d, 0x0825, {{0, 0}, {1, 1}}, {});
  EXPECT_EQ(FindScanBoxCamera(), -1);
  sysfs_.AddUsbCamera("1-2", 0x0bc9, 0xcb02, {{2, 0}, {3, 1}}, UvcDescriptors(6, kBoxGuidBytes));
  // The result is a position in the list, not a video number: video0 is 0, the skipped video1 does
  // not count, and video2 is 1.
  EXPECT_EQ(FindScanBoxCamera(), 1);
  // Another program may be streaming from any of them: nothing was opened.
  EXPECT_EQ(kernel_.opens(), 0);
  sysfs_.Remove("class/video4linux/video2");
  // The same call now fails, so the listing follows sysfs at each call and keeps no earlier
  // answer.
  EXPECT_EQ(FindScanBoxCamera(), -1);
}

TEST_F(LinuxEnumerationTest, DisplayNamesThatAreNotOursNameNoNode) {
  // Covers an empty name, a foreign prefix, a path outside the video nodes, a valid node with more
  // path behind it, and a node without a number. Each must give an empty path, not a shortened or
  // repaired one.
  for (const char* name : {"", "@device:pnp:\\\\?\\usb#vid_0bc9&pid_cb02#/dev/video0",
                           "@device:v4l2:\\\\?\\usb#vid_0bc9&pid_cb02#1-2#/etc/passwd",
                           "@device:v4l2:\\\\?\\usb#vid_0bc9&pid_cb02#1-2#/dev/video0/../../etc",
                           "@device:v4l2:\\\\?\\x#/dev/videoX"})
    EXPECT_EQ(DevicePathFromDisplayName(name), "") << name;
  std::shared_ptr<V4l2Camera> camera;
  // This name is well formed, but no such node exists in this test, so the lookup must fail and
  // leave the pointer null.
  EXPECT_TRUE(FAILED(LinuxCaptureBackend::Instance().CameraFor("@device:v4l2:\\\\?\\x#/dev/video9", &camera)));
  EXPECT_EQ(camera, nullptr);
}

}  // namespace
}  // namespace linux_test
