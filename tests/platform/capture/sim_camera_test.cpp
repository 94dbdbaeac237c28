// The simulated cameras as actors: a steady stream on their own thread, show
// modes, format negotiation, stopping only after the sink was left, and
// unplugging.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "platform/kernel_streaming.h"
#include "platform/scan_box_registers.h"
#include "platform/sim/capture_backend_sim.h"
#include "platform/sim/scan_box.h"

namespace {

using namespace std::chrono_literals;
using vellum::sim::GreyImage;
using vellum::sim::SimCamera;
using vellum::sim::SimCameraConfig;
using vellum::sim::SimScanBox;

// Records the centre luma of every frame (255 blank, else the picture).
class CentreSink : public IFrameSink {
 public:
  // Runs on the camera's thread. inside_ is raised before the sleep, and the lock is taken only
  // after it, so the test can see a call in progress and read the records without waiting for a
  // slow frame.
  void OnFrame(double time, BYTE* data, LONG length) override {
    inside_ = true;
    // Calls are counted from 0, so slowFrame_ = 3 delays the fourth frame, and the default of -1
    // matches none.
    std::this_thread::sleep_for(calls_++ == slowFrame_ ? 30ms : delay_);
    std::lock_guard<std::mutex> lock(mutex_);
    times_.push_back(time);
    lengths_.push_back(length);
    // Luma sits in the even bytes of YUY2, so the pixel at column 320 of row 240 is at 2 * (240 *
    // 640 + 320) = 307840. A null or short frame is recorded as -1 and not read.
    centres_.push_back(data && length >= 614400 ? data[2 * (240 * 640 + 320)] : -1);
    // Cleared only after the frame is recorded, so a false flag means that no record is still
    // pending.
    inside_ = false;
  }
  std::vector<int> Centres() {
    std::lock_guard<std::mutex> lock(mutex_);
    return centres_;
  }
  std::vector<LONG> Lengths() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lengths_;
  }
  std::vector<double> Times() {  // seconds since the stream started
    std::lock_guard<std::mutex> lock(mutex_);
    return times_;
  }
  // A plain field without a lock: set it before Run hands the sink to the camera's thread.
  std::chrono::milliseconds delay_{0};
  int slowFrame_ = -1;  // this frame takes 30 ms instead of delay_
  std::atomic<bool> inside_{false};

 private:
  std::mutex mutex_;
  std::vector<int> centres_;
  std::vector<LONG> lengths_;
  std::vector<double> times_;
  int calls_ = 0;
};

// 64 x 64 is enough for CentreSink: centred on a 640 x 480 frame it covers columns 288 to 351 and
// rows 208 to 271, which include the sampled pixel.
GreyImage Solid(uint8_t grey) {
  GreyImage image;
  image.width = 64;
  image.height = 64;
  image.pixels.assign(64 * 64, grey);
  return image;
}

SimCameraConfig Fast() {
  SimCameraConfig c;
  c.frameIntervalMs = 1;
  return c;
}

TEST(SimScanBoxShow, EachPictureForItsFramesThenBlankFrames) {
  SimScanBox box(1, Fast());
  // Without this the show would wait for the lamp, which nothing in this test switches on, and
  // every frame would be blank.
  box.SetShowWaitsForLamp(false);
  // Each picture is shown for 2 frames and followed by 1 blank frame, which gives 10, 10, 255, 20,
  // 20, 255. After that the stream goes on blank.
  box.ShowImages({Solid(10), Solid(20)}, 2, 1);
  EXPECT_FALSE(box.ShowFinished());
  CentreSink sink;
  ASSERT_EQ(box.Run(&sink), S_OK);
  ASSERT_TRUE(box.WaitForFrames(8, 2000));
  box.Stop();
  const auto c = sink.Centres();
  // Only the first 8 are compared, since more frames may arrive before Stop takes effect.
  EXPECT_EQ(std::vector<int>(c.begin(), c.begin() + 8), (std::vector<int>{10, 10, 255, 20, 20, 255, 255, 255}));
  EXPECT_TRUE(box.ShowFinished());
}

