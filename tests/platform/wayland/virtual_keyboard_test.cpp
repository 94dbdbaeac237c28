// The virtual-keyboard backend under a private headless sway: texts typed
// through the keystroke output arrive, each exactly once and followed by Enter,
// at a recording Wayland client of ours that holds the focus.
#include "platform/linux/wayland/virtual_keyboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/keystroke/keystroke_output.h"
#include "platform/window_messages.h"
#include "tests/support/ci_environment.h"
#include "tests/platform/wayland/gb18030_text.h"
#include "tests/platform/wayland/sway_session.h"
#include "tests/platform/x11/xvfb_session.h"

namespace vellum::wayland {
namespace {

class VirtualKeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::SwayInstalled()) {
      if (vt::RunningUnderCi()) FAIL() << "sway is not installed (scripts/install-deps.sh installs it)";
      GTEST_SKIP() << "sway is not installed";
    }
    std::string error;
    ASSERT_TRUE(sway_.Start(&error)) << error;
    scanner_ = CreateMessageTarget([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
  }
  void TearDown() override {
    if (scanner_) DestroyMessageTarget(scanner_);
  }

  // Starts the recorder (spending `delay_ms` on every key) and waits for its focus.
  void StartRecorder(int delay_ms) {
    // A headless compositor has no keyboard of its own: the seat offers one
    // once the virtual keyboard exists.
    std::string error;
    keyboard_ = VirtualKeyboardBackend::Open(sway_.socket_path().c_str(), &error);
    ASSERT_NE(keyboard_, nullptr) << error;
    keyboard_->SetProblemReporter([this](const std::string& m) { problems_.push_back(m); });
    ASSERT_TRUE(recorder_.Start({WAYLAND_RECORDER_EXE, "60", std::to_string(delay_ms)},
                                {"WAYLAND_DISPLAY=" + sway_.socket_path(), "XDG_RUNTIME_DIR=" + sway_.runtime_dir()}));
    std::string line;
    while (recorder_.ReadLine(&line, 10000))
      if (line == "READY") break;
    ASSERT_EQ(line, "READY") << sway_.Log();
  }

  // The texts the recorder saw, until `count` arrived or it went quiet.
  std::vector<std::string> Texts(size_t count, int quiet_ms = 5000) {
    std::vector<std::string> texts;
    std::string line;
    while (texts.size() < count && recorder_.ReadLine(&line, quiet_ms))
      if (line.rfind("TEXT ", 0) == 0) texts.push_back(line.substr(5));
    return texts;
  }

  // Anything the recorder reports as a text after the expected ones.
  std::vector<std::string> ExtraTexts() { return Texts(100, 300); }

  void Type(const std::vector<std::string>& utf8_texts) {
    ScopedKeyboardBackend installed(*keyboard_);
    KeystrokeOutput out(scanner_);
    for (const std::string& t : utf8_texts) {
      bool high = false;
      for (unsigned char c : t) high = high || c > 0x7F;
      const std::string bytes = high ? testing::Gb18030(t) : t;
      ASSERT_FALSE(high && bytes.empty()) << t;
      out.TypeText(bytes.c_str());
    }
  }

  testing::SwaySession sway_;
  testing::ChildProcess recorder_;
  std::unique_ptr<VirtualKeyboardBackend> keyboard_;
  std::vector<std::string> problems_;
  HWND scanner_ = nullptr;
};

TEST_F(VirtualKeyboardTest, AsciiAndGb18030TextsArriveOnceEachWithEnter) {
  ASSERT_NO_FATAL_FAILURE(StartRecorder(0));
  const std::vector<std::string> texts = {
      "ABC",
      "abc",
      "",
      "4006381333931",
      "Hello, World! #42 [x]{y} ~_+=?",
      "]C1 01(A)\\/;'\"",
      "中文扫码",                // two-byte GB 18030
      "𠀀𠀁 €é",                 // four-byte (outside the BMP) and two-byte symbols
      "订单号：A-1024，数量 3",  // mixed
  };
  Type(texts);
  EXPECT_EQ(Texts(texts.size()), texts);
  EXPECT_TRUE(ExtraTexts().empty());
  EXPECT_TRUE(problems_.empty());
}

TEST_F(VirtualKeyboardTest, LongTextWithManyDistinctCharactersArrivesWhole) {
  ASSERT_NO_FATAL_FAILURE(StartRecorder(0));
  std::u32string chars;
  for (char32_t c = 0x4E00; c < 0x4E00 + 600; ++c) chars += c;  // more than two keymaps hold
  chars += U"ABCxyz0123";
  const std::string text = testing::Utf8(chars);
  const int before = keyboard_->keymaps_uploaded();
  Type({text, "end"});
  EXPECT_EQ(Texts(2), (std::vector<std::string>{text, "end"}));
  EXPECT_GE(keyboard_->keymaps_uploaded() - before, 4);
  EXPECT_TRUE(ExtraTexts().empty());
}

TEST_F(VirtualKeyboardTest, SlowReceiverStillGetsEveryCharacterInOrder) {
  ASSERT_NO_FATAL_FAILURE(StartRecorder(20));  // 20 ms on every key
  const std::vector<std::string> texts = {"Slow-1 中文", "𠀀x二", "ab"};
  Type(texts);
  EXPECT_EQ(Texts(texts.size(), 8000), texts);
  EXPECT_TRUE(ExtraTexts().empty());
}

TEST_F(VirtualKeyboardTest, LostCompositorIsToldOnceAndNothingIsClaimedTyped) {
  ASSERT_NO_FATAL_FAILURE(StartRecorder(0));
  Type({"before"});
  EXPECT_EQ(Texts(1), (std::vector<std::string>{"before"}));
  sway_.Stop();
  Type({"after-1", "after-2"});
  ASSERT_EQ(problems_.size(), 1u);
  EXPECT_NE(problems_[0].find("not typed"), std::string::npos) << problems_[0];
}

}  // namespace
}  // namespace vellum::wayland
