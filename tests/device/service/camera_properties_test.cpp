// The eight camera setters: property numbers, flags, the interface each goes
// to, the camera's own refusal passed through, and the failure without a
// device or interface.
#include "device/camera_properties.h"
#include "device/device_api.h"
#include "device/include/vellum/vellum.h"
#include "tests/device/service/service_fixture.h"

namespace service_test {
namespace {

using vellum::sim::PropertySet;
using Iface = PropertySet::Interface;

// One row of the setter table: after setter(value) succeeds, the camera's record must equal
// expected, which gives the interface, the property number, the value and the flags in that order.
struct SetterCase {
  const char* name;
  int32_t (*setter)(int32_t);
  int32_t value;
  PropertySet expected;
};

// The numbers are not consecutive: 6 is skipped, so WhiteBalance is 7. Exposure shares number 4
// with Sharpness, and only the interface tells the two apart. WhiteBalance and Exposure carry
// flags 2, the other rows 0.
const SetterCase kSetters[] = {
    {"Brightness", &SetBrightness, -10, {Iface::VideoProcAmp, 0, -10, 0}},
    {"Contrast", &SetContrast, 32, {Iface::VideoProcAmp, 1, 32, 0}},
    {"Hue", &SetHue, 2, {Iface::VideoProcAmp, 2, 2, 0}},
    {"Saturation", &SetSaturation, 0, {Iface::VideoProcAmp, 3, 0, 0}},
    {"Sharpness", &SetSharpness, 5, {Iface::VideoProcAmp, 4, 5, 0}},
    {"Gamma", &SetGamma, 180, {Iface::VideoProcAmp, 5, 180, 0}},
    {"WhiteBalance", &SetWhiteBalance, 4280, {Iface::VideoProcAmp, 7, 4280, 2}},
    {"Exposure", &SetExposure, -6, {Iface::CameraControl, 4, -6, 2}},
};

class CameraSetterTest : public DeviceServiceTest, public ::testing::WithParamInterface<SetterCase> {};

TEST_P(CameraSetterTest, GoesToTheCameraWithItsPropertyAndFlags) {
  const SetterCase& c = GetParam();
  EXPECT_EQ(c.setter(c.value), E_FAIL);  // no device yet
  auto box = PlugBox();
  ASSERT_EQ(StartDevice(), 1);
  EXPECT_EQ(c.setter(c.value), S_OK);
  // The whole record is compared, so a set repeated by the setter, or one made by StartDevice
  // itself, would fail here as well.
  EXPECT_EQ(box->properties().Sets(), (std::vector<PropertySet>{c.expected}));

  // The camera's refusal comes back unchanged and nothing is retried.
  box->properties().Clear();
  // The range begins one above the value just accepted. Brightness -10 gets the range -9 to 0, so
  // the same call must now be refused.
  box->properties().SetRange(c.expected.iface, c.expected.property, c.value + 1, c.value + 10);
  EXPECT_EQ(c.setter(c.value), E_INVALIDARG);
  EXPECT_TRUE(box->properties().Sets().empty());

  // After the release the setter must answer as it did before the first start, not reach the
  // camera it used a moment ago.
  ReleaseDevice();
  EXPECT_EQ(c.setter(c.value), E_FAIL);
}

INSTANTIATE_TEST_SUITE_P(Setters, CameraSetterTest, ::testing::ValuesIn(kSetters),
                         [](const auto& info) { return std::string(info.param.name); });

// A missing interface affects only the setters that need it. Exposure goes to CameraControl and
// fails although the device runs, while Brightness goes to VideoProcAmp and succeeds. The single
// recorded set is therefore the brightness one.
TEST_F(DeviceServiceTest, CameraWithoutAnInterfaceRefusesItsSetters) {
  vellum::sim::SimCameraConfig config;
  config.hasCameraControl = false;
  auto box = std::make_shared<vellum::sim::SimScanBox>(1, config);
  Sim().Plug(box);
  ASSERT_EQ(StartDevice(), 1);
  EXPECT_EQ(SetExposure(-5), CAMERA_PROPERTY_NO_DEVICE);
  EXPECT_EQ(SetBrightness(1), S_OK);
  EXPECT_EQ(box->properties().Sets().size(), 1u);
}

TEST_F(DeviceServiceTest, StartValuesInTheirOrder) {
  auto box = PlugBox();
  ASSERT_EQ(StartDevice(), 1);
  SetBrightness(-10);
  SetContrast(32);
  SetSharpness(0);
  SetGamma(180);
  SetWhiteBalance(4280);
  SetSaturation(0);
  SetHue(2);
  // Sharpness and Saturation are set to 0 and still have to appear: a zero is sent like any other
  // value, and the sets reach the camera in call order.
  EXPECT_EQ(box->properties().Sets(), (std::vector<PropertySet>{{Iface::VideoProcAmp, 0, -10, 0},
                                                                {Iface::VideoProcAmp, 1, 32, 0},
                                                                {Iface::VideoProcAmp, 4, 0, 0},
                                                                {Iface::VideoProcAmp, 5, 180, 0},
                                                                {Iface::VideoProcAmp, 7, 4280, 2},
                                                                {Iface::VideoProcAmp, 3, 0, 0},
                                                                {Iface::VideoProcAmp, 2, 2, 0}}));
}

}  // namespace
}  // namespace service_test
