// WM_DEVICE_OPEN_FAILED reaches a scanner window that lives on another
// thread without a deadlock: the window's thread may call a setter (which
// takes the lifecycle lock) while the message is being served, and a window
// whose thread has ended must not hold StartDevice forever.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

#include "device/include/vellum/vellum.h"
#include "platform/window_messages.h"
#include "tests/device/service/service_fixture.h"

namespace service_test {
namespace {

// Runs StartDevice on a thread of its own; when it has not returned within
// five seconds the window is destroyed, which releases a sender still
// waiting; a deadlock the destroy cannot break ends the test program with a
// failure instead of hanging it.
int32_t StartWithin5Seconds(HWND window, bool* inTime) {
  std::packaged_task<int32_t()> task([] { return StartDevice(); });
  std::future<int32_t> result = task.get_future();
  std::thread starter(std::move(task));
  *inTime = result.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  if (!*inTime) {
    DestroyMessageTarget(window);
    if (result.wait_for(std::chrono::seconds(2)) != std::future_status::ready) {
      // A message already being served is not released by the destroy: the
      // two threads wait for each other for good. End the test program.
      std::fprintf(stderr, "StartDevice and the scanner window's thread deadlocked\n");
      std::fflush(stderr);
      std::_Exit(1);
    }
  }
  starter.join();
  return result.get();
}

TEST_F(DeviceServiceTest, OpenFailedMessageToAWindowThreadThatCallsASetter) {
  Sim().Plug(vellum::sim::MakeOtherCamera());
  std::promise<HWND> made;
  std::atomic<int> served{0};
  std::thread windowThread([&] {
    HWND hwnd = CreateMessageTarget([&](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
      if (message == WM_DEVICE_OPEN_FAILED) {
        SetBrightness(5);  // takes the lifecycle lock
        ++served;
      }
      return 0;
    });
    made.set_value(hwnd);
    MSG msg;
    while (GetMessage(&msg, hwnd) > 0) DispatchMessage(&msg);
  });
  HWND window = made.get_future().get();
  GetAppHandle(window);
  bool inTime = false;
  EXPECT_EQ(StartWithin5Seconds(window, &inTime), -2);
  EXPECT_TRUE(inTime) << "StartDevice and the window's thread deadlocked";
  EXPECT_EQ(served.load(), inTime ? 1 : 0);
  GetAppHandle(nullptr);
  PostMessage(window, WM_QUIT, 0, 0);
  windowThread.join();
  DestroyMessageTarget(window);
}

TEST_F(DeviceServiceTest, OpenFailedMessageToAWindowWhoseThreadHasEnded) {
  Sim().Plug(vellum::sim::MakeOtherCamera());
  HWND window = nullptr;
  std::thread([&] {
    window = CreateMessageTarget([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 1; });
  }).join();
  ASSERT_TRUE(IsWindow(window));
  GetAppHandle(window);
  bool inTime = false;
  EXPECT_EQ(StartWithin5Seconds(window, &inTime), -2);
  EXPECT_TRUE(inTime) << "StartDevice waited for a thread that is gone";
  GetAppHandle(nullptr);
  DestroyMessageTarget(window);
}

}  // namespace
}  // namespace service_test
