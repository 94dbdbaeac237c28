/*
 * Tests the message box and program start calls against the desktop backend and against a
 * simulated one that records them. Backend and presenter stay in force until replaced, so each
 * test that installs one also puts the former one back. The fixture at the end starts a real shell
 * script through the desktop backend and learns from the file it writes how it was started.
 */
#include "platform/shell.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/linux/shell_linux.h"
#include "platform/sim/shell_sim.h"

namespace {

namespace fs = std::filesystem;
using vellum::platform::linux_backend::SpawnArguments;

// Some cases carry icon bits, which must not change the answer. With yes, no and cancel on offer
// the answer is no, and a box with only an OK button can give nothing but IDOK.
TEST(Shell, DeclinedAnswerIsNoOrCancelForQuestions) {
  const std::pair<UINT, int> cases[] = {
      {MB_OK | MB_ICONERROR, IDOK},       {MB_OKCANCEL | MB_ICONQUESTION, IDCANCEL},
      {MB_YESNO, IDNO},                   {MB_YESNOCANCEL, IDNO},
      {MB_RETRYCANCEL, IDCANCEL},         {MB_ABORTRETRYIGNORE, IDABORT},
  };
  for (const auto& [type, answer] : cases) EXPECT_EQ(DeclinedMessageBoxAnswer(type), answer) << type;
}

TEST(Shell, DesktopMessageBoxWithoutPresenterPrintsAndDeclines) {
  // The desktop backend has to be the one in use here; a backend left behind by another test would
  // take the calls and print nothing.
  ASSERT_EQ(InstallShellBackend(nullptr), nullptr);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(MessageBoxA(nullptr, "升级请按“确定”！", "是否升级到最新版本", MB_OKCANCEL | MB_ICONQUESTION), IDCANCEL);
  EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", MB_OK), IDOK);
  const std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(printed.find("是否升级到最新版本: 升级请按“确定”！"), std::string::npos) << printed;
  EXPECT_NE(printed.find("caption: text"), std::string::npos) << printed;
}

TEST(Shell, InstalledPresenterDrawsDesktopMessageBoxes) {
  struct Seen {
    HWND owner;
    std::string text, caption;
    UINT type;
  } seen{};
  // An invented handle that is only passed through and compared, so no window needs to exist.
  HWND owner = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x1234));
  MessageBoxPresenter previous = InstallMessageBoxPresenter(
      [&](HWND o, const std::string& text, const std::string& caption, UINT type) {
        seen = {o, text, caption, type};
        return IDOK;
      });
  EXPECT_EQ(MessageBoxA(owner, "下载新版Quillet失败", "提示", MB_OK | MB_ICONERROR), IDOK);
  EXPECT_EQ(MessageBoxA(owner, "q", "c", MB_OKCANCEL), IDOK);  // the presenter's answer, not a refusal
  // The presenter holds references to locals of this test, so it has to be removed before they go
  // out of scope.
  InstallMessageBoxPresenter(std::move(previous));
  EXPECT_EQ(seen.owner, owner);
  // The second call overwrote what the first one stored, so these values belong to the "q" box.
  EXPECT_EQ(seen.text, "q");
  EXPECT_EQ(seen.caption, "c");
  EXPECT_EQ(seen.type, MB_OKCANCEL);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(MessageBoxA(owner, "q", "c", MB_OKCANCEL), IDCANCEL);  // presenter removed again
  ::testing::internal::GetCapturedStderr();
}

TEST(Shell, ScopedBackendTakesTheCallsAndRestores) {
  {
    // Declared before the guard and so destroyed after it: the former backend is back in place
    // while this one still exists.
    vellum::sim::SimShellBackend sim;
    ScopedShellBackend scoped(sim);
    sim.QueueAnswer(IDCANCEL);
    EXPECT_EQ(MessageBoxA(nullptr, "a", "b", MB_OKCANCEL), IDCANCEL);
    // The queued answer was used up by the first box. Null text and caption are recorded as empty
    // strings.
    EXPECT_EQ(MessageBoxA(nullptr, nullptr, nullptr, MB_OKCANCEL), IDOK);  // default answer
    EXPECT_EQ(ShellExecuteA(nullptr, "open", "/x/LiveUpdate.exe", nullptr, nullptr, SW_SHOWNORMAL),
              SHELL_EXECUTE_SUCCESS);
    ASSERT_EQ(sim.MessageBoxes().size(), 2u);
    EXPECT_EQ(sim.MessageBoxes()[1], (vellum::sim::MessageBoxRecord{nullptr, "", "", MB_OKCANCEL}));
    ASSERT_EQ(sim.Executions().size(), 1u);
    EXPECT_EQ(sim.Executions()[0],
              (vellum::sim::ShellExecuteRecord{nullptr, "open", "/x/LiveUpdate.exe", "", "", SW_SHOWNORMAL}));
    EXPECT_EQ(&CurrentShellBackend(), &sim);
  }
  EXPECT_EQ(&CurrentShellBackend(), &vellum::platform::linux_backend::LinuxShellBackend::Instance());
}

