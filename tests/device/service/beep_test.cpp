// The beep of a decoded text: its length bounded whatever beep time a host
// stores, and cut short by a release instead of holding it (and with it the
// setters waiting behind the release) for the whole beep.
#include <chrono>
#include <climits>
#include <cstring>
#include <thread>

#include "device/device_state.h"
#include "device/include/vellum/vellum.h"
#include "platform/clock.h"
#include "tests/device/service/service_fixture.h"

namespace service_test {
namespace {

bool WaitForText(int timeoutMs = 3000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  char buffer[64];
  while (std::chrono::steady_clock::now() < end) {
    int32_t length = sizeof buffer;
    if (GetDecodeString(buffer, &length) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

TEST_F(DeviceServiceTest, BeepTimeIsBoundedToFiveSeconds) {
  struct Case {
    int32_t stored;
    DWORD beep;
  };
  const Case cases[] = {{INT32_MAX, 5000}, {15000, 5000}, {5001, 5000}, {5000, 5000}, {200, 200}};
  auto box = PlugBox();
  box->HoldImage(DarkPicture());
  for (const Case& c : cases) {
    EXPECT_EQ(SetBeepTime(c.stored), c.stored);  // the setter gives back what it got
    ASSERT_EQ(StartDevice(), 1);
    clock_.ClearSleeps();
    setQRable(1);
    EXPECT_TRUE(WaitForText()) << c.stored;
    setQRable(0);
    ReleaseDevice();
    bool seen = false;
    for (DWORD ms : clock_.Sleeps()) {
      EXPECT_LE(ms, static_cast<DWORD>(DeviceState::kMaxBeepMs)) << c.stored;
      seen = seen || ms == c.beep;
    }
    EXPECT_TRUE(seen) << c.stored;
  }
}

TEST_F(DeviceServiceTest, ReleaseCutsABeepShort) {
  using namespace std::chrono;
  auto box = PlugBox();
  box->HoldImage(DarkPicture());
  ASSERT_EQ(StartDevice(), 1);  // the switch-on pauses on the virtual clock
  SetBeepTime(5000);
  {
    // The beep itself runs on the real clock.
    ScopedClock real(RealClock());
    setQRable(1);
    const auto deadline = steady_clock::now() + seconds(3);
    while (!box->chip()->BeeperOn() && steady_clock::now() < deadline) std::this_thread::sleep_for(milliseconds(1));
    ASSERT_TRUE(box->chip()->BeeperOn());
    // A setter from another thread waits behind the release, not behind the beep.
    std::thread setter([] { SetBrightness(10); });
    const auto start = steady_clock::now();
    ReleaseDevice();
    const auto took = steady_clock::now() - start;
    setter.join();
    EXPECT_LT(took, milliseconds(1500));
    EXPECT_FALSE(box->chip()->BeeperOn());
    EXPECT_EQ(box->chip()->BeeperWrites().back(), OUTPUT_OFF);
  }
  // After the next start a beep lasts its time again: the text comes after it.
  setQRable(0);
  SharedResultSlot().Clear();
  ASSERT_EQ(StartDevice(), 1);
  SetBeepTime(300);
  ScopedClock real(RealClock());
  const auto again = steady_clock::now();
  setQRable(1);
  EXPECT_TRUE(WaitForText());
  EXPECT_GE(steady_clock::now() - again, milliseconds(280));
  setQRable(0);
  ReleaseDevice();
}

}  // namespace
}  // namespace service_test
