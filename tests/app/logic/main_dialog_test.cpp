/*
 * Drives the main dialog on the fake device from start to exit and compares what it did with
 * recorded logs. Device calls land in the fake's log; actions on the outside world, such as the
 * update check, typing or a restart, land in events_ in the order they happen. A test builds the
 * dialog with Make, calls OnInitDialog and waits for the device start, then feeds in ticks,
 * commands or messages by hand. Posted messages take effect in PumpQueuedMessages and pauses end
 * while the Qt event loop turns, so one of these must run before the effect is checked.
 */
#include "app/vellumapp/main_dialog.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QTimer>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "app/vellumapp/resource_ids.h"
#include "app/vellumapp/settings_panel.h"
#include "platform/window_messages.h"
#include "tests/app/logic/fake_device.h"

namespace vellumapp {
namespace {

using Log = std::vector<std::string>;

// The dialog on the fake device, with the outside world recorded.
class DialogTest : public ::testing::Test {
 protected:
  // The fake's state is shared by the process and would otherwise carry over from the previous
  // test.
  void SetUp() override { fake_device::Reset(); }

  // Builds the dialog without starting it. The pause length is copied here, so a test sets
  // scan_pause_ms_ before calling Make, while updater_started_ is read later, when the update
  // check runs. The callbacks hold this fixture's address, so the dialog must not outlive it.
  std::unique_ptr<CMyVellumAppDlg> Make() {
    DialogEnvironment env;
    env.use_system_tray = false;
    env.help_url = "https://help.test/page";
    env.check_for_update = [this](HWND owner) {
      // A missing owner is recorded under another name, so each test that expects "update-check"
      // also proves that a window was passed.
      events_.push_back(owner != nullptr ? "update-check" : "update-check without owner");
      return updater_started_;
    };
    env.open_url = [this](const QString& u) {
      events_.push_back("open " + u.toStdString());
      return true;
    };
    env.release_instance = [this] { events_.push_back("release-instance"); };
    env.start_new_instance = [this] {
      events_.push_back("start-new-instance");
      // Ties the two logs together: the entry tells whether the device had already been released
      // when the new process was started.
      events_.push_back(fake_device::Count("ReleaseDevice") ? "(device released)" : "(device held)");
      return true;
    };
    env.on_scan_result = [this](HWND, char* text, int32_t len) -> LRESULT {
      // The text is taken by its length and not up to a terminating zero.
      events_.push_back("typed " + std::string(text, static_cast<size_t>(len)));
      return 0;
    };
    env.end_scan_pause = [this] { events_.push_back("pause over"); };
    env.scan_pause_ms = scan_pause_ms_;
    auto d = std::make_unique<CMyVellumAppDlg>(fake_device::Api(), env);
    return d;
  }

  template <typename F>
  static void WaitUntil(F done, int timeout_ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeout_ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }

