// Which camera is the box: the identity after the first character, matched
// case-sensitively, the first box in enumeration order, and a device that
// cannot be bound ending the search.
#include <functional>

#include "device/capture_graph.h"
#include "device/device_api.h"
#include "device/include/vellum/vellum.h"
#include "tests/device/service/service_fixture.h"

namespace service_test {
namespace {

using vellum::sim::SimCamera;

// kBox and kBox2 are scan boxes that differ in instance number. The others are a camera with
// another identity, one that cannot be bound, and two near misses for the name rule.
enum Cam { kBox, kBox2, kOther, kUnbindable, kCapitals, kAtStart };

// GetDevice gives 1 when a box is found and -1 when not; StartDevice gives 1 or -2 for the same
// lists. Both are stated so that the two searches cannot drift apart.
struct EnumerationCase {
  const char* name;
  std::vector<Cam> cameras;
  int32_t getDevice;
  int32_t start;
  int startedBox;  // index into cameras of the box that streams, -1 none
};

class EnumerationTest : public DeviceServiceTest, public ::testing::WithParamInterface<EnumerationCase> {};

TEST_P(EnumerationTest, FindsTheBoxByTheRules) {
  const EnumerationCase& c = GetParam();
  std::vector<std::shared_ptr<SimCamera>> plugged;
  for (Cam cam : c.cameras) {
    std::shared_ptr<SimCamera> camera;
    switch (cam) {
      case kBox: camera = std::make_shared<vellum::sim::SimScanBox>(1); break;
      case kBox2: camera = std::make_shared<vellum::sim::SimScanBox>(2); break;
      case kOther: camera = vellum::sim::MakeOtherCamera(); break;
      case kUnbindable: camera = vellum::sim::MakeUnbindableCamera(); break;
      case kCapitals: camera = vellum::sim::MakeCapitalIdentityCamera(); break;
      case kAtStart: camera = vellum::sim::MakeIdentityAtStartCamera(); break;
    }
    // Plugging order is enumeration order, and plugged keeps the same order, so startedBox can
    // index both lists.
    Sim().Plug(camera);
    plugged.push_back(camera);
  }
  EXPECT_EQ(GetDevice(), c.getDevice);
  EXPECT_EQ(StartDevice(), c.start);
  for (size_t i = 0; i < plugged.size(); ++i) {
    // With startedBox at -1 no index matches, so each plugged camera must be idle. Otherwise the
    // chosen one must deliver a frame and its name must be the one the device object holds.
    if (static_cast<int>(i) == c.startedBox) {
      EXPECT_TRUE(plugged[i]->WaitForFrames(1, 2000)) << "camera " << i << " should stream";
      EXPECT_EQ(CurrentDeviceObject()->m_capture.displayName, NarrowDisplayName(plugged[i]->displayName()));
    } else {
      EXPECT_FALSE(plugged[i]->running()) << "camera " << i << " should not stream";
    }
  }
}

// Position decides, not the instance number: in SecondBoxAfterWebcam instance 2 comes before
// instance 1 and is started. An unbindable camera ends the search, so it hides a box behind it but
// does no harm after one.
INSTANTIATE_TEST_SUITE_P(
    Lists, EnumerationTest,
    ::testing::Values(EnumerationCase{"Empty", {}, -1, -2, -1},
                      EnumerationCase{"BoxAlone", {kBox}, 1, 1, 0},
                      EnumerationCase{"BoxAfterWebcam", {kOther, kBox}, 1, 1, 1},
                      EnumerationCase{"OnlyWebcam", {kOther}, -1, -2, -1},
                      EnumerationCase{"CapitalsDoNotMatch", {kCapitals}, -1, -2, -1},
                      EnumerationCase{"IdentityAtStartDoesNotMatch", {kAtStart}, -1, -2, -1},
                      EnumerationCase{"LookalikesThenBox", {kCapitals, kAtStart, kBox}, 1, 1, 2},
                      EnumerationCase{"UnbindableBeforeBoxHidesIt", {kUnbindable, kBox}, -1, -2, -1},
                      EnumerationCase{"UnbindableAfterBox", {kBox, kUnbindable}, 1, 1, 0},
                      EnumerationCase{"FirstOfTwoBoxes", {kBox, kBox2}, 1, 1, 0},
                      EnumerationCase{"SecondBoxAfterWebcam", {kOther, kBox2, kBox}, 1, 1, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The identity may begin at index 1, as in "xvid_...", but not at index 0, where the otherwise
// equal "vid_..." is rejected. Capitals, a single different digit and an empty name fail too.
TEST(DisplayNameRule, IdentityMustFollowTheFirstCharacter) {
  const struct {
    const char* name;
    bool isBox;
  } cases[] = {
      {"@device:pnp:\\\\?\\usb#vid_0bc9&pid_cb02&mi_00#x", true},
      {"xvid_0bc9&pid_cb02", true},
      {"vid_0bc9&pid_cb02#x", false},
      {"@usb#VID_0BC9&PID_CB02", false},
      {"@usb#vid_0bc9&pid_cb03", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(DisplayNameIsScanBox(c.name), c.isBox) << c.name;
}

TEST_F(DeviceServiceTest, FailingEnumerationMeansNoBox) {
  PlugBox();
  // The failure stays in force until it is set back to S_OK, so both calls meet it. The box
  // remains plugged in throughout and is found again without being plugged anew.
  Sim().FailEnumeration(E_OUTOFMEMORY);
  EXPECT_EQ(GetDevice(), -1);
  EXPECT_EQ(StartDevice(), -2);
  Sim().FailEnumeration(S_OK);
  EXPECT_EQ(GetDevice(), 1);
  EXPECT_EQ(StartDevice(), 1);
}

}  // namespace
}  // namespace service_test
