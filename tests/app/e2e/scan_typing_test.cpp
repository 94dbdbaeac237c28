// End to end under a private X server: vellumapp --simulate shows rendered
// symbols to the simulated scan box, and the decoded texts, each followed by
// Enter, arrive at a recording X client that holds the focus.
#include <gtest/gtest.h>
#include <signal.h>
#include <zint.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/platform/x11/xvfb_session.h"
#include "tests/support/ci_environment.h"
#include "tests/support/symbol_render.h"

namespace {

using vellum::testing::ChildProcess;
using vellum::testing::XvfbSession;

// The bytes given to the encoder are kept apart from the text expected at the recorder because the
// two can differ. The GB 18030 row encodes D6 D0 for the character that arrives as the UTF-8 bytes
// E4 B8 AD.
struct Symbol {
  int zint_type;
  std::string data;
  std::string expected_utf8;  // what the recorder reads
};

class ScanTypingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Checked before the folder is made, so a skipped or failed start leaves base_ empty. Under CI
    // a missing X server is a failure, since a skip there would hide that these tests never ran.
    if (!vellum::testing::XvfbInstalled()) {
      if (vt::RunningUnderCi()) FAIL() << "Xvfb is not installed (scripts/install-deps.sh installs it)";
      GTEST_SKIP() << "Xvfb is not installed";
    }
    char tmpl[] = "/tmp/vellumapp-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    base_ = tmpl;
    std::string error;
    ASSERT_TRUE(xvfb_.Start(&error)) << error;
    ASSERT_TRUE(recorder_.Start({X11_RECORDER_EXE, "60"}, {"DISPLAY=" + xvfb_.display()}));
    std::string line;
    // No test may type before the recorder has printed its READY line, or the first keys could be
    // lost. rfind with position 0 is a prefix test, so whatever follows READY is accepted.
    ASSERT_TRUE(recorder_.ReadLine(&line, 10000));
    ASSERT_EQ(line.rfind("READY ", 0), 0u) << line;
  }
  void TearDown() override {
    // TearDown also runs after SetUp was left early, when base_ may still be empty.
    if (!base_.empty()) std::filesystem::remove_all(base_);
  }

  std::string Frame(const Symbol& s, const std::string& name) {
    vt::ZintOptions o;
    vt::SymbolMatrix m = vt::MustEncode(s.zint_type, s.data, o);
    vt::Placement p;
    // Module width in pixels: 5 for QR codes, 2 for the other types used here.
    p.modulePx = s.zint_type == BARCODE_QRCODE ? 5.0 : 2.0;
    vt::GreyImage img = vt::RenderToFrame(m, p);
    std::string path = base_ + "/" + name + ".pgm";
    EXPECT_TRUE(vt::WritePgm(img, path));
    return path;
  }

  // Runs the simulation; returns its status, fills the texts the recorder got
  // and the texts vellumapp printed.
  int Run(const std::vector<std::string>& args, std::vector<std::string>* typed, std::vector<std::string>* printed) {
    // The program's output is read to its end before its status is collected, and only then is the
    // recorder read. Its lines wait in the pipe meanwhile, so texts typed early are still found.
    ChildProcess app;
    std::vector<std::string> argv = {VELLUMAPP_EXE, "--simulate"};
    argv.insert(argv.end(), args.begin(), args.end());
    EXPECT_TRUE(app.Start(argv, {"DISPLAY=" + xvfb_.display(), "VELLUM_RUNTIME_DIR=" + base_ + "/rt",
                                 "QT_QPA_PLATFORM=xcb", "WAYLAND_DISPLAY=", "XDG_SESSION_TYPE=x11",
                                 "LSAN_OPTIONS=suppressions=" LSAN_SUPPRESSIONS}));
    *printed = app.ReadAll(40000);
    int status = app.Wait(10000);
    std::string line;
    // The recorder keeps running between calls, so the end of its output cannot mark the end of
    // the texts; 1.5 seconds without a line does. The five characters of the prefix are cut off:
    // "TEXT HELD-7" is stored as "HELD-7".
    while (recorder_.ReadLine(&line, 1500))
      if (line.rfind("TEXT ", 0) == 0) typed->push_back(line.substr(5));
    return status;
  }

  int ForeignKeysyms() { return vellum::testing::ForeignKeysymCount(xvfb_.display()); }

  // Counts whole-line matches, so a line that merely contains the text does not count.
  static int CountOf(const std::vector<std::string>& v, const std::string& s) {
    return static_cast<int>(std::count(v.begin(), v.end(), s));
  }

  std::string base_;
  XvfbSession xvfb_;
  ChildProcess recorder_;
};

