// Camera setters as V4L2 controls, and the exposure conversion from log2
// seconds to 100 us units.
#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <cerrno>
#include <limits>

#include "platform/linux/camera_properties_linux.h"
#include "platform/linux/kernel_results.h"
#include "tests/platform/linux/fake_kernel.h"

namespace linux_test {
namespace {

using namespace vellum::platform::linux_backend;
using Controls = std::vector<std::pair<uint32_t, int32_t>>;

// The unit is 100 us, so one second is 10000. For -6 the exact value is 156.25, giving 156, and
// for -15 it is about 0.31, giving 0. At 17 the result still fits in 32 bits, but 18 would be
// 2621440000, so it is held at the maximum. The extreme inputs check that no exponent overflows on
// the way.
TEST(ExposureConversion, RoundsTenThousandTimesTwoToThePower) {
  const struct {
    LONG log2Seconds;
    int32_t units;
  } cases[] = {{0, 10000},  {1, 20000},  {-1, 5000}, {-3, 1250}, {-6, 156}, {-13, 1},
               {-15, 0},    {17, 1310720000}, {18, std::numeric_limits<int32_t>::max()},
               {std::numeric_limits<LONG>::min(), 0}, {std::numeric_limits<LONG>::max(), std::numeric_limits<int32_t>::max()}};
  for (const auto& c : cases) EXPECT_EQ(ExposureToV4l2(c.log2Seconds), c.units) << c.log2Seconds;
}

class LinuxControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fake is installed before the camera exists and removed only after it is released, so
    // calls made while building or closing the camera reach the fake.
    SetKernelInterface(&kernel_);
    V4l2Node node;
    node.devicePath = "/dev/video0";
    camera_ = std::make_shared<V4l2Camera>(node);
  }
  void TearDown() override {
    camera_.reset();
    SetKernelInterface(nullptr);
  }
  FakeKernel kernel_{"/dev/video0"};
  std::shared_ptr<V4l2Camera> camera_;
};

TEST_F(LinuxControlsTest, EachPropertyBecomesItsControls) {
  const struct {
    const char* name;
    // Chooses which of the two setter objects the row goes through.
    bool cameraControl;
    LONG property;
    LONG value;
    LONG flags;
    Controls expected;
  } cases[] = {
      {"brightness", false, VideoProcAmp_Brightness, -10, 0, {{V4L2_CID_BRIGHTNESS, -10}}},
      {"contrast", false, VideoProcAmp_Contrast, 32, 0, {{V4L2_CID_CONTRAST, 32}}},
      {"hue", false, VideoProcAmp_Hue, 2, 0, {{V4L2_CID_HUE, 2}}},
      {"saturation", false, VideoProcAmp_Saturation, 0, 0, {{V4L2_CID_SATURATION, 0}}},
      {"sharpness", false, VideoProcAmp_Sharpness, 3, 0, {{V4L2_CID_SHARPNESS, 3}}},
      {"gamma", false, VideoProcAmp_Gamma, 180, 0, {{V4L2_CID_GAMMA, 180}}},
      {"white balance manual", false, VideoProcAmp_WhiteBalance, 4280, VideoProcAmp_Flags_Manual,
       {{V4L2_CID_AUTO_WHITE_BALANCE, 0}, {V4L2_CID_WHITE_BALANCE_TEMPERATURE, 4280}}},
      {"white balance auto", false, VideoProcAmp_WhiteBalance, 4280, VideoProcAmp_Flags_Auto,
       {{V4L2_CID_AUTO_WHITE_BALANCE, 1}}},
      {"exposure manual", true, CameraControl_Exposure, -6, CameraControl_Flags_Manual,
       {{V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_MANUAL}, {V4L2_CID_EXPOSURE_ABSOLUTE, 156}}},
      {"exposure auto", true, CameraControl_Exposure, -6, CameraControl_Flags_Auto,
       {{V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_APERTURE_PRIORITY}}},
  };
  LinuxVideoProcAmp procAmp(camera_);
  LinuxCameraControl cameraControl(camera_);
  // Controls() returns the whole history, so each row compares only what its own call added. After
  // the six single-control rows this is 6, and manual white balance must add exactly entries 6 and
  // 7, with automatic mode switched off before the temperature is set.
  size_t seen = 0;
  for (const auto& c : cases) {
    HRESULT hr = c.cameraControl ? cameraControl.Set(c.property, c.value, c.flags)
                                 : procAmp.Set(c.property, c.value, c.flags);
    EXPECT_EQ(hr, S_OK) << c.name;
    const Controls all = kernel_.Controls();
    EXPECT_EQ(Controls(all.begin() + static_cast<long>(seen), all.end()), c.expected) << c.name;
    seen = all.size();
  }
}

TEST_F(LinuxControlsTest, RefusalsComeBackAsResults) {
  LinuxVideoProcAmp procAmp(camera_);
  LinuxCameraControl cameraControl(camera_);
  // ERANGE from the driver has to come back as an invalid argument, not as a general failure.
  kernel_.FailControl(V4L2_CID_BRIGHTNESS, ERANGE);
  EXPECT_EQ(procAmp.Set(VideoProcAmp_Brightness, 9999, 0), E_INVALIDARG);
  // No automatic white balance on this camera: the temperature is still set.
  kernel_.FailControl(V4L2_CID_AUTO_WHITE_BALANCE, EINVAL);
  EXPECT_EQ(procAmp.Set(VideoProcAmp_WhiteBalance, 5000, VideoProcAmp_Flags_Manual), S_OK);
  // The fake records refused controls as well, so the last entry shows that the temperature was
  // sent after the refused automatic switch.
  EXPECT_EQ(kernel_.Controls().back(), (std::pair<uint32_t, int32_t>{V4L2_CID_WHITE_BALANCE_TEMPERATURE, 5000}));
  EXPECT_EQ(procAmp.Set(VideoProcAmp_ColorEnable, 1, 0), E_PROP_ID_UNSUPPORTED);
  EXPECT_EQ(cameraControl.Set(CameraControl_Focus, 1, 0), E_PROP_ID_UNSUPPORTED);
  // Kept for the end, because from here on every ioctl fails with ENODEV.
  kernel_.Unplug();
  EXPECT_EQ(cameraControl.Set(CameraControl_Exposure, -5, CameraControl_Flags_Manual), E_DEVICE_NOT_CONNECTED);
}

}  // namespace
}  // namespace linux_test