  std::vector<std::string> events_;
  bool updater_started_ = false;
  int scan_pause_ms_ = 2000;
};

TEST_F(DialogTest, AStartedUpdaterEndsTheApplicationBeforeTheDevice) {
  updater_started_ = true;
  auto d = Make();
  int finished = 0;
  QObject::connect(d.get(), &QDialog::finished, [&](int) { ++finished; });
  d->OnInitDialog();
  EXPECT_TRUE(d->WaitForDeviceStart());
  // The update check is the first and last thing that happens: a started updater ends the dialog
  // before the device or the tray icon is touched.
  EXPECT_EQ(events_, Log{"update-check"});
  EXPECT_TRUE(d->ended());
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(fake_device::Count("StartDevice"), 0);
  EXPECT_FALSE(d->tray().added);
  EXPECT_FALSE(d->timers_running());
}

TEST_F(DialogTest, StartWithTheBoxPresentFollowsTheStartOrder) {
  auto d = Make();
  d->OnInitDialog();
  EXPECT_TRUE(d->WaitForDeviceStart());
  EXPECT_EQ(events_, Log{"update-check"});
  EXPECT_EQ(d->device_state(), 1);
  EXPECT_EQ(fake_device::state().app_handle, d->hwnd());
  // The order matters here, not just the set of calls: the window is registered after the device
  // has started, then come the decoder flags, the camera values and finally the beep time.
  const Log expected = {"GetDevice",        "StartDevice",     "GetAppHandle",   "setQRable(1)",
                        "setBarcodeable(1)", "SetBrightness(-10)", "SetContrast(32)", "SetSharpness(0)",
                        "SetGamma(180)",    "SetWhiteBalance(4280)", "SetSaturation(0)", "SetHue(2)",
                        "SetBeepTime(200)"};
  EXPECT_EQ(fake_device::state().log, expected);
  EXPECT_TRUE(d->timers_running());
  EXPECT_TRUE(d->tray().added);
  // The start leaves the starting icon in place. The status icon appears with the first status
  // tick, not before.
  EXPECT_EQ(d->tray().icon_id, IDR_MAINFRAME);
  EXPECT_EQ(d->tray().tip.toStdString(), "WQX-v1.1.0.4");
  EXPECT_EQ(d->tray().callback_message, 0x405u);
  EXPECT_TRUE(d->isHidden());
  d->OnTimer(TIMER_STATUS_ICON);
  EXPECT_EQ(d->tray().icon_id, 135);  // Q = L = 1 after a normal start
  d->OnTimer(TIMER_STATUS_ICON);
  // Both ticks set icon 135, and both are counted.
  EXPECT_EQ(d->tray().modify_count, 2) << "the icon is set every second, also when unchanged";
}

TEST_F(DialogTest, TimersTickEverySecondAndEveryTwoSeconds) {
  auto d = Make();
  d->OnInitDialog();
  ASSERT_TRUE(d->WaitForDeviceStart());
  ASSERT_TRUE(d->timers_running());
  // Each running timer of the dialog, fired once, shows by its effect which
  // one it is: the presence check asks for the box, the status icon is set.
  int status_timers = 0;
  int presence_timers = 0;
  // Looks through the dialog's own timers instead of naming them, so the test needs no access to
  // private members.
  for (QTimer* timer : d->findChildren<QTimer*>()) {
    if (!timer->isActive()) continue;
    const int modifies = d->tray().modify_count;
    const int polls = fake_device::Count("GetDevice");
    // Emits the signal directly, so the handler has finished when this returns and no real second
    // has to pass.
    ASSERT_TRUE(QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection));
    // Comparing the counters before and after shows which handler ran. A timer that polls the
    // device is counted as the presence timer even if it changes the icon as well.
    if (fake_device::Count("GetDevice") > polls) {
      ++presence_timers;
      EXPECT_EQ(timer->interval(), 2000) << "presence timer";
    } else if (d->tray().modify_count > modifies) {
      ++status_timers;
      EXPECT_EQ(timer->interval(), 1000) << "status icon timer";
    }
  }
  EXPECT_EQ(status_timers, 1);
  EXPECT_EQ(presence_timers, 1);
}

TEST_F(DialogTest, StartWithoutTheBoxStaysIdle) {
  struct Case {
    int present, start_result;
    int icon;
  };
  // An absent box gives icon 131. A box that is there but fails to start keeps 128, the icon also
  // shown after a good start before the first status tick.
  for (const Case& c : {Case{-1, -2, 131}, Case{1, -3, 128}, Case{1, -1, 128}}) {
    fake_device::Reset();
    fake_device::state().present = c.present;
    fake_device::state().start_result = c.start_result;
    auto d = Make();
    d->OnInitDialog();
    EXPECT_TRUE(d->WaitForDeviceStart());
    EXPECT_EQ(d->device_state(), c.start_result);
    EXPECT_FALSE(d->timers_running());
    EXPECT_EQ(d->tray().icon_id, c.icon);
    // The handle would be set by GetAppHandle, which is called after a successful start.
    EXPECT_EQ(fake_device::state().app_handle, nullptr) << "not registered as the scanner window";
    EXPECT_TRUE(fake_device::Calls("setQRable").empty());
    EXPECT_TRUE(fake_device::Calls("SetBeepTime").empty());
    // Timer 1 shows nothing while the device is not started.
    d->OnTimer(TIMER_STATUS_ICON);
    EXPECT_EQ(d->tray().icon_id, c.icon);
  }
}

TEST_F(DialogTest, PresenceTimerReleasesALostBoxAndRestartsAReturningOne) {
  auto d = Make();
  d->OnInitDialog();
  EXPECT_TRUE(d->WaitForDeviceStart());
  struct Step {
    int present;
    int start_result;
    int timer;
    int state_after;
    int icon_after;
    int lost_releases;
    int starts;
  };
  // The steps run on one dialog, so the last two columns are running totals. Once the box is back,
  // a start failing with -3 is tried again on the next presence tick, taking starts from 2 to 3;
  // after a failed first start the timers do not run at all. Icon 131 stays until a status tick
  // replaces it.
  const Step steps[] = {
      {1, 1, 2, 1, 128, 0, 1},    // present and started: nothing to do
      {1, 1, 1, 1, 135, 0, 1},    // status icon
      {-1, 1, 2, 0, 131, 1, 1},   // unplugged: released once
      {-1, 1, 1, 0, 131, 1, 1},   // timer 1 idle while the box is away
      {-1, 1, 2, 0, 131, 1, 1},   // still away: no second release
      {1, -3, 2, -3, 131, 1, 2},  // back, but the graph fails
      {1, 1, 2, 1, 131, 1, 3},    // next tick starts it
      {1, 1, 1, 1, 135, 1, 3},    // status icon restored
  };
  int n = 0;
  for (const Step& s : steps) {
    fake_device::state().present = s.present;
    fake_device::state().start_result = s.start_result;
    d->OnTimer(s.timer);
    EXPECT_TRUE(d->WaitForDeviceStart());
    EXPECT_EQ(d->device_state(), s.state_after) << "step " << n;
    EXPECT_EQ(d->tray().icon_id, s.icon_after) << "step " << n;
    EXPECT_EQ(fake_device::Count("ReleaseLostDevice"), s.lost_releases) << "step " << n;
    EXPECT_EQ(fake_device::Count("StartDevice"), s.starts) << "step " << n;
    ++n;
  }
  // A lost box goes through ReleaseLostDevice; the full release is kept for the end of the dialog.
  EXPECT_EQ(fake_device::Count("ReleaseDevice"), 0);
}

TEST_F(DialogTest, CommandsFlipTogglesFlagsAndTheStatusIcon) {
  struct Case {
    std::vector<int> commands;
    int icon;
    Log flag_calls;  // after the start-up's setQRable(1), setBarcodeable(1)
  };
  // QR and linear start at 1, so their first flip sends 0 and a second one sends 1 again; PDF417
  // starts off and its first flip sends 1. 32776 makes no device call, yet it turns icon 134 into
  // 132 when both other flags are off. With those on it leaves 135 unchanged.
  const Case cases[] = {
      {{}, 135, {}},
      {{32777, 32777}, 135, {"setBarcodeable(0)", "setBarcodeable(1)"}},
      {{32777}, 136, {"setBarcodeable(0)"}},
      {{32775}, 130, {"setQRable(0)"}},
      {{32775, 32777}, 134, {"setQRable(0)", "setBarcodeable(0)"}},
      {{32775, 32777, 32776}, 132, {"setQRable(0)", "setBarcodeable(0)"}},
      {{32775, 32777, 32779}, 130, {"setQRable(0)", "setBarcodeable(0)", "setPDF417able(1)"}},
      {{32776}, 135, {}},
      {{1016, 12345}, 135, {}},
  };
  for (const Case& c : cases) {
    fake_device::Reset();
    auto d = Make();
    d->OnInitDialog();
    EXPECT_TRUE(d->WaitForDeviceStart());
    // Drops the start-up calls, so what remains was caused by the commands.
    fake_device::state().log.clear();
    for (int id : c.commands) d->OnCommand(id);
    d->OnTimer(TIMER_STATUS_ICON);
    std::string name;
    for (int id : c.commands) name += std::to_string(id) + " ";
    EXPECT_EQ(d->tray().icon_id, c.icon) << name;
    // The filter is case-sensitive: decoder setters start with "set", while the camera and beep
    // setters start with "Set" and are left out.
    Log flags;
    for (const auto& e : fake_device::state().log)
      if (e.rfind("set", 0) == 0) flags.push_back(e);
    EXPECT_EQ(flags, c.flag_calls) << name;
  }
}

TEST_F(DialogTest, CommandsPostedByOtherProgramsArriveAsMessages) {
  auto d = Make();
  d->OnInitDialog();
  EXPECT_TRUE(d->WaitForDeviceStart());
  ASSERT_TRUE(PostMessage(d->hwnd(), WM_COMMAND, 32777, 0));
  ASSERT_TRUE(PostMessage(d->hwnd(), WM_COMMAND, 32777, 0));
  // Posting only queues the commands. The returned count shows that both were handled here.
  EXPECT_EQ(d->PumpQueuedMessages(), 2);
  // Two flips bring the flag back to its start value; the log below shows that each was really
  // sent, after the 1 from the start-up.
  EXPECT_EQ(d->toggle_linear(), 1);
  EXPECT_EQ(fake_device::Calls("setBarcodeable"),
            (Log{"setBarcodeable(1)", "setBarcodeable(0)", "setBarcodeable(1)"}));
}

TEST_F(DialogTest, HelpOpensThePageAndChecksItsItem) {
  auto d = Make();
  d->OnInitDialog();
  EXPECT_TRUE(d->WaitForDeviceStart());
  ASSERT_NE(d->tray_menu(), nullptr);
  const auto actions = d->tray_menu()->actions();
  ASSERT_GE(actions.size(), 3);
  EXPECT_EQ(actions[0]->text().toStdString(), "帮助");
  EXPECT_EQ(actions[1]->text().toStdString(), "重启");
  EXPECT_EQ(actions[2]->text().toStdString(), "退出");
  // The check marks are brought up to date here, just before the menu is shown, so a test calls
  // this before reading them.
  d->PrepareTrayMenu();
  EXPECT_FALSE(actions[0]->isChecked());
  actions[0]->trigger();
  d->PrepareTrayMenu();
  EXPECT_TRUE(actions[0]->isChecked());
  EXPECT_FALSE(actions[1]->isChecked());
  EXPECT_EQ(events_, (Log{"update-check", "open https://help.test/page"}));
  // The second help command flips the mark off again, and the third one below flips it back on.
  d->OnCommand(ID_MENU_HELP);
  d->PrepareTrayMenu();
  EXPECT_FALSE(actions[0]->isChecked());
  // A right button press on the tray icon opens the menu with fresh check marks.
  d->OnCommand(ID_MENU_HELP);
  ASSERT_TRUE(PostMessage(d->hwnd(), WM_TRAY_CALLBACK, IDR_MAINFRAME, 0x0201));  // left button: nothing
  d->PumpQueuedMessages();
  EXPECT_FALSE(d->tray_menu()->isVisible());
  ASSERT_TRUE(PostMessage(d->hwnd(), WM_TRAY_CALLBACK, IDR_MAINFRAME, 0x0204));
  d->PumpQueuedMessages();
  EXPECT_TRUE(d->tray_menu()->isVisible());
  // Nobody called PrepareTrayMenu after the third flip, so the mark proves that opening the menu
  // did it.
  EXPECT_TRUE(actions[0]->isChecked());
  // Leaves no open popup behind for the tests that follow.
  d->tray_menu()->hide();
}

TEST_F(DialogTest, ExitAndCloseReleaseTheDeviceAndEndTheDialog) {
  struct Case {
    const char* name;
    void (*act)(CMyVellumAppDlg&);
  };
  const Case cases[] = {
      {"menu exit", [](CMyVellumAppDlg& d) { d.OnCommand(ID_MENU_EXIT); }},
      {"WM_CLOSE", [](CMyVellumAppDlg& d) { PostMessage(d.hwnd(), WM_CLOSE, 0, 0); }},
      {"device open failed", [](CMyVellumAppDlg& d) { SendMessage(d.hwnd(), WM_DEVICE_OPEN_FAILED, 0, 0); }},
  };
  // Each way out gets its own dialog and a cleared log, because an ended dialog cannot be used for
  // the next case.
  for (const Case& c : cases) {
    fake_device::Reset();
    auto d = Make();
    int finished = 0;
    QObject::connect(d.get(), &QDialog::finished, [&](int) { ++finished; });
    d->OnInitDialog();
    EXPECT_TRUE(d->WaitForDeviceStart());
    c.act(*d);
    // WM_CLOSE was only posted, so that case ends here and not in act.
    d->PumpQueuedMessages();
    EXPECT_EQ(finished, 1) << c.name;
    // More than one release is accepted; finishing, in contrast, must happen exactly once.
    EXPECT_GE(fake_device::Count("ReleaseDevice"), 1) << c.name;
    EXPECT_FALSE(d->tray().added) << c.name;
    EXPECT_FALSE(d->timers_running()) << c.name;
    // Nothing runs after the end.
    fake_device::state().log.clear();
    // An ended dialog must ignore ticks and commands: the tick would otherwise log GetDevice and
    // the command setBarcodeable.
    d->OnTimer(TIMER_PRESENCE);
    EXPECT_TRUE(d->WaitForDeviceStart());
    d->OnCommand(32777);
    EXPECT_TRUE(fake_device::state().log.empty()) << c.name;
  }
}

TEST_F(DialogTest, RestartFreesTheInstanceThenReleasesThenStartsTheNewProcess) {
  auto d = Make();
  int result = -1;
  QObject::connect(d.get(), &QDialog::finished, [&](int r) { result = r; });
  d->OnInitDialog();
  EXPECT_TRUE(d->WaitForDeviceStart());
  d->OnCommand(ID_MENU_RESTART);
  EXPECT_EQ(result, QDialog::Rejected);
  // The instance is given up before the new process starts, and the last entry shows that the
  // device was released by then too.
  EXPECT_EQ(events_, (Log{"update-check", "release-instance", "start-new-instance", "(device released)"}));
  EXPECT_EQ(d->toggle_restart(), 1);
  EXPECT_FALSE(d->tray().added);
  EXPECT_EQ(fake_device::Count("ReleaseDevice"), 1);
}

TEST_F(DialogTest, ScanResultsAreTypedOneAfterTheOtherEachFollowedByItsPause) {
  scan_pause_ms_ = 150;
  auto d = Make();
  d->OnInitDialog();
  EXPECT_TRUE(d->WaitForDeviceStart());
  ASSERT_TRUE(PostTextMessage(d->hwnd(), WM_SCAN_RESULT, "4006381333931", 13));
  ASSERT_TRUE(PostTextMessage(d->hwnd(), WM_SCAN_RESULT, "HELLO", 5));
  // Both messages count as handled, although the second text is merely put in line behind the
  // running pause.
  EXPECT_EQ(d->PumpQueuedMessages(), 2);
  // The second waits for the first one's pause; the thread is free meanwhile.
  EXPECT_EQ(events_, (Log{"update-check", "typed 4006381333931"}));
  EXPECT_TRUE(d->scan_busy());
  // The dialog has to stay busy between the first pause and the second text. If it went idle in
  // between, this wait would stop early and "typed HELLO" would be missing.
  WaitUntil([&] { return !d->scan_busy(); });
  EXPECT_EQ(events_, (Log{"update-check", "typed 4006381333931", "pause over", "typed HELLO", "pause over"}));
}

TEST_F(DialogTest, TheMenuAnswersDuringThePauseAndExitTypesNothingMore) {
  // Far longer than the test runs, so the pause cannot end by itself and the exit must come in the
  // middle of it.
  scan_pause_ms_ = 60000;
  auto d = Make();
  d->OnInitDialog();
  EXPECT_TRUE(d->WaitForDeviceStart());
  ASSERT_TRUE(PostTextMessage(d->hwnd(), WM_SCAN_RESULT, "FIRST", 5));
  ASSERT_TRUE(PostTextMessage(d->hwnd(), WM_SCAN_RESULT, "SECOND", 6));
  d->PumpQueuedMessages();
  ASSERT_TRUE(d->scan_busy());
  // "退出" from the tray menu while the pause runs.
  d->tray_menu()->actions()[2]->trigger();
  d->PumpQueuedMessages();
  EXPECT_TRUE(d->ended());
  EXPECT_GE(fake_device::Count("ReleaseDevice"), 1);
  QElapsedTimer t;
  // Turns the loop a little longer, so that anything still scheduled after the exit gets its
  // chance to run.
  t.start();
  while (t.elapsed() < 100) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  // SECOND is dropped, and the interrupted pause does not report its end either.
  EXPECT_EQ(events_, (Log{"update-check", "typed FIRST"})) << "nothing typed after the exit";
}

TEST_F(DialogTest, TheTrayShowsBeforeTheDeviceHasStarted) {
  // The start is held inside StartDevice until the test lets it go: the
  // start-up must come back, with the tray icon shown, in the meantime.
  std::mutex m;
  std::condition_variable cv;
  bool entered = false, go = false;
  fake_device::state().during_start = [&] {
    std::unique_lock<std::mutex> lock(m);
    entered = true;
    cv.notify_all();
    // Waiting gives up the lock, which lets the test set go. The ten seconds keep a failed test
    // from hanging for ever.
    cv.wait_for(lock, std::chrono::seconds(10), [&] { return go; });
  };
  auto d = Make();
  d->OnInitDialog();
  {
    std::unique_lock<std::mutex> lock(m);
    // The flag makes this work in either order: if the start got there first, the wait returns at
    // once.
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return entered; }));
  }
  EXPECT_TRUE(d->tray().added);
  EXPECT_EQ(d->tray().icon_id, IDR_MAINFRAME) << "the starting icon";
  EXPECT_TRUE(d->device_starting());
  // "退出" while the box starts: the icon goes at once, the box is released
  // once its start is over, and nothing of the start-up runs after that.
  d->OnCommand(ID_MENU_EXIT);
  EXPECT_FALSE(d->tray().added);
  // The start thread is held after its log entry, so the log does not change while it is read
  // here. The release must still be missing, because the box is in the middle of its start.
  EXPECT_EQ(fake_device::Count("ReleaseDevice"), 0);
  {
    std::lock_guard<std::mutex> lock(m);
    go = true;
  }
  cv.notify_all();
  // The exit is completed only after the start has come back, so both this wait and the pump are
  // needed before the log is checked.
  EXPECT_TRUE(d->WaitForDeviceStart());
  d->PumpQueuedMessages();
  EXPECT_TRUE(d->ended());
  const Log& log = fake_device::state().log;
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[0], "GetDevice");
  EXPECT_EQ(log[1], "StartDevice");
  // The specified start-up steps follow the start, then the exit.
  auto release = std::find(log.begin(), log.end(), "ReleaseDevice");
  ASSERT_NE(release, log.end());
  // Searches from the release onwards: a start or the last start-up step found there would mean
  // that the dialog used the device after giving it up.
  EXPECT_EQ(std::find(release, log.end(), "StartDevice"), log.end());
  EXPECT_EQ(std::find(release, log.end(), "SetBeepTime(200)"), log.end());
}

