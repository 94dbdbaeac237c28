// The portal backend against a stand-in portal on a private session bus: the
// keysyms of each text with Enter, the permission dialog once and the restore
// token reused at the next start, a refused permission, a session the desktop
// closes.
#include "platform/linux/portal/portal_keyboard.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QFile>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "app/keystroke/keystroke_output.h"
#include "platform/window_messages.h"
#include "tests/support/ci_environment.h"
#include "tests/platform/wayland/gb18030_text.h"
#include "tests/platform/wayland/sway_session.h"
#include "tests/platform/x11/xvfb_session.h"

namespace vellum::portal {
namespace {

using testing::ChildProcess;

class PortalKeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without the daemon nothing here can run: a developer's machine skips the tests, while CI
    // fails so that the gap is noticed.
    if (access("/usr/bin/dbus-daemon", X_OK) != 0) {
      if (vt::RunningUnderCi()) FAIL() << "dbus-daemon is not installed (scripts/install-deps.sh installs it)";
      GTEST_SKIP() << "dbus-daemon is not installed";
    }
    char tmpl[] = "/tmp/vellum-portal-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    // The "state" directory is not created here, so the backend has to create it before it can
    // keep a token.
    token_file_ = QString::fromStdString(dir_ + "/state/remote-desktop-token");
    // The daemon stays in the foreground to remain this process's child, and prints its address on
    // stdout, where the next line picks it up.
    ASSERT_TRUE(bus_daemon_.Start({"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=1"}, {}));
    ASSERT_TRUE(bus_daemon_.ReadLine(&address_, 5000));
    // Qt keeps connections by name and hands back an existing one for a known name. A fresh name
    // per test avoids getting a connection to an earlier test's bus.
    name_ = "vellum-test-" + std::to_string(++connections_);
  }
  void TearDown() override {
    QDBusConnection::disconnectFromBus(QString::fromStdString(name_));
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  void StartStandIn(std::vector<std::string> args = {}) {
    args.insert(args.begin(), PORTAL_STANDIN_EXE);
    ASSERT_TRUE(standin_.Start(args, {"DBUS_SESSION_BUS_ADDRESS=" + address_, "QT_QPA_PLATFORM=offscreen"}));
    std::string line;
    ASSERT_TRUE(standin_.ReadLine(&line, 5000));
    ASSERT_EQ(line, "READY");
  }

  QDBusConnection Bus() {
    return QDBusConnection::connectToBus(QString::fromStdString(address_), QString::fromStdString(name_));
  }

  std::unique_ptr<PortalKeyboardBackend> Open() {
    std::string error;
    auto b = PortalKeyboardBackend::Open(Bus(), token_file_, &error);
    EXPECT_NE(b, nullptr) << error;
    if (b) b->SetProblemReporter([this](const std::string& m) { problems_.push_back(m); });
    return b;
  }

  // Serves the event loop until the session leaves its start.
  void WaitWhileStarting(PortalKeyboardBackend& b) {
    // Also returns when the five seconds run out, so callers check the state afterwards.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (b.state() == PortalSession::State::kStarting && std::chrono::steady_clock::now() < end)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }

  // Stand-in lines until `last` (a line starting with it) or a quiet spell;
  // the event loop keeps running meanwhile.
  std::vector<std::string> Lines(const std::string& last, int quiet_ms = 400) {
    std::vector<std::string> lines;
    std::string line;
    // The limit is on silence, not on total time: each line received starts the quiet spell anew.
    // With an empty `last` the call returns only after such a spell.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(quiet_ms);
    while (std::chrono::steady_clock::now() < end) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      if (!standin_.ReadLine(&line, 5)) continue;
      lines.push_back(line);
      end = std::chrono::steady_clock::now() + std::chrono::milliseconds(quiet_ms);
      // Matches by prefix, so waiting for "CLOSE" would also stop at "CLOSED".
      if (!last.empty() && line.rfind(last, 0) == 0) break;
    }
    return lines;
  }

  void Type(KeyboardBackend& b, const std::string& utf8) {
    ScopedKeyboardBackend installed(b);
    HWND scanner = CreateMessageTarget([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    KeystrokeOutput out(scanner);
    bool high = false;
    // One byte above 0x7F is enough to have the whole text converted to GB18030; plain ASCII reads
    // the same in both encodings and goes through as it is.
    for (unsigned char c : utf8) high = high || c > 0x7F;
    out.TypeText((high ? testing::Gb18030(utf8) : utf8).c_str());
    DestroyMessageTarget(scanner);
  }

  // The stand-in lines a text with Enter must give.
  static std::vector<std::string> KeysymLines(const std::string& utf8) {
    std::vector<std::string> lines;
    auto add = [&](uint32_t sym) {
      char buf[32];
      for (int state : {1, 0}) {
        std::snprintf(buf, sizeof(buf), "KEYSYM %x %d", sym, state);
        lines.push_back(buf);
      }
    };
    // Characters below 0x100 are their own keysym, others get 0x01000000 added: "A" gives 41, "中"
    // (U+4E2D) gives 1004e2d. Each makes a press line (1) and a release line (0), and 0xFF0D at
    // the end is Enter.
    for (char32_t c : testing::Utf32(utf8)) add(c < 0x100 ? c : 0x01000000u | c);
    add(0xFF0D);
    return lines;
  }

  static std::vector<std::string> Only(const std::vector<std::string>& lines, const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& l : lines)
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
  }

  // A missing file reads as an empty string, which is how the tests recognise that no token was
  // kept.
  std::string ReadTokenFile() {
    QFile f(token_file_);
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toStdString() : std::string();
  }

  static inline int connections_ = 0;
  std::string dir_, address_, name_;
  QString token_file_;
  ChildProcess bus_daemon_, standin_;
  std::vector<std::string> problems_;
};

TEST_F(PortalKeyboardTest, TextsArriveAsKeysymsAndTheRestoreTokenSparesTheSecondDialog) {
  ASSERT_NO_FATAL_FAILURE(StartStandIn());
  const std::vector<std::string> texts = {"Ab1 ;~", "中文扫码", "𠀀€"};
  {
    auto b = Open();
    ASSERT_NE(b, nullptr);
    WaitWhileStarting(*b);
    ASSERT_EQ(b->state(), PortalSession::State::kReady);
    for (const auto& t : texts) Type(*b, t);
    // Stops at CREATE, the first line of a session, and discards it; the next call then gathers
    // SELECT, START and the key lines together.
    auto lines = Lines("CREATE", 100);
    lines = Lines("");
    EXPECT_EQ(Only(lines, "SELECT"), (std::vector<std::string>{"SELECT types=1 persist=2 restore=-"}));
    EXPECT_EQ(Only(lines, "START"), (std::vector<std::string>{"START dialog"}));
    std::vector<std::string> expected;
    for (const auto& t : texts)
      for (auto& l : KeysymLines(t)) expected.push_back(l);
    EXPECT_EQ(Only(lines, "KEYSYM"), expected);
    EXPECT_EQ(ReadTokenFile(), "token-1");
  }
  // The backend went out of scope with the block above, and that has to close its session on the
  // portal.
  EXPECT_EQ(Only(Lines("CLOSE"), "CLOSE"), (std::vector<std::string>{"CLOSE"}));
  // The next start offers the kept token: no dialog, and a fresh token is kept.
  auto b = Open();
  ASSERT_NE(b, nullptr);
  WaitWhileStarting(*b);
  ASSERT_EQ(b->state(), PortalSession::State::kReady);
  auto lines = Lines("START");
  EXPECT_EQ(Only(lines, "SELECT"), (std::vector<std::string>{"SELECT types=1 persist=2 restore=token-1"}));
  EXPECT_EQ(Only(lines, "START"), (std::vector<std::string>{"START restored"}));
  EXPECT_EQ(ReadTokenFile(), "token-2");
  EXPECT_TRUE(problems_.empty());
}

TEST_F(PortalKeyboardTest, TextsThatComeWhileTheDesktopAsksAreTypedOnceItAgrees) {
  ASSERT_NO_FATAL_FAILURE(StartStandIn());
  auto b = Open();
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->state(), PortalSession::State::kStarting);
  Type(*b, "early");
  // The loop has not been served since Open, so the session is still starting and the text has to
  // wait as one line.
  EXPECT_EQ(b->waiting_lines(), 1u);
  WaitWhileStarting(*b);
  EXPECT_EQ(Only(Lines(""), "KEYSYM"), KeysymLines("early"));
}

TEST_F(PortalKeyboardTest, RefusedPermissionIsToldOnceAndNothingIsTyped) {
  ASSERT_NO_FATAL_FAILURE(StartStandIn({"--refuse"}));
  auto b = Open();
  ASSERT_NE(b, nullptr);
  WaitWhileStarting(*b);
  EXPECT_EQ(b->state(), PortalSession::State::kRefused);
  Type(*b, "abc");
  Type(*b, "def");
  auto lines = Lines("");
  EXPECT_EQ(Only(lines, "START"), (std::vector<std::string>{"START refused"}));
  EXPECT_TRUE(Only(lines, "KEYSYM").empty());
  // Two texts were typed after the refusal, yet the user is told only once.
  ASSERT_EQ(problems_.size(), 1u);
  EXPECT_NE(problems_[0].find("refused"), std::string::npos) << problems_[0];
  EXPECT_EQ(ReadTokenFile(), "");
}

TEST_F(PortalKeyboardTest, SessionClosedByTheDesktopIsToldAndTheNextTextStartsAnotherOne) {
  ASSERT_NO_FATAL_FAILURE(StartStandIn({"--close-after", "3"}));
  auto b = Open();
  ASSERT_NE(b, nullptr);
  WaitWhileStarting(*b);
  ASSERT_EQ(b->state(), PortalSession::State::kReady);
  Type(*b, "abcdef");
  auto lines = Lines("CLOSED");
  // Drains the remaining key lines and keeps serving the loop, so the Closed signal is handled and
  // nothing of "abcdef" is left to mix with the lines of "next".
  lines = Lines("", 300);
  EXPECT_EQ(b->state(), PortalSession::State::kClosed);
  ASSERT_EQ(problems_.size(), 1u);
  EXPECT_NE(problems_[0].find("closed"), std::string::npos) << problems_[0];
  // The next text: a new session, started with the kept token, types it whole.
  Type(*b, "next");
  WaitWhileStarting(*b);
  EXPECT_EQ(b->state(), PortalSession::State::kReady);
  lines = Lines("");
  EXPECT_EQ(Only(lines, "START"), (std::vector<std::string>{"START restored"}));
  EXPECT_EQ(Only(lines, "KEYSYM"), KeysymLines("next"));
}

}  // namespace
}  // namespace vellum::portal

int main(int argc, char** argv) {
  // QtDBus and the event loop need an application object, so it is created before any test runs
  // and this program has its own main.
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