// In "/vellumapp" the last slash is the first character, so nothing stands before it and the
// result is empty, just as for a path with no slash at all.
TEST(Shell, ProgramDirectoryIsThePathUpToTheLastSlash) {
  const std::pair<const char*, const char*> cases[] = {
      {"/opt/vellum/bin/vellumapp", "/opt/vellum/bin"},
      {"/vellumapp", ""},
      {"vellumapp", ""},
      {"", ""},
      {"/a b/c.d/e", "/a b/c.d"},
  };
  vellum::sim::SimShellBackend sim;
  ScopedShellBackend scoped(sim);
  for (const auto& [path, directory] : cases) {
    sim.SetExecutablePath(path);
    EXPECT_EQ(GetProgramDirectory(), directory) << path;
  }
}

TEST(Shell, DesktopBackendKnowsTheRunningExecutable) {
  const fs::path self = fs::canonical("/proc/self/exe");
  EXPECT_EQ(GetExecutablePath(), self.string());
  EXPECT_EQ(GetProgramDirectory(), self.parent_path().string());
  EXPECT_EQ(GetExecutableProductVersion(), VELLUM_TEST_PRODUCT_VERSION);
  vellum::sim::SimShellBackend sim;
  EXPECT_EQ(sim.ProductVersion(), VELLUM_TEST_PRODUCT_VERSION);
}

// No shell takes part in the split: quotes, substitutions and pipes stay ordinary characters, and
// only runs of blanks and tabs separate arguments.
TEST(Shell, SpawnArgumentsSplitAtBlanksOnly) {
  using Args = std::vector<std::string>;
  EXPECT_EQ(SpawnArguments("/p", ""), Args{"/p"});
  EXPECT_EQ(SpawnArguments("/p", "  a\tb  c "), (Args{"/p", "a", "b", "c"}));
  EXPECT_EQ(SpawnArguments("/p", "$(rm -rf x);`y`|z"), (Args{"/p", "$(rm", "-rf", "x);`y`|z"}));
}

// Gives each test a fresh directory with an executable script. The script writes to out.tmp and
// renames it to out.txt when done, so out.txt is complete as soon as it exists. The sixth field of
// /proc/PID/stat is the session id; it equals the process id only for a session leader.
class DesktopShellExecute : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vellum-shell-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "work");
    program_ = dir_ / "LiveUpdate.exe";
    // Writes its directory, whether it leads its own session, and its arguments.
    std::ofstream(program_) << "#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"[$a]\"; done;"
                            << " read -r s < /proc/$$/stat; set -- $s; [ \"$6\" = \"$$\" ] && echo own-session; } > \""
                            << (dir_ / "out.tmp").string() << "\"\nmv \"" << (dir_ / "out.tmp").string()
                            << "\" \"" << (dir_ / "out.txt").string() << "\"\n";
    fs::permissions(program_, fs::perms::owner_all);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string WaitForOutput() {
    const fs::path out = dir_ / "out.txt";
    // Waits up to 500 times 10 ms, about five seconds. If the file never comes, the result is an
    // empty string and the comparison in the test fails.
    for (int i = 0; i < 500 && !fs::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(out);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path dir_;
  fs::path program_;
};

TEST_F(DesktopShellExecute, StartsTheProgramWithItsParametersAndDirectory) {
  // Resolved first, so that a symbolic link in the temporary path does not make the directory
  // differ from what pwd prints.
  const std::string work = fs::canonical(dir_ / "work").string();
  // A result above 32 means success. The quotes do not group, so 'two three' arrives as two
  // arguments.
  EXPECT_GT(ShellExecuteA(nullptr, "open", program_.c_str(), "one 'two three'", work.c_str(), SW_SHOWNORMAL), 32);
  EXPECT_EQ(WaitForOutput(), work + "\n[one]\n['two]\n[three']\nown-session\n");
}

TEST_F(DesktopShellExecute, StartsTheProgramWithNoParameters) {
  EXPECT_GT(ShellExecuteA(nullptr, "open", program_.c_str(), nullptr, nullptr, SW_SHOWNORMAL), 32);
  // Without a directory the program inherits the current one of the test.
  EXPECT_EQ(WaitForOutput(), fs::current_path().string() + "\nown-session\n");
}

TEST_F(DesktopShellExecute, FailuresAreReportedBeforeAnythingStarts) {
  struct Case {
    const char* name;
    std::string operation, file, directory;
    std::intptr_t result;
  };
  // The last two cases name the real script, so a start that should not have happened would leave
  // out.txt behind.
  const Case cases[] = {
      {"MissingFile", "open", (dir_ / "missing.exe").string(), "", SE_ERR_FNF},
      {"EmptyFile", "open", "", "", SE_ERR_FNF},
      {"UnknownOperation", "print", program_.string(), "", SE_ERR_NOASSOC},
      {"MissingDirectory", "open", program_.string(), (dir_ / "nowhere").string(), SE_ERR_PNF},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(ShellExecuteA(nullptr, test.operation.c_str(), test.file.c_str(), nullptr,
                            test.directory.empty() ? nullptr : test.directory.c_str(), SW_SHOWNORMAL),
              test.result)
        << test.name;
  }
  // Gives a wrongly started script time to write its file before its absence is checked.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(fs::exists(dir_ / "out.txt"));
}

}  // namespace