TEST_F(DialogTest, TheSettingsPanelShowsTheStartValues) {
  auto d = Make();
  d->OnInitDialog();
  EXPECT_TRUE(d->WaitForDeviceStart());
  d->ShowSettingsPanel();
  SettingsPanel* panel = d->settings_panel();
  const struct {
    CameraSetting setting;
    int value;
  } expected[] = {{CameraSetting::kBrightness, -10}, {CameraSetting::kContrast, 32}, {CameraSetting::kGamma, 180},
                  {CameraSetting::kWhiteBalance, 4280}, {CameraSetting::kSharpness, 0},
                  {CameraSetting::kSaturation, 0}, {CameraSetting::kHue, 2}};
  // These are the values the start-up sends to the camera, so the panel must show what was set and
  // not its sliders' own defaults.
  for (const auto& e : expected) {
    EXPECT_EQ(panel->slider(e.setting)->value(), e.value) << static_cast<int>(e.setting);
    EXPECT_EQ(panel->valueText(e.setting).toStdString(), std::to_string(e.value)) << static_cast<int>(e.setting);
  }
  // The first move sends the others as they were set.
  fake_device::state().log.clear();
  // One step moves contrast from 32 to 33. The panel sends the other settings along, so a slider
  // that had not taken over its start value would overwrite the camera's setting on the first
  // move.
  panel->slider(CameraSetting::kContrast)->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  QCoreApplication::processEvents();
  EXPECT_EQ(fake_device::Calls("SetBrightness"), Log{"SetBrightness(-10)"});
  EXPECT_EQ(fake_device::Calls("SetContrast"), Log{"SetContrast(33)"});
  EXPECT_EQ(fake_device::Calls("SetHue"), Log{"SetHue(2)"});
  // Hides the panel without ending the dialog, as the next test checks for the user's ways of
  // closing it.
  d->HideSettingsPanel();
}