TEST(SimScanBoxShow, HeldPictureStaysUntilCleared) {
  SimScanBox box(1, Fast());
  box.SetShowWaitsForLamp(false);
  box.HoldImage(Solid(30));
  CentreSink sink;
  ASSERT_EQ(box.Run(&sink), S_OK);
  ASSERT_TRUE(box.WaitForFrames(20, 2000));
  // A held picture has no frame count, so the show cannot finish by itself, however many frames
  // pass.
  EXPECT_FALSE(box.ShowFinished());
  box.ClearImage();
  // The count is read after the picture was cleared and five more frames are awaited. A frame
  // already under way may still carry the old picture, so only the last one is checked for blank.
  const uint64_t cleared = box.FramesDelivered();
  ASSERT_TRUE(box.WaitForFrames(cleared + 5, 2000));
  box.Stop();
  const auto c = sink.Centres();
  for (size_t i = 0; i < 20; ++i) EXPECT_EQ(c[i], 30) << i;
  EXPECT_EQ(c.back(), 255);
  EXPECT_TRUE(box.ShowFinished());
}

TEST(SimScanBoxShow, ShowWaitsUntilTheLampIsOn) {
  SimScanBox box(1, Fast());
  box.ShowImages({Solid(40)}, 1, 0);
  CentreSink sink;
  ASSERT_EQ(box.Run(&sink), S_OK);
  ASSERT_TRUE(box.WaitForFrames(5, 2000));
  EXPECT_FALSE(box.ShowFinished());
  // Writes the lamp register straight into the chip, with no property request, to start the
  // waiting show.
  box.chip()->SetRegister(REG_LED, OUTPUT_ON);
  // Polls for at most 400 * 2 ms = 800 ms, so a show that never starts fails the test and does not
  // hang it.
  for (int i = 0; i < 400 && !box.ShowFinished(); ++i) std::this_thread::sleep_for(2ms);
  box.Stop();
  const auto c = sink.Centres();
  EXPECT_EQ(c.front(), 255);
  // One picture for one frame: the frames sent while the lamp was off must not have used it up,
  // and it must not repeat.
  EXPECT_EQ(std::count(c.begin(), c.end(), 40), 1);
}

TEST(SimCameraStream, SteadyRateAndStopWaitsForTheSink) {
  SimCameraConfig config;
  config.frameIntervalMs = 5;
  SimCamera camera(config);
  CentreSink sink;
  // The sink takes four times the frame interval, so the camera's thread spends most of its time
  // inside OnFrame and Stop is likely to meet a call in progress.
  sink.delay_ = 20ms;
  ASSERT_EQ(camera.Run(&sink), S_OK);
  ASSERT_TRUE(camera.WaitForFrames(1, 2000));
  while (!sink.inside_.load()) std::this_thread::yield();
  ASSERT_EQ(camera.Stop(), S_OK);
  // A caller may destroy its sink once Stop has returned, so no call may still be running at that
  // point.
  EXPECT_FALSE(sink.inside_.load());
  const size_t frames = sink.Centres().size();
  // 30 ms would be room for six more frames at 5 ms each; none may come.
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(sink.Centres().size(), frames);

  // A fast sink at 5 ms per frame, slow once: a stream, never a burst.
  // However late the camera's thread runs, frame k leaves no earlier than k
  // intervals after the start, and after any frame the next ones keep the
  // interval: a late frame shifts the schedule, it is not caught up.
  CentreSink fast;
  // The slow frame lasts 30 ms, or six intervals. A camera that caught up would send the missed
  // frames in a burst afterwards.
  fast.slowFrame_ = 3;
  ASSERT_EQ(camera.Run(&fast), S_OK);
  // The target is relative to the current count, so frames from the first run cannot satisfy it. A
  // timeout does not end the test here, so Stop is still reached while the sink exists.
  EXPECT_TRUE(camera.WaitForFrames(camera.FramesDelivered() + 20, 10000));
  camera.Stop();
  const std::vector<double> t = fast.Times();
  ASSERT_GE(t.size(), 20u);
  // Both values are in seconds; the slack of one microsecond only absorbs floating point rounding.
  constexpr double kInterval = 0.005, kSlack = 1e-6;
  for (size_t j = 0; j < t.size(); ++j) {
    EXPECT_GE(t[j], kInterval * static_cast<double>(j) - kSlack) << "frame " << j;
    // One interval of leeway is allowed because frame i itself may have left late: frames 3 and 5
    // must be at least (5 - 3 - 1) * 5 ms = 5 ms apart. Neighbours would have a bound of zero, so
    // they are skipped.
    for (size_t i = 0; i + 1 < j; ++i)
      EXPECT_GE(t[j] - t[i], kInterval * static_cast<double>(j - i - 1) - kSlack) << "frames " << i << " to " << j;
  }
}

