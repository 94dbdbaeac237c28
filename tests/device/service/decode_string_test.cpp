// GetDecodeString's capacity rules and hand-out-once, the flag setters, frames
// the pipeline must refuse, and a simulated box whose picture becomes a text.
#include <chrono>
#include <cstring>
#include <thread>

#include "device/device_api.h"
#include "device/device_state.h"
#include "device/include/vellum/vellum.h"
#include "tests/device/service/service_fixture.h"

namespace service_test {
namespace {

// Polls every 2 ms until a text is handed out or the time runs out. The capacity is restored
// before each try, because a failed call overwrites the length. On success length holds the size
// of the text.
bool WaitForText(char* buffer, int32_t capacity, int32_t* length, int timeoutMs = 3000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    *length = capacity;
    if (GetDecodeString(buffer, length) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

TEST_F(DeviceServiceTest, NoDeviceGivesMinusOneAndAnEmptyBuffer) {
  // A text is put in the slot without a device. The call must answer -1 and leave the text
  // pending, so the missing device is noticed before anything is taken.
  SharedResultSlot().Store("left over", 9);
  char buffer[32];
  std::memset(buffer, 'x', sizeof buffer);
  int32_t length = sizeof buffer;
  EXPECT_EQ(GetDecodeString(buffer, &length), -1);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(length, 0);
  EXPECT_TRUE(SharedResultSlot().HasNewResult());
}

// A capacity below 1 leaves no room for even the zero byte: nothing may be
// written, with or without a device and with or without a text.
TEST_F(DeviceServiceTest, NoRoomMeansNothingIsWritten) {
  // None of these cases has a text waiting, which is why the result is -1. With a text in the slot
  // the same capacities return its length instead, as CapacityTest checks.
  struct Case {
    const char* name;
    bool started;
    int32_t capacity;
  };
  const Case cases[] = {{"NoDeviceZero", false, 0},     {"NoDeviceNegative", false, -3},
                        {"NoNewTextZero", true, 0},     {"NoNewTextNegative", true, -1}};
  PlugBox();
  for (const Case& c : cases) {
    if (c.started) {
      ASSERT_EQ(StartDevice(), 1) << c.name;
    }
    // The array has one byte, preset to 'x', so even a lone terminating zero would show.
    char buffer[1] = {'x'};
    int32_t length = c.capacity;
    EXPECT_EQ(GetDecodeString(buffer, &length), -1) << c.name;
    EXPECT_EQ(buffer[0], 'x') << c.name;
    EXPECT_EQ(length, 0) << c.name;
    ReleaseDevice();
  }
  char buffer[1] = {'x'};
  int32_t length = 0;
  // The slot's own Take is called directly as well, once with capacity 0 and once with no length
  // at all, because it has to keep the rule without help from GetDecodeString.
  ResultSlot slot;
  EXPECT_EQ(slot.Take(buffer, &length), -1);
  EXPECT_EQ(slot.Take(buffer, nullptr), -1);
  EXPECT_EQ(buffer[0], 'x');
}

// A result of 0 means handed out; a positive result is the length of a text that did not fit,
// which then stays in the slot. The value left in length is the number of bytes copied, or 0 on a
// refusal.
struct CapacityCase {
  const char* name;
  int32_t capacity;
  int32_t result;
  int32_t lengthAfter;
  bool copied;
  bool stillThere;
};

class CapacityTest : public DeviceServiceTest, public ::testing::WithParamInterface<CapacityCase> {};

TEST_P(CapacityTest, HandsOutOnlyWhenTheTextAndItsZeroFit) {
  const CapacityCase& c = GetParam();
  PlugBox();
  ASSERT_EQ(StartDevice(), 1);
  const std::string text = "0123456789";  // 10 bytes
  ASSERT_TRUE(SharedResultSlot().Store(text.data(), 10));
  char buffer[64];
  std::memset(buffer, 'x', sizeof buffer);
  int32_t length = c.capacity;
  EXPECT_EQ(GetDecodeString(buffer, &length), c.result);
  EXPECT_EQ(length, c.lengthAfter);
  // The buffer was filled with 'x', so building the string without a length also proves the
  // terminating zero: without it the string would run on past the ten digits.
  if (c.copied) {
    EXPECT_EQ(std::string(buffer), text);
  }
  EXPECT_EQ(SharedResultSlot().HasNewResult(), c.stillThere);
  // A second call finds the text only if the first left it.
  length = sizeof buffer;
  EXPECT_EQ(GetDecodeString(buffer, &length), c.stillThere ? 0 : -1);
}

// Ten bytes of text need eleven of room. Capacity 10 is refused with result 10, and 11 is the
// smallest that succeeds. Zero and -5 are refused in the same way, not treated as bad arguments.
INSTANTIATE_TEST_SUITE_P(Capacities, CapacityTest,
                         ::testing::Values(CapacityCase{"Zero", 0, 10, 0, false, true},
                                           CapacityCase{"EqualToLength", 10, 10, 0, false, true},
                                           CapacityCase{"LengthPlusOne", 11, 0, 10, true, false},
                                           CapacityCase{"Larger", 64, 0, 10, true, false},
                                           CapacityCase{"Negative", -5, 10, 0, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeviceServiceTest, NullBufferOrLengthIsRefused) {
  PlugBox();
  ASSERT_EQ(StartDevice(), 1);
  SharedResultSlot().Store("abc", 3);
  char buffer[8];
  int32_t length = sizeof buffer;
  // Neither refused call may use up the text, so the valid call that follows still gets "abc".
  EXPECT_EQ(GetDecodeString(nullptr, &length), -1);
  EXPECT_EQ(GetDecodeString(buffer, nullptr), -1);
  EXPECT_TRUE(SharedResultSlot().HasNewResult());
  EXPECT_EQ(GetDecodeString(buffer, &length), 0);
  EXPECT_STREQ(buffer, "abc");
}

// The reader fetches the stored setting separately, so a setter that returns the right number but
// stores another one, or writes to a different flag, is caught.
struct FlagCase {
  const char* name;
  int32_t (*setter)(unsigned char);
  int32_t (*read)();
};

int32_t LinearFlag() { return DeviceState::Get(SharedDeviceState().linearFlag); }
int32_t QrFlag() { return DeviceState::Get(SharedDeviceState().qrFlag); }
int32_t HanXinFlag() { return DeviceState::Get(SharedDeviceState().hanXinFlag); }
int32_t Pdf417Flag() { return DeviceState::Get(SharedDeviceState().pdf417Flag); }

class FlagSetterTest : public DeviceServiceTest, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(FlagSetterTest, StoresTheLowByteZeroExtended) {
  // Only the low byte survives: 257 is 0x101 and becomes 1, 256 becomes 0, and -1 becomes 0xFF.
  // The result is 255 and not -1 because the byte is widened without its sign.
  const struct {
    int argument;
    int32_t stored;
  } values[] = {{257, 1}, {256, 0}, {1, 1}, {0, 0}, {255, 255}, {-1, 255}};
  for (const auto& v : values) {
    const int argument = v.argument;  // as a host passes an int
    EXPECT_EQ(GetParam().setter(static_cast<unsigned char>(argument)), v.stored) << argument;
    EXPECT_EQ(GetParam().read(), v.stored) << argument;
  }
}

INSTANTIATE_TEST_SUITE_P(Setters, FlagSetterTest,
                         ::testing::Values(FlagCase{"Barcode", &setBarcodeable, &LinearFlag},
                                           FlagCase{"QR", &setQRable, &QrFlag},
                                           FlagCase{"HanXin", &setHXable, &HanXinFlag},
                                           FlagCase{"PDF417", &setPDF417able, &Pdf417Flag},
                                           FlagCase{"DataMatrix", &setDMable, &DataMatrixSetting}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeviceServiceTest, StoredOnlySettingsComeBackUnchanged) {
  // Zero, a negative value and one beyond 16 bits show that these settings are neither clamped nor
  // cut down to a byte as the decoder flags are.
  for (int32_t v : {0, 7, -3, 1 << 30}) {
    EXPECT_EQ(setColor(v), v);
    EXPECT_EQ(ColorSetting(), v);
    EXPECT_EQ(setMirror(v), v);
    EXPECT_EQ(MirrorSetting(), v);
    EXPECT_EQ(SetBeepTime(v), v);
    EXPECT_EQ(DeviceState::Get(SharedDeviceState().beepTime), v);
  }
}

TEST_F(DeviceServiceTest, ShownPictureIsHandedOutOnce) {
  auto box = PlugBox();
  box->ShowImages({DarkPicture()}, 1, 50);
  setQRable(1);
  ASSERT_EQ(StartDevice(), 1);
  char buffer[64];
  int32_t length = 0;
  ASSERT_TRUE(WaitForText(buffer, sizeof buffer, &length));
  EXPECT_EQ(std::string(buffer, length), kCentreText);
  EXPECT_EQ(length, static_cast<int32_t>(kCentreText.size()));
  // The picture was in front of the lens for one frame only: no second text.
  box->WaitForFrames(box->FramesDelivered() + 10, 2000);
  length = sizeof buffer;
  EXPECT_EQ(GetDecodeString(buffer, &length), -1);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(length, 0);
  // The success beep went to the box.
  EXPECT_EQ(box->chip()->BeeperWrites(), (std::vector<BYTE>{0x22, 0x20, 0x22, 0x20}));
}

// Describes a camera whose frames do not match what the pipeline expects: by their size when the
// requested format is refused, or by their buffer length.
struct BadFrameCase {
  const char* name;
  LONG width;
  LONG height;
  bool acceptsFormat;
  long frameLength;  // -1: full frames, 0: null buffer
};

class BadFrameTest : public DeviceServiceTest, public ::testing::WithParamInterface<BadFrameCase> {};

TEST_P(BadFrameTest, FramesAreRefusedAndTheDeviceRestarts) {
  const BadFrameCase& c = GetParam();
  vellum::sim::SimCameraConfig config;
  config.width = c.width;
  config.height = c.height;
  config.acceptsFormat = c.acceptsFormat;
  auto box = std::make_shared<vellum::sim::SimScanBox>(1, config);
  box->SetFrameLengthOverride(c.frameLength);
  // The held picture would give a text if a single frame got through, so the -1 further down is a
  // real refusal and not a lack of anything to decode.
  box->HoldImage(DarkPicture());
  Sim().Plug(box);
  setQRable(1);
  ASSERT_EQ(StartDevice(), 1);  // the graph runs; the frames are what is wrong
  ASSERT_TRUE(box->WaitForFrames(5, 2000));
  // No decode call at all means the frames were dropped before the decoder, not merely decoded
  // without a result.
  EXPECT_EQ(TestModuleCalls(), 0);
  char buffer[64];
  int32_t length = sizeof buffer;
  EXPECT_EQ(GetDecodeString(buffer, &length), -1);
  ReleaseDevice();

  // Fixed camera: the same device object path starts and decodes.
  box->SetFrameLengthOverride(-1);
  // Only the length fault is cured by the override. The 1280 by 720 camera still refuses the
  // format and would go on sending unsuitable frames, so its row ends here; the other three rows
  // restart.
  if (c.acceptsFormat || (c.width == 640 && c.height == 480)) {
    ASSERT_EQ(StartDevice(), 1);
    ASSERT_TRUE(WaitForText(buffer, sizeof buffer, &length));
    EXPECT_EQ(std::string(buffer, length), kCentreText);
  }
}

// A full 640 by 480 frame takes 614400 bytes, two for each pixel, so 614399 is the closest length
// that must still be refused.
INSTANTIATE_TEST_SUITE_P(Frames, BadFrameTest,
                         ::testing::Values(BadFrameCase{"RefusedFormatLargerFrames", 1280, 720, false, -1},
                                           BadFrameCase{"ShortFrames", 640, 480, true, 1000},
                                           BadFrameCase{"OneByteShort", 640, 480, true, 614399},
                                           BadFrameCase{"NullBuffers", 640, 480, true, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeviceServiceTest, RefusedFormatKeepsTheCameraSize) {
  vellum::sim::SimCameraConfig config;
  config.width = 1280;
  config.height = 720;
  config.acceptsFormat = false;
  auto box = std::make_shared<vellum::sim::SimScanBox>(1, config);
  Sim().Plug(box);
  ASSERT_EQ(StartDevice(), 1);
  // One request and no more: after the refusal the start goes on with the camera's own size, which
  // the device object must then report.
  EXPECT_EQ(box->FormatRequests().size(), 1u);
  EXPECT_EQ(CurrentDeviceObject()->m_frameWidth, 1280);
  EXPECT_EQ(CurrentDeviceObject()->m_frameHeight, 720);
}

}  // namespace
}  // namespace service_test
