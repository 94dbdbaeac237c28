// mmap streaming of one node: buffers mapped and queued, frames handed over
// whole, a stop that waits for the handler, and a stream that ended with
// the device started again.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/linux/v4l2_camera.h"
#include "tests/platform/linux/fake_kernel.h"

namespace linux_test {
namespace {

using namespace std::chrono_literals;
using namespace vellum::platform::linux_backend;

// Drives one V4l2Camera directly over the fake kernel, without the device service or sysfs.
// StartStreaming hands frames to a callback while the test body goes on, so shared counters are
// atomic and progress is polled with WaitFor. TearDown destroys the camera before the kernel
// interface is removed, since ending a stream still needs it.
class V4l2StreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetKernelInterface(&kernel_);
    V4l2Node node;
    node.devicePath = "/dev/video0";
    camera_ = std::make_unique<V4l2Camera>(node);
  }
  void TearDown() override {
    camera_.reset();
    SetKernelInterface(nullptr);
  }
  // Polls for up to about two seconds and reports whether the count was reached, so a stalled
  // stream fails the test instead of hanging it.
  bool WaitFor(const std::atomic<int>& counter, int count) {
    for (int i = 0; i < 1000 && counter.load() < count; ++i) std::this_thread::sleep_for(2ms);
    return counter.load() >= count;
  }
  FakeKernel kernel_{"/dev/video0"};
  std::unique_ptr<V4l2Camera> camera_;
};

TEST_F(V4l2StreamTest, FramesArriveWholeAndStopWaitsForTheHandler) {
  std::atomic<int> frames{0};
  std::atomic<bool> inside{false};
  std::atomic<size_t> badLength{0};
  ASSERT_EQ(camera_->StartStreaming([&](const uint8_t* data, size_t length) {
    inside = true;
    // A whole frame is 640 * 480 * 2 = 614400 bytes. A wrong first byte is recorded through the
    // same variable, which then holds the otherwise correct length.
    if (length != 614400 || data[0] != 255) badLength = length;
    // Keeps the handler busy for most of the time, so StopStreaming is likely to be called during
    // a frame. If it returned without waiting, inside could still be true afterwards.
    std::this_thread::sleep_for(5ms);
    frames.fetch_add(1);
    inside = false;
  }), 0);
  EXPECT_EQ(kernel_.mappedBuffers(), 3);
  EXPECT_TRUE(kernel_.streaming());
  ASSERT_TRUE(WaitFor(frames, 5));
  // A second start is refused with EBUSY and must not disturb the running stream.
  EXPECT_EQ(camera_->StartStreaming([](const uint8_t*, size_t) {}), EBUSY);
  camera_->StopStreaming();
  EXPECT_FALSE(inside.load());
  EXPECT_EQ(badLength.load(), 0u);
  const int after = frames.load();
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(frames.load(), after);
  EXPECT_FALSE(kernel_.streaming());
  EXPECT_EQ(kernel_.mappedBuffers(), 0);
}

TEST_F(V4l2StreamTest, StreamEndedByTheDeviceCanStartAgain) {
  std::atomic<int> frames{0};
  auto count = [&](const uint8_t*, size_t) { frames.fetch_add(1); };
  ASSERT_EQ(camera_->StartStreaming(count), 0);
  ASSERT_TRUE(WaitFor(frames, 3));
  kernel_.Unplug();
  // The loss is noticed by the stream and not by the caller, so the flag is polled for up to about
  // a second.
  for (int i = 0; i < 500 && !camera_->lost(); ++i) std::this_thread::sleep_for(2ms);
  ASSERT_TRUE(camera_->lost());
  EXPECT_FALSE(camera_->streaming());
  kernel_.Replug();
  const int before = frames.load();
  // Starts again without StopStreaming in between: a stream ended by the device must leave nothing
  // behind that answers EBUSY.
  ASSERT_EQ(camera_->StartStreaming(count), 0);
  EXPECT_TRUE(camera_->streaming());
  EXPECT_TRUE(WaitFor(frames, before + 3));
}

// The fake kernel knows only /dev/video0. Both calls return the errno value itself, and the failed
// start must not leave the camera marked as streaming.
TEST_F(V4l2StreamTest, NodeThatCannotBeOpenedReportsWhy) {
  V4l2Node missing;
  missing.devicePath = "/dev/video9";
  V4l2Camera camera(missing);
  PixelFormat format;
  EXPECT_EQ(camera.GetFormat(&format), ENOENT);
  EXPECT_EQ(camera.StartStreaming([](const uint8_t*, size_t) {}), ENOENT);
  EXPECT_FALSE(camera.streaming());
}

}  // namespace
}  // namespace linux_test
