// The dialog on the real device service and the simulated scan box: start-up,
// unplugging and plugging the box back in, as the timers see it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <memory>
#include <string>
#include <zint.h>

#include "device/device_state.h"
#include "platform/sim/sim_keyboard.h"
#include "tests/support/symbol_render.h"

#include "app/vellumapp/device_link.h"
#include "app/vellumapp/main_dialog.h"
#include "app/vellumapp/resource_ids.h"
#include "platform/backend.h"
#include "platform/sim/capture_backend_sim.h"
#include "platform/sim/scan_box.h"
#include "platform/sim/virtual_clock.h"

namespace vellumapp {
namespace {

// Gives each test a fresh simulated box and at most one dialog. The simulated backend is a single
// instance shared by the process, so boxes are unplugged both before and after a test; one left
// plugged in would be found by the next test's start.
class DialogOnSimBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SelectPlatformBackend(PlatformBackend::Sim);
    vellum::sim::SimCaptureBackend::Instance().UnplugAll();
    box_ = std::make_shared<vellum::sim::SimScanBox>();
  }
  void TearDown() override {
    // The dialog is closed and destroyed while the box is still there, and the box is unplugged
    // afterwards.
    if (dlg_) dlg_->OnClose();
    dlg_.reset();
    vellum::sim::SimCaptureBackend::Instance().UnplugAll();
  }
  void Plug() { vellum::sim::SimCaptureBackend::Instance().Plug(box_); }
  void Unplug() { vellum::sim::SimCaptureBackend::Instance().Unplug(box_); }
  // Starts the dialog with whatever is plugged in at that moment, so a test that wants a box calls
  // Plug first. The fixture owns the dialog and the reference is good until TearDown. The check is
  // an EXPECT because ASSERT cannot be used in a function that returns a value.
  CMyVellumAppDlg& Start() {
    DialogEnvironment env;
    env.use_system_tray = false;
    dlg_ = std::make_unique<CMyVellumAppDlg>(LinkedDeviceApi(), env);
    dlg_->OnInitDialog();
    EXPECT_TRUE(dlg_->WaitForDeviceStart());
    return *dlg_;
  }

  VirtualClock clock_;  // the switch-on pauses cost no real time
  // Declared after the clock it refers to, so it is destroyed before it.
  ScopedClock scoped_clock_{clock_};
  std::shared_ptr<vellum::sim::SimScanBox> box_;
  std::unique_ptr<CMyVellumAppDlg> dlg_;
};

TEST_F(DialogOnSimBoxTest, UnpluggedBoxIsReleasedAndAReturningOneStartsAgain) {
  if (LinkedDeviceApi().StartDevice == nullptr) GTEST_SKIP() << "built without the device service";
  Plug();
  CMyVellumAppDlg& d = Start();
  ASSERT_EQ(d.device_state(), 1);
  EXPECT_TRUE(d.timers_running());
  // Ticks are called by hand, so the test waits for no real timer.
  d.OnTimer(TIMER_STATUS_ICON);
  EXPECT_EQ(d.tray().icon_id, IDI_STATUS_MIXED);

  Unplug();
  d.OnTimer(TIMER_PRESENCE);
  EXPECT_TRUE(d.WaitForDeviceStart());
  // 0 stands for a box that was lost after a good start, and a later presence tick tries again. A
  // first start without a box gives -2 instead.
  EXPECT_EQ(d.device_state(), 0);
  EXPECT_EQ(d.tray().icon_id, IDI_NO_DEVICE);
  d.OnTimer(TIMER_STATUS_ICON);
  EXPECT_EQ(d.tray().icon_id, IDI_NO_DEVICE) << "no status icon while the box is away";

  Plug();
  d.OnTimer(TIMER_PRESENCE);
  // The tick may begin a start that finishes later, so the state is read after this wait.
  EXPECT_TRUE(d.WaitForDeviceStart());
  EXPECT_EQ(d.device_state(), 1) << "started again on the next tick";
  d.OnTimer(TIMER_STATUS_ICON);
  EXPECT_EQ(d.tray().icon_id, IDI_STATUS_MIXED);
  // A second presence tick with the box there changes nothing.
  d.OnTimer(TIMER_PRESENCE);
  EXPECT_TRUE(d.WaitForDeviceStart());
  EXPECT_EQ(d.device_state(), 1);
}

