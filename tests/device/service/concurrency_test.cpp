// Exports called from several threads while frames stream and texts arrive,
// and hosts polling while another thread releases and restarts the device.
// Meant for the sanitizer builds as much as for its own checks.
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "device/device_api.h"
#include "device/device_state.h"
#include "device/include/vellum/vellum.h"
#include "tests/device/service/service_fixture.h"

namespace service_test {
namespace {

TEST_F(DeviceServiceTest, ExportsFromManyThreadsWhileFramesStream) {
  auto box = PlugBox();
  box->HoldImage(DarkPicture());
  setQRable(1);
  ASSERT_EQ(StartDevice(), 1);

  std::atomic<bool> stop{false};
  std::atomic<int> texts{0};
  std::atomic<int> badTexts{0};
  std::vector<std::thread> threads;
  // Three pollers compete for the same slot, so each text goes to whichever poller takes it first.
  // The shared counters are atomic for that reason.
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([&] {
      char buffer[64];
      while (!stop.load()) {
        // The length is both capacity and result, so it is set again for each call. A poll that
        // finds nothing leaves 0 in it, and reusing that would offer no room the next time.
        int32_t length = sizeof buffer;
        if (GetDecodeString(buffer, &length) == 0) {
          texts.fetch_add(1);
          // The text has 16 bytes in a 64-byte buffer, so reading buffer[length] for the closing
          // zero stays inside the array.
          if (std::string(buffer, length) != kCentreText || buffer[length] != 0) badTexts.fetch_add(1);
        }
      }
    });
  }
  threads.emplace_back([&] {
    for (int i = 0; !stop.load(); ++i) {
      // The linear flag flips between 0 and 1 while frames are being processed; the QR flag stays
      // on so that texts keep coming.
      setBarcodeable(static_cast<unsigned char>(i & 1));
      setHXable(0);
      setPDF417able(0);
      SetBeepTime(i % 5);
      SetBrightness(i % 7);
      SetGamma(100 + i % 50);
      GetDevice();
    }
  });
  while (texts.load() < 5) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  // The threads hold references to this function's locals, so they are stopped and joined before
  // the counters are judged and the function returns.
  stop = true;
  for (auto& t : threads) t.join();
  EXPECT_EQ(badTexts.load(), 0);
  EXPECT_GE(box->properties().Sets().size(), 1u);
}

TEST_F(DeviceServiceTest, PollingDuringReleaseAndRestart) {
  auto box = PlugBox();
  box->HoldImage(DarkPicture());
  setQRable(1);
  std::atomic<bool> stop{false};
  std::atomic<int> texts{0};
  std::atomic<int> badTexts{0};
  std::vector<std::thread> pollers;
  for (int t = 0; t < 2; ++t) {
    pollers.emplace_back([&] {
      char buffer[64];
      while (!stop.load()) {
        int32_t length = sizeof buffer;
        const int32_t r = GetDecodeString(buffer, &length);
        if (r == 0) {
          texts.fetch_add(1);
          if (std::string(buffer, length) != kCentreText) badTexts.fetch_add(1);
        } else if (r != -1 || buffer[0] != 0 || length != 0) {
          badTexts.fetch_add(1);
        }
        SetHue(1);
        SoundLong();
      }
    });
  }
  // Six starts alternate the two ways of letting go: rounds 0, 2 and 4 end with ReleaseDevice,
  // rounds 1, 3 and 5 with ReleaseLostDevice. The pollers run through all of it.
  for (int round = 0; round < 6; ++round) {
    ASSERT_EQ(StartDevice(), 1) << round;
    // Each round waits up to about 2 s for a text newer than this count, so that the release
    // usually hits a device in the middle of its work. A round without one does not fail; only the
    // total must be above 0.
    const int before = texts.load();
    for (int i = 0; i < 1000 && texts.load() == before; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (round % 2) ReleaseLostDevice();
    else ReleaseDevice();
  }
  stop = true;
  for (auto& t : pollers) t.join();
  EXPECT_GT(texts.load(), 0);
  EXPECT_EQ(badTexts.load(), 0);
  // SoundLong runs in the pollers during the releases, so the beeper could be left on by a badly
  // timed one. It is read after the join, when no poller can switch it on again.
  EXPECT_FALSE(box->chip()->BeeperOn());
}

TEST_F(DeviceServiceTest, LongerTextLandingDuringAPollNeverOverrunsTheBuffer) {
  PlugBox();
  ASSERT_EQ(StartDevice(), 1);
  const std::string shortText = "abc";
  const std::string longText(300, 'L');
  std::atomic<bool> stop{false};
  std::thread storer([&] {
    for (int i = 0; !stop.load(); ++i) {
      // Odd turns store 300 bytes, even turns 3, so the text's size can change between any two
      // steps of a poll.
      const std::string& t = (i & 1) ? longText : shortText;
      SharedResultSlot().Store(t.data(), static_cast<int32_t>(t.size()));
    }
  });
  // Room for "abc" and its zero; the rest of the array is a guard.
  struct {
    char buffer[4];
    char guard[400];
  } area;
  std::memset(area.guard, 0x5A, sizeof area.guard);
  int handedOut = 0;
  int refused = 0;
  // Until both outcomes were seen often, within a time budget.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while ((handedOut < 100 || refused < 100) && std::chrono::steady_clock::now() < end) {
    int32_t length = sizeof area.buffer;
    const int32_t r = GetDecodeString(area.buffer, &length);
    if (r == 0) {
      ++handedOut;
      ASSERT_EQ(length, 3);
      ASSERT_EQ(std::string(area.buffer, 3), shortText);
    } else if (r > 0) {
      ++refused;
      // A refusal returns the length of a text. Besides 300, 3 is accepted because the storer may
      // swap the long text for the short one while the poll is under way. A result of -1 means no
      // new text and counts for neither side.
      ASSERT_TRUE(r == 3 || r == 300) << r;
      ASSERT_EQ(length, 0);
    }
  }
  stop = true;
  storer.join();
  for (char c : area.guard) ASSERT_EQ(c, 0x5A);
  EXPECT_GT(handedOut, 0);
  EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace service_test
