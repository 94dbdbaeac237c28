// The extension unit on a UVC camera: found by its GUID in the descriptors,
// and the register protocol carried by UVCIOC_CTRL_QUERY (selector 4,
// SET_CUR / GET_CUR, 4 bytes) to that unit.
#include <gtest/gtest.h>
#include <linux/usb/video.h>

#include "device/extension_unit.h"
#include "platform/backend.h"
#include "platform/linux/capture_backend_linux.h"
#include "platform/linux/kernel_results.h"
#include "platform/linux/uvc_descriptors.h"
#include "platform/scan_box_registers.h"
#include "tests/platform/linux/fake_kernel.h"

namespace linux_test {
namespace {

using namespace vellum::platform::linux_backend;

// Covers the extension unit from descriptor bytes up to register access. The first tests parse
// descriptor blobs directly, with no kernel involved. The fixture then puts a camera with unit 6
// into the fake sysfs and a chip id into the fake kernel's registers, and the later tests open the
// unit by display name and compare the recorded queries. Those queries show which unit was
// addressed, and that refused requests sent nothing.
TEST(UvcDescriptors, FindsTheUnitByItsGuidOnlyInVideoControl) {
  uint8_t other[16];
  std::memcpy(other, kBoxGuidBytes, 16);
  // Flips a single bit in the last byte, so a comparison that stops short of all 16 bytes would
  // take this GUID for the box's.
  other[15] ^= 1;
  const auto box = UvcDescriptors(6, kBoxGuidBytes);
  // The extension unit starts at byte 86 (18 + 9 + 8 + 9 + 13 + 18 + 11), so 70 bytes end inside
  // the descriptor that begins at byte 57, well before the unit.
  std::vector<uint8_t> truncated(box.begin(), box.begin() + 70);
  std::vector<uint8_t> zeroLength = box;
  // Byte 18 is the length of the descriptor that follows the 18-byte device descriptor. A parser
  // that advances by a length of 0 would never move on.
  zeroLength[18] = 0;  // configuration descriptor of length 0: stop reading
  std::vector<uint8_t> twoUnits = UvcDescriptors(3, other);
  {
    // Splice a second extension unit with the box's GUID after the first.
    auto second = UvcDescriptors(9, kBoxGuidBytes);
    const size_t at = 18 + 9 + 8 + 9 + 13 + 18 + 11;  // first extension unit
    // An extension unit takes 27 bytes here, 86 to 112, so the copy goes in at 113, directly
    // behind the first unit. Both blobs have the same layout, which is why one offset serves for
    // source and target.
    twoUnits.insert(twoUnits.begin() + at + 27, second.begin() + at, second.begin() + at + 27);
  }
  const struct {
    const char* name;
    std::vector<uint8_t> descriptors;
    std::optional<uint8_t> unit;
  } cases[] = {
      {"box", box, 6},
      {"other guid", UvcDescriptors(6, other), std::nullopt},
      {"second of two", twoUnits, 9},
      {"truncated before the unit", truncated, std::nullopt},
      {"zero-length descriptor", zeroLength, std::nullopt},
      {"empty", {}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(FindExtensionUnitId(c.descriptors, kBoxGuidBytes), c.unit) << c.name;
  // The decoy in the streaming interface (unit 99) is never listed.
  const auto units = ListExtensionUnits(box);
  ASSERT_EQ(units.size(), 1u);
  EXPECT_EQ(units[0].unitId, 6);
}

// The GUID used in property requests and the bytes matched in the descriptors have to name the
// same unit. A GUID's first three fields are integers, so their byte order matters when it is laid
// out as 16 bytes.
TEST(UvcDescriptors, PropertySetGuidHasTheWireOrderOfTheDescriptor) {
  uint8_t wire[16];
  GuidToWireBytes(SCAN_BOX_PROPERTY_SET, wire);
  EXPECT_EQ(0, std::memcmp(wire, kBoxGuidBytes, 16));
}

class LinuxExtensionUnitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetKernelInterface(&kernel_);
    SelectPlatformBackend(PlatformBackend::Linux);
    sysfs_.AddUsbCamera("1-2", 0x0bc9, 0xcb02, {{0, 0}, {1, 1}}, UvcDescriptors(6, kBoxGuidBytes));
    // The two halves are read separately and joined into the chip id 0x3450, which the tests below
    // expect to select REG_BEEPER_3450.
    kernel_.SetRegister(REG_CHIP_ID_HIGH, 0x34);
    kernel_.SetRegister(REG_CHIP_ID_LOW, 0x50);
  }
  void TearDown() override {
    SelectPlatformBackend(PlatformBackend::Sim);
    SetKernelInterface(nullptr);
  }
  // Has to agree with the camera added in SetUp: same vendor and product, port 1-2 and node
  // video0. Changing one without the other makes the unit impossible to open.
  std::wstring BoxName() const {
    return WideDisplayName("@device:v4l2:\\\\?\\usb#vid_0bc9&pid_cb02&mi_00#1-2#/dev/video0");
  }
  FakeKernel kernel_{"/dev/video0"};
  FakeSysfs sysfs_;
};

TEST_F(LinuxExtensionUnitTest, RegisterProtocolGoesToTheUnitAsUvcQueries) {
  ExtensionUnit unit;
  ASSERT_EQ(unit.OpenExtensionUnit(BoxName().c_str()), S_OK);
  EXPECT_EQ(unit.ChipId(), 0x3450);
  std::int32_t on = 1;
  ASSERT_EQ(unit.AccessBeeper(true, &on), S_OK);
  EXPECT_EQ(kernel_.Register(REG_BEEPER_3450), OUTPUT_ON);
  ASSERT_EQ(unit.SetActive(false), S_OK);

  // A read takes two queries: a SET_CUR naming the register, then a GET_CUR whose fourth byte is
  // the value, here 0x34 and 0x50. A write is one SET_CUR starting with 0x20 and ending with the
  // value. Two chip id reads, the beeper and SetActive make 2 * 2 + 1 + 1 = 6 queries.
  const std::vector<std::vector<uint8_t>> expectedData = {
      {0x00, 0x0B, 0xB0},  {0x00, 0x0B, 0xB0, 0x34}, {0x00, 0x0A, 0xB0}, {0x00, 0x0A, 0xB0, 0x50},
      {0x20, 0x3F, 0xB0, 0x22}, {0x20, 0xAB, 0xB3, 0x18}};
  const std::vector<uint8_t> expectedQuery = {UVC_SET_CUR, UVC_GET_CUR, UVC_SET_CUR, UVC_GET_CUR,
                                              UVC_SET_CUR, UVC_SET_CUR};
  const auto queries = kernel_.XuQueries();
  ASSERT_EQ(queries.size(), expectedQuery.size());
  for (size_t i = 0; i < queries.size(); ++i) {
    EXPECT_EQ(queries[i].unit, 6) << i;
    EXPECT_EQ(queries[i].selector, 4) << i;
    EXPECT_EQ(queries[i].size, 4) << i;
    EXPECT_EQ(queries[i].query, expectedQuery[i]) << i;
    // A read's fourth byte carries no meaning; compare what matters.
    const auto& want = expectedData[i];
    // Compares only as many bytes as the expected entry has, so the three-byte entries leave the
    // fourth byte open.
    EXPECT_TRUE(std::equal(want.begin(), want.end(), queries[i].data.begin())) << i;
  }
  unit.CloseExtensionUnit();
}

TEST_F(LinuxExtensionUnitTest, RequestsOutsideTheUnitAreRefused) {
  KsFilterInterfaces filter;
  ASSERT_EQ(BindKsFilter(BoxName().c_str(), &filter), S_OK);
  DWORD nodes = 0;
  ASSERT_EQ(filter.topology->get_NumNodes(&nodes), S_OK);
  // With exactly one node, node 0 is the valid request below and node 1 the first one out of
  // range.
  ASSERT_EQ(nodes, 1u);
  GUID type{};
  ASSERT_EQ(filter.topology->get_NodeType(0, &type), S_OK);
  EXPECT_EQ(type, KSNODETYPE_DEV_SPECIFIC);

  const struct {
    const char* name;
    GUID set;
    ULONG id;
    ULONG flags;
    ULONG node;
    HRESULT expected;
  } cases[] = {
      {"set", SCAN_BOX_PROPERTY_SET, 4, KSPROPERTY_TYPE_SET | KSPROPERTY_TYPE_TOPOLOGY, 0, S_OK},
      {"other property set", KSNODETYPE_DEV_SPECIFIC, 4, KSPROPERTY_TYPE_SET | KSPROPERTY_TYPE_TOPOLOGY, 0,
       E_PROP_ID_UNSUPPORTED},
      {"node out of range", SCAN_BOX_PROPERTY_SET, 4, KSPROPERTY_TYPE_SET | KSPROPERTY_TYPE_TOPOLOGY, 1, E_INVALIDARG},
      {"not a node request", SCAN_BOX_PROPERTY_SET, 4, KSPROPERTY_TYPE_SET, 0, E_INVALIDARG},
      {"neither get nor set", SCAN_BOX_PROPERTY_SET, 4, KSPROPERTY_TYPE_TOPOLOGY, 0, E_INVALIDARG},
  };
  for (const auto& c : cases) {
    KSP_NODE request{{c.set, c.id, c.flags}, c.node, 0};
    BYTE block[4] = {0x20, 0x2A, 0xB0, 0x22};
    // Starts at a value no case expects, so a refused request must itself write 0 and cannot pass
    // by leaving the variable alone.
    ULONG returned = 99;
    EXPECT_EQ(filter.control->KsProperty(&request, sizeof request, block, 4, &returned), c.expected) << c.name;
    EXPECT_EQ(returned, c.expected == S_OK ? 4u : 0u) << c.name;
  }
  // Five requests were made but only the accepted one may reach the camera; the others have to be
  // turned down before any query is sent.
  EXPECT_EQ(kernel_.XuQueries().size(), 1u);
}

TEST_F(LinuxExtensionUnitTest, CameraWithoutTheUnitOffersNoNode) {
  // Describes the same port and node as the fixture's sysfs, but without descriptors. The expected
  // failure depends on this later instance being the one that is read.
  FakeSysfs other;
  other.AddUsbCamera("1-2", 0x0bc9, 0xcb02, {{0, 0}}, {});
  ExtensionUnit unit;
  EXPECT_EQ(unit.OpenExtensionUnit(BoxName().c_str()), EXTENSION_UNIT_NO_NODE);
  EXPECT_FALSE(unit.IsOpen());
}

// Many UVC cameras carry several extension units: the box's is found by its
// GUID wherever it stands, and nothing is sent to the other vendor's unit.
TEST_F(LinuxExtensionUnitTest, BoxUnitAfterAnotherVendorsUnitIsTheOneOpened) {
  uint8_t other[16];
  std::memcpy(other, kBoxGuidBytes, 16);
  other[0] ^= 0x5a;
  std::vector<uint8_t> twoUnits = UvcDescriptors(3, other);
  const auto second = UvcDescriptors(9, kBoxGuidBytes);
  const size_t at = 18 + 9 + 8 + 9 + 13 + 18 + 11;  // the extension unit in both
  twoUnits.insert(twoUnits.begin() + at + 27, second.begin() + at, second.begin() + at + 27);
  ASSERT_EQ(ListExtensionUnits(twoUnits).size(), 2u);
  FakeSysfs two;
  two.AddUsbCamera("1-2", 0x0bc9, 0xcb02, {{0, 0}, {1, 1}}, twoUnits);

  ExtensionUnit unit;
  ASSERT_EQ(unit.OpenExtensionUnit(BoxName().c_str()), S_OK);
  // The node id is the unit's position among the extension units, not its unit id: unit 3 is node
  // 0 and unit 9 is node 1. The queries checked below must still carry 9.
  EXPECT_EQ(unit.NodeId(), 1u);
  EXPECT_EQ(unit.ChipId(), 0x3450);
  std::int32_t on = 1;
  ASSERT_EQ(unit.AccessBeeper(true, &on), S_OK);
  EXPECT_EQ(kernel_.Register(REG_BEEPER_3450), OUTPUT_ON);
  ASSERT_EQ(unit.AccessLed(true, &on), S_OK);
  const auto queries = kernel_.XuQueries();
  ASSERT_EQ(queries.size(), 6u);  // two reads of two requests, two writes
  for (const auto& q : queries) EXPECT_EQ(q.unit, 9);
  unit.CloseExtensionUnit();
}

TEST_F(LinuxExtensionUnitTest, UnpluggedBoxReportsTheDeviceGone) {
  ExtensionUnit unit;
  ASSERT_EQ(unit.OpenExtensionUnit(BoxName().c_str()), S_OK);
  // The camera goes only after the unit was opened, so the error has to come from the control
  // query itself and not from a failed open.
  kernel_.Unplug();
  std::int32_t on = 1;
  EXPECT_EQ(unit.AccessBeeper(true, &on), E_DEVICE_NOT_CONNECTED);
}

}  // namespace
}  // namespace linux_test