TEST_F(DialogTest, ClosingTheSettingsPanelLeavesTheApplicationRunning) {
  struct Case {
    const char* name;
    void (*act)(CMyVellumAppDlg&);
  };
  // A plain QDialog would emit finished on accept and reject, and Escape leads to reject. Here
  // each of them may do no more than hide the window.
  const Case cases[] = {
      {"Escape", [](CMyVellumAppDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
      {"close button", [](CMyVellumAppDlg& d) { d.close(); }},
      {"reject", [](CMyVellumAppDlg& d) { d.reject(); }},
      {"accept", [](CMyVellumAppDlg& d) { d.accept(); }},
  };
  for (const Case& c : cases) {
    fake_device::Reset();
    auto d = Make();
    int finished = 0;
    QObject::connect(d.get(), &QDialog::finished, [&](int) { ++finished; });
    d->OnInitDialog();
    EXPECT_TRUE(d->WaitForDeviceStart());
    d->ShowSettingsPanel();
    ASSERT_TRUE(d->isVisible());
    c.act(*d);
    QCoreApplication::processEvents();
    EXPECT_FALSE(d->isVisible()) << c.name;
    // The application's end hangs on this signal in the other tests, so it must stay silent until
    // the exit command below.
    EXPECT_EQ(finished, 0) << c.name;
    EXPECT_FALSE(d->ended()) << c.name;
    EXPECT_EQ(fake_device::Count("ReleaseDevice"), 0) << c.name;
    EXPECT_TRUE(d->timers_running()) << c.name;
    EXPECT_TRUE(d->tray().added) << c.name;
    // The panel opens again, and the exit still ends everything.
    d->ShowSettingsPanel();
    EXPECT_TRUE(d->isVisible()) << c.name;
    // A hidden and reopened panel must not block the real exit; finished goes from 0 to exactly 1.
    d->OnCommand(ID_MENU_EXIT);
    d->PumpQueuedMessages();
    EXPECT_EQ(finished, 1) << c.name;
    EXPECT_GE(fake_device::Count("ReleaseDevice"), 1) << c.name;
  }
}

TEST_F(DialogTest, SystemCommandsSixteenToThirtyOneOpenAbout) {
  auto d = Make();
  d->OnInitDialog();
  EXPECT_TRUE(d->WaitForDeviceStart());
  struct Case {
    int id;
    bool opens;
  };
  // Tests both ends of the range and the ids just outside it: 16 and 31 open the window, 15 and 32
  // do not.
  for (const Case& c : {Case{16, true}, Case{31, true}, Case{15, false}, Case{32, false}}) {
    const int before = static_cast<int>(QApplication::topLevelWidgets().size());
    d->OnSysCommand(c.id);
    int abouts = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == "about_dialog" && w->isVisible()) {
        ++abouts;
        EXPECT_EQ(w->windowTitle().toStdString(), "关于 VellumApp");
        // Closed within its own case, so the visibility test above does not count it again for the
        // next id.
        w->close();
      }
    QApplication::processEvents();
    EXPECT_EQ(abouts, c.opens ? 1 : 0) << c.id << " (" << before << " windows before)";
  }
}

}  // namespace
}  // namespace vellumapp
