// The order in which the backends are tried for a session, and the setting
// that forces one.
#include "app/keystroke/keystroke_backend_choice.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vellum::keystroke {
namespace {

using K = BackendKind;

TEST(KeystrokeChoice, SessionDecidesTheOrderAndASettingForcesOne) {
  struct Case {
    bool wayland, x_display;
    const char* setting;
    std::vector<K> order;
  } cases[] = {
      {false, true, "", {K::kXTest}},
      {true, true, "auto", {K::kWayland, K::kPortal, K::kXTest}},  // XWayland last
      {true, false, "", {K::kWayland, K::kPortal}},
      {false, false, "", {}},
      {true, true, "xtest", {K::kXTest}},
      {false, true, "portal", {K::kPortal}},
      {false, true, "wayland", {K::kWayland}},
      {true, true, "none", {}},
  };
  for (const Case& c : cases) {
    std::optional<K> forced;
    ASSERT_TRUE(ParseBackendSetting(c.setting, &forced)) << c.setting;
    EXPECT_EQ(CandidateBackends({c.wayland, c.x_display}, forced), c.order) << c.setting << " " << c.wayland;
  }
  std::optional<K> forced;
  EXPECT_FALSE(ParseBackendSetting("gnome", &forced));
}

TEST(KeystrokeChoice, NoSessionAtAllIsToldAndAForcedBackendDoesNotFallBack) {
  setenv("DISPLAY", "", 1);
  setenv("WAYLAND_DISPLAY", "", 1);
  setenv("XDG_SESSION_TYPE", "tty", 1);
  KeystrokeChoice none = ChooseKeystrokeBackend("");
  EXPECT_EQ(none.backend, nullptr);
  EXPECT_NE(none.warning.find("not typed"), std::string::npos) << none.warning;
  // Forced onto a compositor that is not there: off, and said why.
  setenv("WAYLAND_DISPLAY", "/nonexistent/wayland-9", 1);
  KeystrokeChoice forced = ChooseKeystrokeBackend("wayland");
  EXPECT_EQ(forced.backend, nullptr);
  EXPECT_NE(forced.warning.find("Wayland"), std::string::npos) << forced.warning;
  KeystrokeChoice unknown = ChooseKeystrokeBackend("gnome");
  EXPECT_EQ(unknown.backend, nullptr);
  EXPECT_NE(unknown.warning.find("unknown"), std::string::npos);
  // Told to type nothing: nothing to warn about.
  EXPECT_TRUE(ChooseKeystrokeBackend("none").warning.empty());
}

}  // namespace
}  // namespace vellum::keystroke