TEST_F(ScanTypingTest, EachShownSymbolIsTypedOnceFollowedByEnter) {
  const std::vector<Symbol> symbols = {
      {BARCODE_QRCODE, "VELLUM-QR-0042", "VELLUM-QR-0042"},
      {BARCODE_CODE128, "Code128 Ab-9", "Code128 Ab-9"},
      {BARCODE_QRCODE, "\xD6\xD0\xCE\xC4\xB1\xE0\xC2\xEB", "中文编码"},  // GB 18030 bytes
      {BARCODE_QRCODE, "\xE4\xB8\xAD\xE6\x96\x87", "中文"},                  // UTF-8 bytes, as phones make them
  };
  std::vector<std::string> files;
  const char* names[] = {"qr", "code128", "gb18030", "utf8"};
  // symbols and names run in parallel; a new symbol needs a name at the same index.
  for (size_t i = 0; i < symbols.size(); ++i) files.push_back(Frame(symbols[i], names[i]));
  std::vector<std::string> typed, printed;
  EXPECT_EQ(Run(files, &typed, &printed), 0);
  std::vector<std::string> expected;
  for (const auto& s : symbols) expected.push_back(s.expected_utf8);
  // Comparing whole vectors checks order and number together: a text typed twice, or one left out,
  // fails here.
  EXPECT_EQ(typed, expected) << "typed exactly once each, in order";
  for (const auto& s : symbols) EXPECT_EQ(CountOf(printed, s.expected_utf8), 1) << s.expected_utf8;
}

TEST_F(ScanTypingTest, AHeldSymbolIsRetypedEveryTwoSeconds) {
  const Symbol qr{BARCODE_QRCODE, "HELD-7", "HELD-7"};
  std::vector<std::string> typed, printed;
  EXPECT_EQ(Run({Frame(qr, "held"), "--hold", "5000"}, &typed, &printed), 0);
  // Typed at once, then again after each 2-second pause while still held.
  const int n = CountOf(typed, "HELD-7");
  // A 5-second hold with 2-second pauses gives texts at about 0, 2 and 4 seconds, so three are
  // expected. One more or one fewer is allowed for timing.
  EXPECT_GE(n, 2);
  EXPECT_LE(n, 4);
  EXPECT_EQ(static_cast<int>(typed.size()), n) << "nothing else arrived";
}

TEST_F(ScanTypingTest, AnImageWithoutSymbolEndsWithStatusOne) {
  vt::GreyImage blank(640, 480, 200);
  const std::string path = base_ + "/blank.pgm";
  ASSERT_TRUE(vt::WritePgm(blank, path));
  std::vector<std::string> typed, printed;
  EXPECT_EQ(Run({path}, &typed, &printed), 1);
  EXPECT_TRUE(typed.empty());
}

TEST_F(ScanTypingTest, SigtermEndsTheApplicationTheNormalWay) {
  const Symbol qr{BARCODE_QRCODE, "\xD6\xD0\xCE\xC4", "中文"};  // GB 18030 bytes
  ChildProcess app;
  // The 60-second hold outlasts the 20-second wait for the text, so the program is still busy when
  // the signal is sent and a status of 0 cannot come from the simulation simply finishing.
  ASSERT_TRUE(app.Start({VELLUMAPP_EXE, "--simulate", Frame(qr, "held"), "--hold", "60000"},
                        {"DISPLAY=" + xvfb_.display(), "VELLUM_RUNTIME_DIR=" + base_ + "/rt", "QT_QPA_PLATFORM=xcb",
                         "WAYLAND_DISPLAY=", "XDG_SESSION_TYPE=x11",
                         "LSAN_OPTIONS=suppressions=" LSAN_SUPPRESSIONS}));
  std::string line;
  // Other recorder lines are skipped; the loop ends at the first matching text or when no line
  // arrives in time.
  bool typed = false;
  while (!typed && recorder_.ReadLine(&line, 20000)) typed = line == "TEXT 中文";
  ASSERT_TRUE(typed) << "the held symbol was not typed";
  // Bindings must exist before the signal, otherwise the count of 0 after the exit would prove
  // nothing.
  EXPECT_GT(ForeignKeysyms(), 0) << "the characters were typed through temporary bindings";
  ASSERT_EQ(kill(app.pid(), SIGTERM), 0);
  EXPECT_EQ(app.Wait(10000), 0) << "the normal exit, not death by the signal";
  EXPECT_EQ(ForeignKeysyms(), 0) << "the temporary bindings are given back";
}

}  // namespace

