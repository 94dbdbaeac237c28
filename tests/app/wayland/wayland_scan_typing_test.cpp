// End to end on a Wayland desktop: vellumapp --simulate under a private
// headless sway chooses the virtual keyboard by itself, and each decoded text,
// followed by Enter, arrives once at a recording Wayland client that holds the
// focus (GB 18030 Chinese included).
#include <gtest/gtest.h>
#include <zint.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/ci_environment.h"
#include "tests/platform/wayland/sway_session.h"
#include "tests/platform/x11/xvfb_session.h"
#include "tests/support/symbol_render.h"

namespace {

using vellum::testing::ChildProcess;

TEST(WaylandScanTyping, EachShownSymbolIsTypedOnceFollowedByEnter) {
  if (!vellum::testing::SwayInstalled()) {
    if (vt::RunningUnderCi()) FAIL() << "sway is not installed (scripts/install-deps.sh installs it)";
    GTEST_SKIP() << "sway is not installed";
  }
  char tmpl[] = "/tmp/vellum-wl-e2e-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string base = tmpl;
  vellum::testing::SwaySession sway;
  std::string error;
  ASSERT_TRUE(sway.Start(&error)) << error;
  const std::vector<std::string> wayland_env = {"WAYLAND_DISPLAY=" + sway.socket_path(),
                                                "XDG_RUNTIME_DIR=" + sway.runtime_dir()};

  struct Symbol {
    std::string data, expected_utf8;
  } symbols[] = {{"VELLUM-WL-0042", "VELLUM-WL-0042"}, {"\xD6\xD0\xCE\xC4\xB1\xE0\xC2\xEB", "中文编码"}};
  std::vector<std::string> argv = {VELLUMAPP_EXE, "--simulate"};
  for (size_t i = 0; i < std::size(symbols); ++i) {
    vt::ZintOptions o;
    vt::Placement p;
    p.modulePx = 5.0;
    const std::string path = base + "/s" + std::to_string(i) + ".pgm";
    ASSERT_TRUE(vt::WritePgm(vt::RenderToFrame(vt::MustEncode(BARCODE_QRCODE, symbols[i].data, o), p), path));
    argv.push_back(path);
  }

  // The headless compositor offers a keyboard only once a virtual keyboard
  // exists: the recorder starts after vellumapp has made one.
  ChildProcess app;
  std::vector<std::string> env = wayland_env;
  env.insert(env.end(), {"DISPLAY=", "XDG_SESSION_TYPE=wayland", "QT_QPA_PLATFORM=offscreen",
                         "DBUS_SESSION_BUS_ADDRESS=", "VELLUM_RUNTIME_DIR=" + base + "/rt"});
  argv.insert(argv.end(), {"--hold", "1500"});
  ASSERT_TRUE(app.Start(argv, env, true));
  std::string line;
  std::vector<std::string> log;
  while (app.ReadLine(&line, 10000)) {
    log.push_back(line);
    if (line.find("keystrokes:") != std::string::npos) break;
  }
  ASSERT_NE(line.find("Wayland virtual keyboard"), std::string::npos) << line;

  ChildProcess recorder;
  ASSERT_TRUE(recorder.Start({WAYLAND_RECORDER_EXE, "60"}, wayland_env));
  while (recorder.ReadLine(&line, 10000))
    if (line == "READY") break;
  ASSERT_EQ(line, "READY") << sway.Log();

  for (const std::string& l : app.ReadAll(40000)) log.push_back(l);
  EXPECT_EQ(app.Wait(10000), 0);
  std::vector<std::string> typed;
  while (recorder.ReadLine(&line, 1500))
    if (line.rfind("TEXT ", 0) == 0) typed.push_back(line.substr(5));
  std::vector<std::string> expected;
  for (const auto& s : symbols) expected.push_back(s.expected_utf8);
  std::string joined;
  for (const auto& l : log) joined += l + "\n";
  EXPECT_EQ(typed, expected) << joined;
  std::filesystem::remove_all(base);
}

}  // namespace
