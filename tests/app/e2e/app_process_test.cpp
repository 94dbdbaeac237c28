// vellumapp as a process on Qt's offscreen platform: one instance per user,
// the second start's notice, commands from other programs, restart and exit.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/x11/xvfb_session.h"

namespace {

using vellum::testing::ChildProcess;

class AppProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vellumapp-proc-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    base_ = tmpl;
    env_ = {"VELLUM_RUNTIME_DIR=" + base_ + "/rt", "QT_QPA_PLATFORM=offscreen", "DISPLAY=",
            "WAYLAND_DISPLAY=", "VELLUM_PLATFORM=sim", "VELLUM_HELP_URL=http://127.0.0.1:9/help"};
  }
  void TearDown() override {
    // A restarted instance is not our child: whatever still runs from this
    // test's folder is ended here, whichever way the test left.
    KillProgramsBelow(base_);
    std::filesystem::remove_all(base_);
  }

  // Kills every process whose program file lies below `dir` (a copy only
  // this test runs) and waits until each is gone.
  static void KillProgramsBelow(const std::string& dir) {
    std::error_code ec;
    const std::string prefix = std::filesystem::weakly_canonical(dir, ec).string() + "/";
    std::vector<pid_t> killed;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
      const std::string name = entry.path().filename().string();
      if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
      const std::string exe = std::filesystem::read_symlink(entry.path() / "exe", ec).string();
      if (ec || exe.compare(0, prefix.size(), prefix) != 0) continue;
      const pid_t pid = static_cast<pid_t>(std::stol(name));
      if (kill(pid, SIGKILL) == 0) killed.push_back(pid);
    }
    for (pid_t pid : killed) {
      for (int i = 0; i < 200 && std::filesystem::exists("/proc/" + std::to_string(pid) + "/exe", ec); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  // Runs vellumapp to its end; returns the status and its output lines.
  int RunToEnd(const std::vector<std::string>& args, std::vector<std::string>* out, int timeout_ms = 10000) {
    ChildProcess p;
    std::vector<std::string> argv = {VELLUMAPP_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    EXPECT_TRUE(p.Start(argv, env_, true));
    *out = p.ReadAll(timeout_ms);
    return p.Wait(timeout_ms);
  }

  int Command(int id) {
    std::vector<std::string> out;
    return RunToEnd({"--command", std::to_string(id)}, &out);
  }

  // Waits until a running instance answers commands.
  bool WaitUntilServing(int timeout_ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < end) {
      if (Command(32776) == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  static bool Contains(const std::vector<std::string>& lines, const std::string& s) {
    for (const auto& l : lines)
      if (l.find(s) != std::string::npos) return true;
    return false;
  }

  std::string base_;
  std::vector<std::string> env_;
};

TEST_F(AppProcessTest, SecondStartShowsTheNoticeAndEnds) {
  ChildProcess first;
  ASSERT_TRUE(first.Start({VELLUMAPP_EXE}, env_, true));
  ASSERT_TRUE(WaitUntilServing(8000));
  std::vector<std::string> out;
  EXPECT_EQ(RunToEnd({}, &out), 0);
  EXPECT_TRUE(Contains(out, "程序已运行!")) << "second start must show the notice";
  EXPECT_TRUE(Contains(out, "注意"));
  // The first instance is untouched and still answers; exit ends it.
  EXPECT_EQ(Command(32777), 0);
  EXPECT_EQ(Command(32778), 0);
  EXPECT_EQ(first.Wait(8000), 0);
  // After a normal end the next start runs without the notice.
  ChildProcess next;
  ASSERT_TRUE(next.Start({VELLUMAPP_EXE}, env_, true));
  ASSERT_TRUE(WaitUntilServing(8000));
  EXPECT_EQ(Command(32778), 0);
  EXPECT_EQ(next.Wait(8000), 0);
}

TEST_F(AppProcessTest, CommandsNeedARunningInstanceAndAKnownId) {
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  const Case cases[] = {
      {{"--command", "32777"}, 2},  // nobody listens
      {{"--command", "abc"}, 2},    // not a number: usage error
      {{"--bogus"}, 2},
  };
  for (const Case& c : cases) {
    std::vector<std::string> out;
    EXPECT_EQ(RunToEnd(c.args, &out), c.status) << c.args[0];
  }
  ChildProcess app;
  ASSERT_TRUE(app.Start({VELLUMAPP_EXE}, env_, true));
  ASSERT_TRUE(WaitUntilServing(8000));
  EXPECT_EQ(Command(1016), 1);  // refused: not a command other programs send
  EXPECT_EQ(Command(32778), 0);
  EXPECT_EQ(app.Wait(8000), 0);
}

TEST_F(AppProcessTest, RestartEndsTheOldProcessAndStartsANewInstance) {
  // A program path with a blank in it must still restart.
  const std::string dir = base_ + "/with blank";
  std::filesystem::create_directories(dir);
  const std::string exe = dir + "/vellumapp";
  std::filesystem::copy_file(VELLUMAPP_EXE, exe);
  ChildProcess old_one;
  ASSERT_TRUE(old_one.Start({exe}, env_, true));
  ASSERT_TRUE(WaitUntilServing(8000));
  EXPECT_EQ(Command(32782), 0);
  EXPECT_EQ(old_one.Wait(8000), 0) << "the old process ends";
  ASSERT_TRUE(WaitUntilServing(8000)) << "a new instance runs";
  std::vector<std::string> out;
  EXPECT_EQ(RunToEnd({}, &out), 0);
  EXPECT_TRUE(Contains(out, "程序已运行!")) << "the new instance holds the lock";
  EXPECT_EQ(Command(32778), 0);
  // The new instance is not our child; wait until its socket is gone.
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(8);
  while (std::chrono::steady_clock::now() < end && std::filesystem::exists(base_ + "/rt/command.sock"))
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(std::filesystem::exists(base_ + "/rt/command.sock"));
}

TEST_F(AppProcessTest, CommandLineUsageAndHeadlessStart) {
  std::vector<std::string> out;
  EXPECT_EQ(RunToEnd({"--help"}, &out), 0);
  for (const char* option : {"--config-server=", "--config-server-fallback=", "--config-ca-file="})
    EXPECT_TRUE(Contains(out, option)) << option;
  // Nothing to simulate is a usage error, not a successful run.
  EXPECT_EQ(RunToEnd({"--simulate"}, &out), 2);
  EXPECT_TRUE(Contains(out, "--simulate needs at least one image"));
  EXPECT_FALSE(Contains(out, "image(s)"));
  // A headless run says there is no tray and nothing from Qt's internals.
  ChildProcess app;
  ASSERT_TRUE(app.Start({VELLUMAPP_EXE}, env_, true));
  ASSERT_TRUE(WaitUntilServing(8000));
  EXPECT_EQ(Command(32778), 0);
  EXPECT_EQ(app.Wait(8000), 0);
  const std::vector<std::string> lines = app.ReadAll(2000);
  EXPECT_TRUE(Contains(lines, "no system tray found"));
  EXPECT_FALSE(Contains(lines, "systemTrayWindowChanged"));
  EXPECT_FALSE(Contains(lines, "QObject::connect"));
}

}  // namespace

