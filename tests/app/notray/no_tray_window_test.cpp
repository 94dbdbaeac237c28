// vellumapp on a private X server: without a tray host it shows a window of
// its own (the tray menu's actions and the last text in it); with a tray host
// (trayer) it shows none and lives in the tray as before.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/ci_environment.h"
#include "tests/platform/wayland/sway_session.h"
#include "tests/platform/x11/xvfb_session.h"

// Last: Xlib's macros (None, Bool, ...) clash with other headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using vellum::testing::ChildProcess;

// Size of the first viewable top-level window named `title` larger than
// 1 x 1 (the hidden dialog keeps that title too); 0 x 0 when none.
std::pair<int, int> ViewableWindow(const std::string& display, const std::string& title) {
  Display* dpy = XOpenDisplay(display.c_str());
  if (dpy == nullptr) return {0, 0};
  std::pair<int, int> found{0, 0};
  Window root = 0, parent = 0, *children = nullptr;
  unsigned n = 0;
  if (XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &n)) {
    for (unsigned i = 0; i < n && found.first == 0; ++i) {
      XWindowAttributes a;
      char* name = nullptr;
      if (!XGetWindowAttributes(dpy, children[i], &a) || a.map_state != IsViewable) continue;
      if (XFetchName(dpy, children[i], &name) && name != nullptr) {
        if (title == name && a.width > 1 && a.height > 1) found = {a.width, a.height};
        XFree(name);
      }
    }
    if (children) XFree(children);
  }
  XCloseDisplay(dpy);
  return found;
}

class NoTrayWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!vellum::testing::XvfbInstalled()) {
      if (vt::RunningUnderCi()) FAIL() << "Xvfb is not installed";
      GTEST_SKIP() << "Xvfb is not installed";
    }
    char tmpl[] = "/tmp/vellum-notray-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    std::string error;
    ASSERT_TRUE(xvfb_.Start(&error)) << error;
  }
  void TearDown() override {
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  // Starts vellumapp on the simulated box holding the sample for a while and
  // returns the size of its own window once it has read the sample.
  std::pair<int, int> RunApp(ChildProcess& app) {
    EXPECT_TRUE(app.Start({VELLUMAPP_EXE, "--simulate", QR_SAMPLE, "--hold", "1000", "--keystroke", "none"},
                          {"DISPLAY=" + xvfb_.display(), "QT_QPA_PLATFORM=xcb", "XDG_SESSION_TYPE=x11",
                           "WAYLAND_DISPLAY=", "DBUS_SESSION_BUS_ADDRESS=", "VELLUM_RUNTIME_DIR=" + dir_ + "/rt"},
                          true));
    std::string line;
    while (app.ReadLine(&line, 8000))
      if (line.rfind("https://", 0) == 0) break;  // the sample's text
    EXPECT_EQ(line.rfind("https://", 0), 0u) << line;
    return ViewableWindow(xvfb_.display(), "VellumApp");
  }

  std::string dir_;
  vellum::testing::XvfbSession xvfb_;
};

TEST_F(NoTrayWindowTest, WithoutATrayHostTheProgramShowsItsOwnWindow) {
  ChildProcess app;
  auto size = RunApp(app);
  EXPECT_GE(size.first, 300);
  EXPECT_GE(size.second, 60);
  EXPECT_EQ(app.Wait(10000), 0);
}

TEST_F(NoTrayWindowTest, WithATrayHostNothingButTheTrayIconIsShown) {
  if (access("/usr/bin/trayer", X_OK) != 0) {
    if (vt::RunningUnderCi()) FAIL() << "trayer is not installed";
    GTEST_SKIP() << "trayer is not installed";
  }
  ChildProcess tray;
  ASSERT_TRUE(tray.Start({"/usr/bin/trayer", "--edge", "top", "--width", "10", "--height", "24"},
                         {"DISPLAY=" + xvfb_.display()}, true));
  // trayer owns the tray selection once its window is up.
  for (int i = 0; i < 100 && ViewableWindow(xvfb_.display(), "panel").first == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  ChildProcess app;
  auto size = RunApp(app);
  EXPECT_EQ(size.first, 0) << "a window of " << size.first << " x " << size.second;
  EXPECT_EQ(app.Wait(10000), 0);
}

}  // namespace
