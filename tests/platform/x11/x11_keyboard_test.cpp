// The X11 backend on a private Xvfb server: strokes typed through the keyboard
// interface arrive at a recording client that holds the focus.
#include "platform/linux/x11/x11_keyboard.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <chrono>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "platform/window_messages.h"
#include "tests/platform/x11/xvfb_session.h"
#include "tests/support/ci_environment.h"

namespace vellum::x11 {
namespace {

// GB 18030 bytes of a UTF-8 text.
std::string Gb18030Of(const std::string& utf8) {
  iconv_t cd = iconv_open("GB18030", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  std::string in = utf8, out(utf8.size() * 2 + 8, '\0');
  char* ip = in.data();
  char* op = out.data();
  size_t il = in.size(), ol = out.size();
  size_t rc = iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  if (rc == static_cast<size_t>(-1)) return {};
  out.resize(out.size() - ol);
  return out;
}

class X11KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override { Open(0, true); }

  // Starts the X server and a recorder that spends `press_ms` on each key
  // press and answers pings when `ping`.
  void Open(int press_ms, bool ping) {
    if (!testing::XvfbInstalled()) {
      if (vt::RunningUnderCi()) FAIL() << "Xvfb is not installed (scripts/install-deps.sh installs it)";
      GTEST_SKIP() << "Xvfb is not installed";
    }
    std::string error;
    ASSERT_TRUE(xvfb_.Start(&error)) << error;
    ASSERT_TRUE(recorder_.Start({X11_RECORDER_EXE, "60", std::to_string(press_ms), ping ? "ping" : "noping"},
                                {"DISPLAY=" + xvfb_.display()}));
    std::string line;
    ASSERT_TRUE(recorder_.ReadLine(&line, 10000)) << "recorder did not start";
    ASSERT_EQ(line.rfind("READY ", 0), 0u) << line;
    recorder_window_ = std::stoul(line.substr(6), nullptr, 16);
    keyboard_ = X11KeyboardBackend::Open(xvfb_.display().c_str(), &error);
    ASSERT_NE(keyboard_, nullptr) << error;
  }

  // Keys the way the keystroke output's key mode does.
  void TypeKeys(const std::string& text) {
    for (unsigned char c : text) {
      DWORD scan = keyboard_->OemKeyScan(c);
      ASSERT_NE(scan, OEM_KEY_SCAN_UNMAPPED) << c;
      BYTE vk = static_cast<BYTE>(keyboard_->MapVirtualKeyA(scan & 0xFFFF, MAPVK_VSC_TO_VK));
      bool shift = (scan >> 16) != 0;
      if (shift) keyboard_->KeybdEvent(VK_SHIFT, 0, 0, 0);
      keyboard_->KeybdEvent(vk, 0, 0, 0);
      keyboard_->KeybdEvent(vk, 0, KEYEVENTF_KEYUP, 0);
      if (shift) keyboard_->KeybdEvent(VK_SHIFT, 0, KEYEVENTF_KEYUP, 0);
    }
    keyboard_->KeybdEvent(VK_RETURN, 0, 0, 0);
    keyboard_->KeybdEvent(VK_RETURN, 0, KEYEVENTF_KEYUP, 0);
  }

  // Character messages the way character mode posts them.
  void PostCharacters(HWND focus, const std::string& bytes) {
    for (unsigned char b : bytes) EXPECT_TRUE(keyboard_->PostMessage(focus, WM_CHAR, b, 0));
    EXPECT_TRUE(keyboard_->PostMessage(focus, WM_KEYDOWN, VK_RETURN, 0));
  }

  std::vector<std::string> Texts(size_t count, int timeout_ms = 5000) {
    std::vector<std::string> texts;
    std::string line;
    while (texts.size() < count && recorder_.ReadLine(&line, timeout_ms))
      if (line.rfind("TEXT ", 0) == 0) texts.push_back(line.substr(5));
    return texts;
  }

  testing::XvfbSession xvfb_;
  testing::ChildProcess recorder_;
  unsigned long recorder_window_ = 0;
  std::unique_ptr<X11KeyboardBackend> keyboard_;
};

TEST_F(X11KeyboardTest, KeyModeTypesPrintableAsciiWithShiftWhereNeeded) {
  const std::vector<std::string> texts = {"ABC", "abc", "", "4006381333931", "Hello, World! #42 [x]{y} ~_+=?",
                                          "]C1 01(A)\\/;'\""};
  for (const auto& t : texts) TypeKeys(t);
  EXPECT_EQ(Texts(texts.size()), texts);
  // Shift is reported for capitals only.
  EXPECT_NE(keyboard_->OemKeyScan('A') >> 16, 0u);
  EXPECT_EQ(keyboard_->OemKeyScan('a') >> 16, 0u);
  EXPECT_EQ(keyboard_->OemKeyScan('A') & 0xFFFF, keyboard_->OemKeyScan('a') & 0xFFFF);
  EXPECT_EQ(keyboard_->MapVirtualKeyA(keyboard_->OemKeyScan('q') & 0xFFFF, MAPVK_VSC_TO_VK), UINT{'Q'});
  // No key for bytes above 127 or control codes.
  for (WORD c : {0x80, 0xB0, 0xFF, 0x01}) EXPECT_EQ(keyboard_->OemKeyScan(c), OEM_KEY_SCAN_UNMAPPED) << c;
}

TEST_F(X11KeyboardTest, CharacterModeTypesGb18030TextAsItsCharacters) {
  HWND focus = keyboard_->GetFocus();
  ASSERT_EQ(X11KeyboardBackend::XWindowOfHandle(focus), recorder_window_);
  PostCharacters(focus, "\xD6\xD0\xCE\xC4");              // 中文
  PostCharacters(focus, "No.\xB0\xA1 1");                   // No.啊 1
  PostCharacters(focus, "\x81\x30\x84\x36\xD6\xD0\xD6\xD0");  // ¥中中 (4-byte ¥)
  const std::vector<std::string> expected = {"中文", "No.啊 1", "¥中中"};
  EXPECT_EQ(Texts(expected.size()), expected);
  EXPECT_GT(keyboard_->temporary_bindings(), 0u);
  keyboard_->RestoreTemporaryBindings();
  EXPECT_EQ(keyboard_->temporary_bindings(), 0u);
}

// Receivers that take their time over each key press: the temporary keysym
// bindings must still hold when they finally look a key up.
struct SlowReceiver {
  int press_ms;
  bool answers_ping;
  size_t spare_keys;  // 0: all the layout leaves free
};

void PrintTo(const SlowReceiver& r, std::ostream* os) {
  *os << r.press_ms << " ms per key, " << (r.answers_ping ? "answers pings" : "no pings") << ", "
      << (r.spare_keys ? std::to_string(r.spare_keys) : std::string("all")) << " spare keys";
}

class SlowReceiverTest : public X11KeyboardTest, public ::testing::WithParamInterface<SlowReceiver> {
 protected:
  void SetUp() override { Open(GetParam().press_ms, GetParam().answers_ping); }
};

TEST_P(SlowReceiverTest, ChineseTextsArriveExactly) {
  // 80 characters, 63 of them different, a 20-character address, then the
  // first text again.
  const std::string long_text =
      "扫码盒把解码后的文字逐字输入到当前窗口，每段文字之后再按一次回车键。"
      "收银台、表格和网页表单都能直接接收，不需要另外安装驱动程序或输入法。"
      "汉字和数字混排也都正确。";
  const std::string address = "北京市海淀区中关村南大街27号院13号楼";
  std::vector<std::string> texts = {long_text, address, long_text};
  // Without pings the strokes wait a while after a key is bound anew; texts
  // whose characters fit the spare keys need no new binding while typed.
  if (!GetParam().answers_ping) texts = {address, "扫码盒把解码后的文字", address};
  if (GetParam().spare_keys > 0) keyboard_->set_spare_keycode_limit(GetParam().spare_keys);
  keyboard_->barrier().set_fallback(std::chrono::milliseconds(400));
  HWND focus = keyboard_->GetFocus();
  ASSERT_EQ(X11KeyboardBackend::XWindowOfHandle(focus), recorder_window_);
  for (const std::string& t : texts) {
    const std::string gb = Gb18030Of(t);
    ASSERT_FALSE(gb.empty());
    PostCharacters(focus, gb);
  }
  EXPECT_EQ(Texts(texts.size(), 20000), texts);
  EXPECT_EQ(keyboard_->barrier().target_answers_ping(), GetParam().answers_ping);
}

// The usual toolkits answer pings; with only 8 spare keys nearly every
// character rebinds one.
INSTANTIATE_TEST_SUITE_P(Receivers, SlowReceiverTest,
                         ::testing::Values(SlowReceiver{5, true, 0}, SlowReceiver{20, true, 0},
                                           SlowReceiver{5, true, 8}, SlowReceiver{20, false, 0}),
                         [](const ::testing::TestParamInfo<SlowReceiver>& info) {
                           const SlowReceiver& r = info.param;
                           return std::to_string(r.press_ms) + "msPerKey" + (r.answers_ping ? "" : "NoPing") +
                                  (r.spare_keys ? std::to_string(r.spare_keys) + "SpareKeys" : "");
                         });

TEST_F(X11KeyboardTest, FocusLookupAndOwnWindows) {
  HWND fg = keyboard_->GetForegroundWindow();
  EXPECT_EQ(X11KeyboardBackend::XWindowOfHandle(fg), recorder_window_);
  EXPECT_NE(keyboard_->GetWindowThreadProcessId(fg, nullptr), 0u);
  EXPECT_TRUE(keyboard_->AttachThreadInput(1, 2, TRUE));
  // When the focused window is one of ours, the scanner window's handle comes back.
  HWND mine = reinterpret_cast<HWND>(std::uintptr_t{7});
  keyboard_->SetOwnWindowResolver([&](unsigned long w) { return w == recorder_window_ ? mine : nullptr; });
  EXPECT_EQ(keyboard_->GetForegroundWindow(), mine);
  // A message for a window that does not have the focus types nothing.
  HWND elsewhere = X11KeyboardBackend::HandleOfXWindow(recorder_window_ + 1);
  EXPECT_FALSE(keyboard_->PostMessage(elsewhere, WM_CHAR, 'z', 0));
  EXPECT_FALSE(keyboard_->PostMessage(elsewhere, WM_KEYDOWN, VK_RETURN, 0));
  EXPECT_TRUE(keyboard_->PostMessage(fg, WM_KEYDOWN, VK_RETURN, 0));
  EXPECT_EQ(Texts(1), std::vector<std::string>{""}) << "only the Enter for the focused window arrived";
  // Posting to something that is not an X window is refused.
  EXPECT_FALSE(keyboard_->PostMessage(mine, WM_CHAR, 'a', 0));
  EXPECT_FALSE(keyboard_->PostMessage(nullptr, WM_CHAR, 'a', 0));
}

TEST(X11KeyboardOpen, NoDisplayIsReportedNotFatal) {
  std::string error;
  auto kb = X11KeyboardBackend::Open(":987", &error);
  EXPECT_EQ(kb, nullptr);
  EXPECT_NE(error.find("cannot open X display"), std::string::npos) << error;
}

TEST(X11Session, ProbeNamesMissingDisplayAndWayland) {
  struct Case {
    const char* display;
    const char* wayland;
    const char* type;
    bool has_x, wayland_session;
    const char* says;
  };
  const Case cases[] = {
      {nullptr, nullptr, nullptr, false, false, "no X display"},
      {":0", nullptr, "x11", true, false, ""},
      {":0", "wayland-0", "wayland", true, true, "Wayland"},
      {":0", nullptr, "wayland", true, true, "Wayland"},
  };
  auto set = [](const char* name, const char* v) { v ? setenv(name, v, 1) : unsetenv(name); };
  const char* saved[3] = {std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"), std::getenv("XDG_SESSION_TYPE")};
  std::string keep[3];
  for (int i = 0; i < 3; ++i) keep[i] = saved[i] ? saved[i] : "";
  for (const Case& c : cases) {
    set("DISPLAY", c.display);
    set("WAYLAND_DISPLAY", c.wayland);
    set("XDG_SESSION_TYPE", c.type);
    SessionReport r = ProbeSession();
    EXPECT_EQ(r.has_x_display, c.has_x) << c.says;
    EXPECT_EQ(r.wayland, c.wayland_session) << c.says;
    if (*c.says) {
      EXPECT_NE(r.message.find(c.says), std::string::npos) << r.message;
    } else {
      EXPECT_TRUE(r.message.empty()) << r.message;
    }
  }
  set("DISPLAY", saved[0] ? keep[0].c_str() : nullptr);
  set("WAYLAND_DISPLAY", saved[1] ? keep[1].c_str() : nullptr);
  set("XDG_SESSION_TYPE", saved[2] ? keep[2].c_str() : nullptr);
}

}  // namespace
}  // namespace vellum::x11
