// StartDevice results, failing build steps and their retry, the register
// sequences of switch-on, SoundLong and release, a release during a beep, and
// a box unplugged while it streams.
#include <chrono>
#include <mutex>
#include <thread>
#include <utility>

#include "device/capture_graph.h"
#include "device/device_api.h"
#include "device/include/vellum/vellum.h"
#include "platform/capture_faults.h"
#include "platform/scan_box_registers.h"
#include "platform/window_messages.h"
#include "tests/device/service/service_fixture.h"

namespace service_test {
namespace {

using Writes = std::vector<BYTE>;

TEST_F(DeviceServiceTest, StartsOnceAndRefusesASecondStart) {
  auto box = PlugBox();
  EXPECT_EQ(StartDevice(), 1);
  EXPECT_EQ(CurrentStartStatus(), 0);
  ASSERT_TRUE(box->WaitForFrames(3, 2000));
  const CSampleGrabberCB* device = CurrentDeviceObject();

  EXPECT_EQ(StartDevice(), -1);
  EXPECT_EQ(CurrentDeviceObject(), device);
  EXPECT_EQ(CurrentStartStatus(), 0);
  // The refused start sent nothing to the chip beyond what frames write.
  const Writes led = box->chip()->LedWrites();
  EXPECT_EQ(led, (Writes{OUTPUT_OFF, OUTPUT_ON}));
}

struct OpenFailedCase {
  const char* name;
  bool registerWindow;
  int expectedMessages;
};

class AbsentBoxTest : public DeviceServiceTest, public ::testing::WithParamInterface<OpenFailedCase> {};

TEST_P(AbsentBoxTest, ReportsMinusTwoAndTellsOnlyARegisteredWindow) {
  Sim().Plug(vellum::sim::MakeOtherCamera());
  int received = 0;
  HWND window = CreateMessageTarget([&](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
    if (message == WM_DEVICE_OPEN_FAILED) ++received;
    return 0;
  });
  if (GetParam().registerWindow) GetAppHandle(window);

  EXPECT_EQ(StartDevice(), -2);
  EXPECT_EQ(received, GetParam().expectedMessages);
  // The object stays for the next attempt; the start status is the failure.
  EXPECT_NE(CurrentDeviceObject(), nullptr);
  EXPECT_EQ(CurrentStartStatus(), E_FAIL);

  // Plugged in later, the box starts on the same object.
  auto box = PlugBox();
  EXPECT_EQ(StartDevice(), 1);
  EXPECT_TRUE(box->WaitForFrames(1, 2000));
  GetAppHandle(nullptr);
  DestroyMessageTarget(window);
}

INSTANTIATE_TEST_SUITE_P(Windows, AbsentBoxTest,
                         ::testing::Values(OpenFailedCase{"registered", true, 1},
                                           OpenFailedCase{"unregistered", false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

struct FaultCase {
  const char* name;
  CaptureStep step;
  HRESULT planted;
  int32_t expectedResult;
  HRESULT expectedStatus;
};

constexpr HRESULT kPlanted = MakeHresult(0x8004F00Du);

class BuildFaultTest : public DeviceServiceTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(BuildFaultTest, FailsWithTheStepResultAndARetrySucceedsFromScratch) {
  const FaultCase& c = GetParam();
  auto box = PlugBox();
  SetCaptureFault(c.step, c.planted);
  EXPECT_EQ(StartDevice(), c.expectedResult);
  EXPECT_EQ(CurrentStartStatus(), c.expectedStatus);
  EXPECT_FALSE(box->running());
  // A failed build never switched the box on.
  EXPECT_TRUE(box->chip()->LedWrites().empty());

  ClearCaptureFaults();
  EXPECT_EQ(StartDevice(), 1);
  EXPECT_TRUE(box->WaitForFrames(2, 2000));
  // The retry built a fresh graph: one of each filter, not leftovers.
  CSampleGrabberCB* device = CurrentDeviceObject();
  ASSERT_NE(device, nullptr);
  ASSERT_TRUE(device->m_capture.filterGraph);
  EXPECT_EQ(device->m_capture.filterGraph->FilterNames(),
            (std::vector<std::string>{"Cap", "Grabber", "Video Renderer"}));
  EXPECT_FALSE(device->m_capture.filterGraph->autoShow());
}

INSTANTIATE_TEST_SUITE_P(
    Steps, BuildFaultTest,
    ::testing::Values(
        // Without a graph the search never runs: the box counts as not found.
        FaultCase{"CreateFilterGraph", CaptureStep::CreateFilterGraph, kPlanted, -2, E_FAIL},
        FaultCase{"AddCaptureFilter", CaptureStep::AddCaptureFilter, kPlanted, -3, E_FAIL},
        FaultCase{"CreateSampleGrabber", CaptureStep::CreateSampleGrabber, kPlanted, -3, kPlanted},
        FaultCase{"SetMediaType", CaptureStep::SetMediaType, kPlanted, -3, kPlanted},
        FaultCase{"AddGrabberFilter", CaptureStep::AddGrabberFilter, kPlanted, -3, kPlanted},
        FaultCase{"CreateCaptureGraphBuilder", CaptureStep::CreateCaptureGraphBuilder, kPlanted, -3, kPlanted},
        FaultCase{"SetFiltergraph", CaptureStep::SetFiltergraph, kPlanted, -3, kPlanted},
        FaultCase{"RenderStream", CaptureStep::RenderStream, kPlanted, -3, kPlanted},
        FaultCase{"GetConnectedMediaType", CaptureStep::GetConnectedMediaType, kPlanted, -3, kPlanted},
        FaultCase{"QueryVideoWindow", CaptureStep::QueryVideoWindow, kPlanted, -3, E_FAIL},
        FaultCase{"QueryMediaControl", CaptureStep::QueryMediaControl, kPlanted, -3, kPlanted},
        FaultCase{"Run", CaptureStep::Run, kPlanted, -3, kPlanted}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeviceServiceTest, VideoPortPinGetsTheNullRendererAndItsFailureEndsTheBuild) {
  vellum::sim::SimCameraConfig config;
  config.hasVideoPortPin = true;
  auto box = std::make_shared<vellum::sim::SimScanBox>(1, config);
  Sim().Plug(box);
  SetCaptureFault(CaptureStep::CreateNullRenderer, kPlanted);
  EXPECT_EQ(StartDevice(), -3);
  EXPECT_EQ(CurrentStartStatus(), kPlanted);
  ClearCaptureFaults();
  ASSERT_EQ(StartDevice(), 1);
  EXPECT_EQ(CurrentDeviceObject()->m_capture.filterGraph->FilterNames(),
            (std::vector<std::string>{"Cap", "Grabber", "NULL renderer"}));
}

TEST_F(DeviceServiceTest, StreamFormatAskedIs640x480WithTheBoxTiming) {
  auto box = PlugBox();
  ASSERT_EQ(StartDevice(), 1);
  const auto requests = box->FormatRequests();
  ASSERT_EQ(requests.size(), 1u);
  const AM_MEDIA_TYPE& mt = requests[0];
  EXPECT_EQ(mt.format.bmiHeader.biWidth, 640);
  EXPECT_EQ(mt.format.bmiHeader.biHeight, 480);
  EXPECT_EQ(mt.format.bmiHeader.biBitCount, 24);
  EXPECT_EQ(mt.format.bmiHeader.biSizeImage, 921600u);
  EXPECT_EQ(mt.format.AvgTimePerFrame, 30);
  EXPECT_TRUE(mt.bFixedSizeSamples);
  EXPECT_EQ(mt.subtype, MEDIASUBTYPE_YUY2);
  EXPECT_EQ(CurrentDeviceObject()->m_frameWidth, 640);
  EXPECT_EQ(CurrentDeviceObject()->m_frameHeight, 480);
}

TEST_F(DeviceServiceTest, SwitchOnSequence) {
  auto box = PlugBox();
  ASSERT_EQ(StartDevice(), 1);
  auto chip = box->chip();
  EXPECT_EQ(chip->LedWrites(), (Writes{OUTPUT_OFF, OUTPUT_ON}));
  EXPECT_EQ(chip->BeeperWrites(), (Writes{OUTPUT_ON, OUTPUT_OFF}));
  EXPECT_FALSE(chip->BeeperOn());
  EXPECT_TRUE(chip->LedOn());
  // Order among the three registers: LED off, active, LED on, beeper on, off.
  std::vector<RegisterWrite> order;
  for (const auto& w : chip->Writes())
    if (w.reg == REG_LED || w.reg == REG_BEEPER_3450 || (w.reg == REG_ACTIVITY && order.size() == 1))
      order.push_back(w);
  EXPECT_EQ(order, (std::vector<RegisterWrite>{{REG_LED, OUTPUT_OFF},
                                               {REG_ACTIVITY, ACTIVITY_ACTIVE},
                                               {REG_LED, OUTPUT_ON},
                                               {REG_BEEPER_3450, OUTPUT_ON},
                                               {REG_BEEPER_3450, OUTPUT_OFF}}));
  const auto sleeps = clock_.Sleeps();
  ASSERT_GE(sleeps.size(), 2u);
  EXPECT_EQ(sleeps[0], 2000u);
  EXPECT_EQ(sleeps[1], 300u);
}

TEST_F(DeviceServiceTest, SoundLongBeepsForOneSecondAndNeedsADevice) {
  auto box = PlugBox();
  ASSERT_EQ(StartDevice(), 1);
  auto chip = box->chip();
  chip->ClearRecords();
  // The pauses of this thread, each with the beeper writes made before it.
  const auto main = std::this_thread::get_id();
  std::mutex mutex;
  std::vector<std::pair<DWORD, Writes>> pauses;
  clock_.SetSleepHook([&](DWORD ms) {
    if (std::this_thread::get_id() != main) return;
    std::lock_guard<std::mutex> lock(mutex);
    pauses.emplace_back(ms, chip->BeeperWrites());
  });
  SoundLong();
  EXPECT_EQ(chip->BeeperWrites(), (Writes{OUTPUT_ON, OUTPUT_OFF}));
  EXPECT_FALSE(chip->BeeperOn());
  {
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(pauses, (std::vector<std::pair<DWORD, Writes>>{{1000u, Writes{OUTPUT_ON}}}));
    pauses.clear();
  }
  // Without a device object it writes nothing and does not wait.
  ReleaseDevice();
  chip->ClearRecords();
  SoundLong();
  EXPECT_EQ(chip->RequestCount(), 0u);
  clock_.SetSleepHook(nullptr);
  EXPECT_TRUE(pauses.empty());
}

struct ReleaseCase {
  const char* name;
  void (*release)();
  std::vector<RegisterWrite> tail;  // what the release itself writes, last of all
};

class ReleaseSequenceTest : public DeviceServiceTest, public ::testing::WithParamInterface<ReleaseCase> {};

TEST_P(ReleaseSequenceTest, WritesOnlyItsOwnSequenceAfterTheStreamStopped) {
  auto box = PlugBox();
  ASSERT_EQ(StartDevice(), 1);
  ASSERT_TRUE(box->WaitForFrames(3, 2000));
  box->chip()->ClearRecords();
  GetParam().release();
  // Frames before the stop write only the activity register (no decoder
  // runs); the release's own writes come last, and nothing after them.
  const auto writes = box->chip()->Writes();
  const auto& tail = GetParam().tail;
  ASSERT_GE(writes.size(), tail.size());
  EXPECT_EQ(std::vector<RegisterWrite>(writes.end() - static_cast<long>(tail.size()), writes.end()), tail);
  for (size_t i = 0; i + tail.size() < writes.size(); ++i)
    EXPECT_EQ(writes[i], (RegisterWrite{REG_ACTIVITY, ACTIVITY_ACTIVE})) << i;
  EXPECT_FALSE(box->running());
  EXPECT_EQ(CurrentDeviceObject(), nullptr);
  EXPECT_EQ(CurrentStartStatus(), 1);
  const uint64_t frames = box->FramesDelivered();
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  EXPECT_EQ(box->FramesDelivered(), frames);
  EXPECT_EQ(box->chip()->Writes().size(), writes.size());
  // The box can be started again.
  EXPECT_EQ(StartDevice(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Releases, ReleaseSequenceTest,
    ::testing::Values(ReleaseCase{"ReleaseDevice",
                                  &ReleaseDevice,
                                  {{REG_BEEPER_3450, OUTPUT_OFF}, {REG_LED, OUTPUT_OFF}, {REG_ACTIVITY, ACTIVITY_IDLE}}},
                      ReleaseCase{"ReleaseLostDevice", &ReleaseLostDevice, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeviceServiceTest, ReleaseWithoutADeviceOnlyResetsTheStartStatus) {
  auto box = PlugBox();
  ReleaseDevice();
  EXPECT_EQ(CurrentStartStatus(), 1);
  EXPECT_EQ(CurrentDeviceObject(), nullptr);
  EXPECT_EQ(box->chip()->RequestCount(), 0u);
  // After a failed start, release deletes the object and resets the status.
  SetCaptureFault(CaptureStep::Run, kPlanted);
  EXPECT_EQ(StartDevice(), -3);
  ReleaseDevice();
  EXPECT_EQ(CurrentStartStatus(), 1);
  EXPECT_EQ(CurrentDeviceObject(), nullptr);
}

TEST_F(DeviceServiceTest, BeepStartedDuringTheReleaseDoesNotStayOn) {
  using namespace std::chrono_literals;
  auto box = PlugBox();
  box->HoldImage(DarkPicture());
  ASSERT_EQ(StartDevice(), 1);
  const auto main = std::this_thread::get_id();
  const WORD beeper = BeeperRegisterFor(box->chip()->ChipId());
  std::atomic<bool> releasing{false};
  std::atomic<bool> offWritten{false};
  std::atomic<size_t> writesThroughOff{0};
  // Once the release's beeper-off write is through, the releasing thread
  // pauses: room for a beep to start between that write and the close.
  box->SetRequestHook([&](const BYTE* b) {
    if (releasing.load() && std::this_thread::get_id() == main && b[0] == SCAN_BOX_COMMAND_WRITE &&
        b[1] == (beeper & 0xff) && b[2] == (beeper >> 8) && b[3] == OUTPUT_OFF && !offWritten.load()) {
      writesThroughOff = box->chip()->Writes().size();
      offWritten = true;
      std::this_thread::sleep_for(60ms);
    }
  });
  // A frame decoded during the release finds its symbol right after the
  // release wrote the beeper off (or after 150 ms if the release waits for it).
  SetDecodeGate([&] {
    if (!releasing.load()) return;
    for (int i = 0; i < 150 && !offWritten.load(); ++i) std::this_thread::sleep_for(1ms);
  });
  // The beep itself lasts 100 ms of real time on the streaming thread.
  clock_.SetSleepHook([&](DWORD ms) {
    if (ms == 200 && std::this_thread::get_id() != main) std::this_thread::sleep_for(100ms);
  });
  setQRable(1);
  ASSERT_TRUE(box->WaitForFrames(2, 2000));
  releasing = true;
  ReleaseDevice();
  box->SetRequestHook(nullptr);
  EXPECT_FALSE(box->chip()->BeeperOn());
  // After the release's beeper-off write come only its LED-off and idle
  // writes: no beep switched the beeper on again, not even for a moment.
  const auto writes = box->chip()->Writes();
  ASSERT_TRUE(offWritten.load());
  ASSERT_LE(writesThroughOff.load(), writes.size());
  EXPECT_EQ(writes[writesThroughOff.load() - 1], (RegisterWrite{beeper, OUTPUT_OFF}));
  EXPECT_EQ(std::vector<RegisterWrite>(writes.begin() + static_cast<long>(writesThroughOff.load()), writes.end()),
            (std::vector<RegisterWrite>{{REG_LED, OUTPUT_OFF}, {REG_ACTIVITY, ACTIVITY_IDLE}}));
}

TEST_F(DeviceServiceTest, UnpluggedWhileStreamingIsReleasedAndStartsAgain) {
  auto box = PlugBox();
  box->HoldImage(DarkPicture());
  setQRable(1);
  ASSERT_EQ(StartDevice(), 1);
  ASSERT_TRUE(box->WaitForFrames(3, 2000));
  Sim().Unplug(box);
  const uint64_t frames = box->FramesDelivered();
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  EXPECT_LE(box->FramesDelivered(), frames + 1);
  EXPECT_EQ(GetDevice(), -1);
  char text[64];
  int32_t length = sizeof text;
  GetDecodeString(text, &length);  // polling a lost box is harmless

  ReleaseLostDevice();
  EXPECT_EQ(CurrentDeviceObject(), nullptr);
  EXPECT_EQ(CurrentStartStatus(), 1);

  Sim().Plug(box);
  EXPECT_EQ(GetDevice(), 1);
  EXPECT_EQ(StartDevice(), 1);
  EXPECT_TRUE(box->WaitForFrames(frames + 3, 2000));
}

}  // namespace
}  // namespace service_test
