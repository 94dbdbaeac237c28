// The device service on the Linux backend against a replayed UVC camera:
// format negotiation, mmap streaming into BufferCB, a text handed out, the
// release unmapping and closing everything, a camera that keeps its own
// size, and a camera pulled out mid-stream.
#include <algorithm>
#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <chrono>
#include <string>
#include <thread>

#include "decoders/framework/module_contract.h"
#include "device/decoder_wrappers.h"
#include "device/device_api.h"
#include "device/device_state.h"
#include "device/include/vellum/vellum.h"
#include "platform/backend.h"
#include "platform/scan_box_registers.h"
#include "platform/sim/virtual_clock.h"
#include "tests/platform/linux/fake_kernel.h"

namespace linux_test {
namespace {

using namespace vellum::platform::linux_backend;

// Runs the device calls end to end over a fake kernel, a fake sysfs and a decoder that looks at
// one pixel. Start installs the fakes for a given camera model, the device calls then stream its
// frames towards CentreDecode, and WaitForText polls until a decoded text can be fetched. Frames
// move while the test body sleeps, so the tests poll for progress or sample a count twice.
// TearDown releases the device first, while the kernel interface it runs on is still installed.
const std::string kText = "FROM-V4L2";
std::atomic<int> g_decodes{0};

// Judges a frame by its middle pixel alone: at 640 x 480 with a stride of 640 that is byte 240 *
// 640 + 320 = 153920. A value of 64 or more means no symbol, a darker one yields kText. The
// counter rises before that test, so it covers frames without a symbol too.
int32_t CentreDecode(void*, void*, ImageRecord* image, DecodeResult** result, int32_t*) {
  g_decodes.fetch_add(1);
  const uint8_t centre = image->pixels[(image->height / 2) * image->stride + image->width / 2];
  if (centre >= 64) return DECODER_NOT_FOUND;
  return DecoderMakeResult(reinterpret_cast<const uint8_t*>(kText.data()), static_cast<int32_t>(kText.size()),
                           SYMBOLOGY_CODE_QR, result);
}
const char* Name(int32_t) { return "CENTRE"; }
const DecoderModule kCentreModule = {DECODER_MODULE_MAGIC, SYMBOLOGY_TYPE_QR, DECODER_FORMAT_VERSION,
                                     DECODER_FORMAT_REVISION, SYMBOLOGY_CODE_QR, &Name,
                                     &DecoderEntryNotSupported, &DecoderEntryNotSupported,
                                     &DecoderConstantCreate, &DecoderConstantDestroy, nullptr,
                                     &CentreDecode, &DecoderFreeResults, nullptr};
const DecoderModule* GetCentreModule() { return &kCentreModule; }

class LinuxDeviceTest : public ::testing::Test {
 protected:
  // Called by each test rather than from SetUp, because the camera model differs. The decode
  // counter and the result slot outlive a single test, so both are emptied here; otherwise an old
  // text could satisfy WaitForText.
  void Start(CameraModel model) {
    kernel_ = std::make_unique<FakeKernel>("/dev/video0", model);
    SetKernelInterface(kernel_.get());
    SelectPlatformBackend(PlatformBackend::Linux);
    sysfs_.AddUsbCamera("1-2", 0x0bc9, 0xcb02, {{0, 0}, {1, 1}}, UvcDescriptors(6, kBoxGuidBytes));
    g_decodes = 0;
    SharedResultSlot().Clear();
    setQRable(1);
  }
  void TearDown() override {
    ReleaseDevice();
    setQRable(0);
    SelectPlatformBackend(PlatformBackend::Sim);
    SetKernelInterface(nullptr);
  }
  bool WaitForText(std::string* text) {
    char buffer[64];
    for (int i = 0; i < 1500; ++i) {
      // The length goes in as the buffer's capacity and comes back as the size of the text, so it
      // is set again for each try. 1500 tries, 2 ms apart, give up after about three seconds.
      int32_t length = sizeof buffer;
      if (GetDecodeString(buffer, &length) == 0) {
        *text = std::string(buffer, length);
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  VirtualClock clock_;
  // Refers to clock_, so it has to stay declared after it: members are destroyed in reverse order,
  // which ends the scope before the clock goes.
  ScopedClock scopedClock_{clock_};
  ScopedDecoderModules modules_{DecoderModuleSource{nullptr, &GetCentreModule, nullptr}};
  FakeSysfs sysfs_;
  std::unique_ptr<FakeKernel> kernel_;
};

TEST_F(LinuxDeviceTest, StreamsDecodesAndReleasesEverything) {
  Start({});
  ASSERT_EQ(GetDevice(), 1);
  ASSERT_EQ(StartDevice(), 1);
  EXPECT_EQ(kernel_->FormatRequests().front(), (std::pair<uint32_t, uint32_t>{640, 480}));
  // Time per frame 30 x 100 ns: the fastest the camera has.
  EXPECT_EQ(kernel_->IntervalRequests(), (std::vector<std::pair<uint32_t, uint32_t>>{{30, 10000000}}));
  std::string text;
  ASSERT_TRUE(WaitForText(&text));
  EXPECT_EQ(text, kText);
  // Switch-on and the success beep reached the chip through the unit.
  EXPECT_EQ(kernel_->Register(REG_LED), OUTPUT_ON);
  // The text is stored after its beep ended; frames that follow may beep again
  // (the symbol stays in view), so the writes are checked, not the register.
  const std::vector<uint8_t> beeps = kernel_->RegisterWrites(REG_BEEPER_OTHER);  // chip id 0 in this fake
  // Looks for the first switch-on and then for a switch-off from that point onwards, so an off
  // written before the beep does not count.
  const auto on = std::find(beeps.begin(), beeps.end(), OUTPUT_ON);
  ASSERT_NE(on, beeps.end());
  EXPECT_NE(std::find(on, beeps.end(), OUTPUT_OFF), beeps.end()) << "the success beep was switched off";
  EXPECT_EQ(kernel_->Register(REG_ACTIVITY), ACTIVITY_ACTIVE);

  ReleaseDevice();
  // There is no wait before these checks: streaming, mappings and descriptors must all be gone by
  // the time ReleaseDevice returns.
  EXPECT_FALSE(kernel_->streaming());
  EXPECT_EQ(kernel_->mappedBuffers(), 0);
  EXPECT_EQ(kernel_->openFds(), 0);
  EXPECT_EQ(kernel_->Register(REG_LED), OUTPUT_OFF);
  EXPECT_EQ(kernel_->Register(REG_ACTIVITY), ACTIVITY_IDLE);
  // And again.
  ASSERT_EQ(StartDevice(), 1);
  ASSERT_TRUE(WaitForText(&text));
}

TEST_F(LinuxDeviceTest, CameraKeepingItsOwnSizeRunsButFramesAreRefused) {
  CameraModel model;
  model.width = 1280;
  model.height = 720;
  model.fixedSize = true;
  Start(model);
  ASSERT_EQ(StartDevice(), 1);
  EXPECT_EQ(CurrentDeviceObject()->m_frameWidth, 1280);
  // Waits up to about two seconds for five frames, so the zero decodes below cannot simply mean
  // that no frame had arrived yet.
  for (int i = 0; i < 1000 && kernel_->framesDelivered() < 5; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_GE(kernel_->framesDelivered(), 5);
  EXPECT_EQ(g_decodes.load(), 0);
}

TEST_F(LinuxDeviceTest, PulledOutMidStreamIsReleasedCleanly) {
  Start({});
  ASSERT_EQ(StartDevice(), 1);
  std::string text;
  ASSERT_TRUE(WaitForText(&text));
  kernel_->Unplug();
  // The fake kernel and the fake sysfs are separate, so an unplugged camera has to vanish from
  // both: the first ends the stream, the second takes the node out of the listing.
  sysfs_.Remove("class/video4linux/video0");
  // The first pause lets a frame already under way finish; the count taken after it must then hold
  // through the second pause.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  const int frames = kernel_->framesDelivered();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(kernel_->framesDelivered(), frames);
  EXPECT_EQ(GetDevice(), -1);
  ReleaseLostDevice();
  EXPECT_EQ(CurrentDeviceObject(), nullptr);
  EXPECT_EQ(kernel_->openFds(), 0);
  EXPECT_EQ(StartDevice(), -2);
}

}  // namespace
}  // namespace linux_test