TEST(SimCameraStream, FrameLengthOverridesAndUnplugging) {
  SimCamera camera(Fast());
  CentreSink sink;
  camera.SetFrameLengthOverride(100);
  ASSERT_EQ(camera.Run(&sink), S_OK);
  ASSERT_TRUE(camera.WaitForFrames(3, 2000));
  // An override of 0 does not restore the normal length: it delivers frames of length 0, as the
  // last recorded length shows.
  camera.SetFrameLengthOverride(0);
  uint64_t n = camera.FramesDelivered();
  ASSERT_TRUE(camera.WaitForFrames(n + 3, 2000));
  camera.SetPlugged(false);
  // Lets a frame that was already under way finish before the count is taken. The second pause
  // then spans about 20 intervals in which nothing may arrive.
  std::this_thread::sleep_for(20ms);
  n = camera.FramesDelivered();
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(camera.FramesDelivered(), n);
  EXPECT_EQ(camera.Run(&sink), vellum::sim::SIM_E_DEVICE_NOT_CONNECTED);
  // Stopping must still succeed after the device has gone, so that a caller can clean up in the
  // usual way.
  EXPECT_EQ(camera.Stop(), S_OK);
  const auto lengths = sink.Lengths();
  EXPECT_EQ(lengths.front(), 100);
  EXPECT_EQ(lengths.back(), 0);
}

TEST(SimCameraFormat, NegotiatesOrRefusesTheStreamFormat) {
  // The camera starts at 1280 x 720 and is asked for 640 x 480. Only the accepting camera changes;
  // the other two report their error and still connect at a width of 1280, so a failed request is
  // not fatal.
  const struct {
    const char* name;
    bool accepts;
    bool hasConfig;
    HRESULT setResult;
    LONG widthAfter;
  } cases[] = {{"accepts", true, true, S_OK, 640},
               {"refuses", false, true, E_FAIL, 1280},
               {"no stream config", true, false, E_NOINTERFACE, 1280}};
  for (const auto& c : cases) {
    SimCameraConfig config;
    config.width = 1280;
    config.height = 720;
    config.acceptsFormat = c.accepts;
    config.hasStreamConfig = c.hasConfig;
    SimCamera camera(config);
    AM_MEDIA_TYPE mt;
    EXPECT_EQ(camera.GetStreamFormat(PIN_CATEGORY_CAPTURE, MEDIATYPE_Video, &mt), c.hasConfig ? S_OK : E_NOINTERFACE)
        << c.name;
    // Set by hand because GetStreamFormat fails for the camera without a stream config, and the
    // same request is sent to all three.
    mt.formattype = FORMAT_VideoInfo;
    mt.format.bmiHeader.biWidth = 640;
    mt.format.bmiHeader.biHeight = 480;
    EXPECT_EQ(camera.SetStreamFormat(PIN_CATEGORY_CAPTURE, MEDIATYPE_Video, mt), c.setResult) << c.name;
    AM_MEDIA_TYPE connected;
    ASSERT_EQ(camera.Connect(PIN_CATEGORY_CAPTURE, MEDIATYPE_Video, Yuy2VideoMediaType(), &connected), S_OK);
    EXPECT_EQ(connected.format.bmiHeader.biWidth, c.widthAfter) << c.name;
    EXPECT_EQ(connected.subtype, MEDIASUBTYPE_YUY2);
  }
  SimCameraConfig mjpeg;
  mjpeg.subtype = MEDIASUBTYPE_MJPG;
  SimCamera camera(mjpeg);
  AM_MEDIA_TYPE connected;
  EXPECT_EQ(camera.Connect(PIN_CATEGORY_CAPTURE, MEDIATYPE_Video, Yuy2VideoMediaType(), &connected),
            VFW_E_CANNOT_CONNECT);
  // The type does not match here either, yet the answer is that the pin was not found: the missing
  // category takes precedence over the type.
  EXPECT_EQ(camera.Connect(PIN_CATEGORY_PREVIEW, MEDIATYPE_Video, Yuy2VideoMediaType(), &connected),
            VFW_E_NOT_FOUND);
}