TEST_F(DialogOnSimBoxTest, StartWithoutTheBoxStaysIdleInTheTray) {
  if (LinkedDeviceApi().StartDevice == nullptr) GTEST_SKIP() << "built without the device service";
  CMyVellumAppDlg& d = Start();
  EXPECT_EQ(d.device_state(), -2);
  EXPECT_EQ(d.tray().icon_id, IDI_NO_DEVICE);
  EXPECT_FALSE(d.timers_running()) << "plugging the box in later changes nothing until a restart";
}

TEST_F(DialogOnSimBoxTest, AScannedTextIsTypedIntoTheForegroundWindow) {
  if (LinkedDeviceApi().StartDevice == nullptr) GTEST_SKIP() << "built without the device service";
  SimKeyboard keyboard;
  ScopedKeyboardBackend scoped_keyboard(keyboard);
  HWND other = reinterpret_cast<HWND>(std::uintptr_t{0x5A5A0});
  keyboard.SetForeground(other, 4242, other);
  Plug();
  // Start() is not used here because this test needs a text observer and its own pause length.
  DialogEnvironment env;
  env.use_system_tray = false;
  std::vector<std::string> seen;
  env.text_observer = [&](const std::string& t) { seen.push_back(t); };
  env.scan_pause_ms = 300;
  dlg_ = std::make_unique<CMyVellumAppDlg>(LinkedDeviceApi(), env);
  dlg_->OnInitDialog();
  EXPECT_TRUE(dlg_->WaitForDeviceStart());
  ASSERT_EQ(dlg_->device_state(), 1);

  vt::GreyImage frame = vt::RenderToFrame(vt::MustEncode(BARCODE_QRCODE, "SIMBOX42"), vt::Placement{});
  // The renderer and the simulated box have separate image types, so size and pixels are copied
  // across.
  vellum::sim::GreyImage picture{frame.width, frame.height, frame.pixels};
  // Switches the linear decoder off before the scan; the last check expects the end of the pause
  // to have switched it on again.
  LinkedDeviceApi().setBarcodeable(0);
  box_->HoldImage(picture);
  QElapsedTimer t;
  t.start();
  while (seen.empty() && t.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  // Takes the picture away so that the same code is not read again once the pause is over.
  box_->ClearImage();
  // Both values are taken before the loop turns again. After the next loop the pause has ended and
  // they could no longer be seen.
  const bool paused = dlg_->scan_busy();
  const int qr_during_pause = DeviceState::Get(SharedDeviceState().qrFlag);
  while (dlg_->scan_busy() && t.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_FALSE(seen.empty()) << "no text reached the scanner window";
  EXPECT_EQ(seen.front(), "SIMBOX42");
#ifdef HAVE_VELLUM_KEYSTROKE
  // Key mode: each character's key pressed (Shift around the capitals), then Enter.
  std::string pressed;
  // Records with flags 0 are key presses, not releases. Virtual-key codes of capitals and digits
  // equal their ASCII codes, so they can be appended as characters; eight of them plus Enter make
  // the nine compared below.
  for (const KeyboardRecord& r : keyboard.Records())
    if (r.kind == KeyboardRecord::Kind::Stroke && r.flags == 0 && r.virtualKey != VK_SHIFT)
      pressed += r.virtualKey == VK_RETURN ? '\n' : static_cast<char>(r.virtualKey);
  EXPECT_EQ(pressed.substr(0, 9), "SIMBOX42\n");
  // The decoders are off during the pause and back on after it, even though
  // a host switched the linear one off meanwhile.
  EXPECT_TRUE(paused);
  EXPECT_EQ(qr_during_pause, 0);
  EXPECT_EQ(DeviceState::Get(SharedDeviceState().qrFlag), 1);
  EXPECT_EQ(DeviceState::Get(SharedDeviceState().linearFlag), 1);
#endif
}

}  // namespace
}  // namespace vellumapp
