// The keystroke output's strokes and character messages, gathered back into
// lines by the base of the character-typing backends: every printable ASCII
// byte through key mode, GB 18030 through character mode, nothing while one of
// our own windows has the focus.
#include "platform/linux/typing/line_typing_backend.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/keystroke/keystroke_output.h"
#include "platform/window_messages.h"
#include "tests/platform/wayland/gb18030_text.h"

namespace vellum::typing {
namespace {

// One TypeLine call as it was made. Comparing enter as well as text makes a line with a missing or
// unwanted Enter fail.
struct Line {
  std::u32string text;
  bool enter;
  bool operator==(const Line& o) const { return text == o.text && enter == o.enter; }
};

class RecordingBackend : public LineTypingBackend {
 public:
  std::vector<Line> lines;

 protected:
  bool TypeLine(const std::u32string& text, bool enter) override {
    lines.push_back({text, enter});
    return true;
  }
};

class LineTypingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The window ignores its messages; the tests need only its handle, for KeystrokeOutput and as
    // the "own window" in the focus test.
    scanner_ = CreateMessageTarget([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
  }
  void TearDown() override { DestroyMessageTarget(scanner_); }

  HWND scanner_ = nullptr;
  RecordingBackend backend_;
};

TEST_F(LineTypingTest, KeyModeGivesBackEveryPrintableAsciiCharacter) {
  ScopedKeyboardBackend installed(backend_);
  KeystrokeOutput out(scanner_);
  std::string all;
  // 0x20 to 0x7E, 95 characters; 0x7F (DEL) is left out.
  for (int c = 0x20; c < 0x7F; ++c) all += static_cast<char>(c);
  // The empty text is a case of its own: it must still give one line, holding nothing but Enter.
  for (const std::string& t : {all, std::string("ABC"), std::string("]C1 01(A)\\/;'\""), std::string()}) {
    backend_.lines.clear();
    out.TypeText(t.c_str());
    ASSERT_EQ(backend_.lines.size(), 1u) << t;
    EXPECT_EQ(backend_.lines[0], (Line{std::u32string(t.begin(), t.end()), true})) << t;
  }
}

TEST_F(LineTypingTest, CharacterModeDecodesTwoAndFourByteGb18030) {
  ScopedKeyboardBackend installed(backend_);
  KeystrokeOutput out(scanner_);
  const std::string utf8 = "扫码ABC 𠀀€é中文";
  const std::string gb = testing::Gb18030(utf8);
  // An empty result means the conversion failed, which would otherwise look like a decoding error
  // below.
  ASSERT_FALSE(gb.empty());
  out.TypeText(gb.c_str());
  ASSERT_EQ(backend_.lines.size(), 1u);
  EXPECT_EQ(backend_.lines[0], (Line{testing::Utf32(utf8), true}));
}

TEST_F(LineTypingTest, NothingIsTypedWhileOurOwnWindowHasTheFocus) {
  ScopedKeyboardBackend installed(backend_);
  KeystrokeOutput out(scanner_);
  bool own = true;
  // The probe captures own by reference, so changing the variable below changes its next answer.
  backend_.SetOwnFocusProbe([&] { return own ? scanner_ : nullptr; });
  out.TypeText("abc");
  EXPECT_TRUE(backend_.lines.empty());
  own = false;
  out.TypeText("abc");
  // Exactly one line also shows that the text refused earlier was not kept and typed late.
  EXPECT_EQ(backend_.lines.size(), 1u);
}

TEST_F(LineTypingTest, CharactersLeftWithoutEnterAreTypedBeforeTheNextText) {
  backend_.PostMessage(LineTypingBackend::ForeignFocusWindow(), WM_CHAR, 'x', 0);
  // 0xD6 is the lead byte of a two-byte character whose second byte never comes; it must not show
  // up in the line.
  backend_.PostMessage(LineTypingBackend::ForeignFocusWindow(), WM_CHAR, 0xD6, 0);  // half a character
  EXPECT_EQ(backend_.PostMessage(reinterpret_cast<HWND>(0x1234), WM_CHAR, 'y', 0), FALSE);
  // No Enter was sent, so the waiting "x" is expected as a line with enter false once this call
  // has been made.
  backend_.GetForegroundWindow();
  ASSERT_EQ(backend_.lines.size(), 1u);
  EXPECT_EQ(backend_.lines[0], (Line{U"x", false}));
}

}  // namespace
}  // namespace vellum::typing