TEST(SimCaptureBackendList, PlugOrderBindingAndTheBoxExtensionUnit) {
  auto& sim = vellum::sim::SimCaptureBackend::Instance();
  // The backend is a single shared instance, so cameras plugged by earlier tests must go first or
  // the count and order below would be off.
  sim.UnplugAll();
  auto box = std::make_shared<SimScanBox>(1);
  auto webcam = vellum::sim::MakeOtherCamera();
  auto unbindable = vellum::sim::MakeUnbindableCamera();
  sim.Plug(box);
  // The second argument is the position to insert at: the list grows from {box} to {webcam, box}
  // and then to {webcam, unbindable, box}.
  sim.Plug(webcam, 0);
  sim.Plug(unbindable, 1);
  std::vector<std::shared_ptr<IMoniker>> devices;
  ASSERT_EQ(sim.EnumerateVideoInputDevices(&devices), S_OK);
  ASSERT_EQ(devices.size(), 3u);
  const std::shared_ptr<SimCamera> order[] = {webcam, unbindable, box};
  for (size_t i = 0; i < 3; ++i) {
    std::wstring name;
    ASSERT_EQ(devices[i]->GetDisplayName(&name), S_OK);
    EXPECT_EQ(name, order[i]->displayName());
    std::shared_ptr<ICaptureFilter> filter;
    // The camera at index 1 is listed and has a name but cannot be bound, so a caller has to
    // expect failure for single entries.
    EXPECT_EQ(SUCCEEDED(devices[i]->BindToObject(&filter)), i != 1) << i;
  }
  KsFilterInterfaces ks;
  EXPECT_EQ(sim.KsBinder()->BindFilter(box->displayName(), &ks), S_OK);
  EXPECT_TRUE(ks.control && ks.topology);

  sim.Unplug(box);
  EXPECT_FALSE(SUCCEEDED(sim.KsBinder()->BindFilter(box->displayName(), &ks)));
  std::shared_ptr<ICaptureFilter> filter;
  // The moniker comes from the list made before unplugging. It stays valid as an object but
  // reports that its device is gone.
  EXPECT_EQ(devices[2]->BindToObject(&filter), vellum::sim::SIM_E_DEVICE_NOT_CONNECTED);
  sim.UnplugAll();
  // An empty list gives S_FALSE, which SUCCEEDED also accepts, so callers must compare with S_OK
  // or check the list. The three old entries must be cleared as well.
  EXPECT_EQ(sim.EnumerateVideoInputDevices(&devices), S_FALSE);
  EXPECT_TRUE(devices.empty());
}

}  // namespace
