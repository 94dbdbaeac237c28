/*
 * Turns lists of program arguments into AppOptions values and compares the fields with what each
 * list should give. A non-empty error marks a refused command line, so the tests look at it before
 * they trust other fields. The help page and the typed-text reading can also come from environment
 * variables, which belong to the whole test process; the tests therefore set or unset them before
 * parsing and unset them again afterwards.
 */
#include "app/vellumapp/app_options.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vellumapp {
namespace {

TEST(AppOptions, CommandLines) {
  unsetenv("VELLUM_HELP_URL");
  struct Case {
    QStringList args;
    bool ok;
    bool simulate;
    int images;
    int command;
    int frames;
    int hold;
  };
  // An absent option leaves its default: command -1, frames 1, hold 0. With "--simulate a.png
  // --frames 3" the row expects one image and three frames, while command and hold keep their
  // defaults.
  const Case cases[] = {
      {{"vellumapp"}, true, false, 0, -1, 1, 0},
      {{"vellumapp", "--simulate", "a.png", "b.png"}, true, true, 2, -1, 1, 0},
      {{"vellumapp", "--simulate", "a.png", "--frames", "3"}, true, true, 1, -1, 3, 0},
      {{"vellumapp", "--simulate", "a.png", "--hold", "5000"}, true, true, 1, -1, 1, 5000},
      {{"vellumapp", "--command", "32777"}, true, false, 0, 32777, 1, 0},
      {{"vellumapp", "--command"}, false, false, 0, -1, 1, 0},
      {{"vellumapp", "--command", "x1"}, false, false, 0, -1, 1, 0},
      {{"vellumapp", "--frames", "0"}, false, false, 0, -1, 1, 0},
      {{"vellumapp", "--hold", "-5"}, false, false, 0, -1, 1, 0},
      {{"vellumapp", "--what"}, false, false, 0, -1, 1, 0},
      {{"vellumapp", "--simulate"}, false, true, 0, -1, 1, 0},  // nothing to show
      {{"vellumapp", "--simulate", "--hold", "5000"}, false, true, 0, -1, 1, 5000},
  };
  for (const Case& c : cases) {
    AppOptions o = ParseAppOptions(c.args);
    const std::string name = c.args.join(' ').toStdString();
    EXPECT_EQ(o.error.isEmpty(), c.ok) << name << ": " << o.error.toStdString();
    // A refused line is checked for its error alone. The numbers in rows with ok false, such as
    // the 5000 in the last row, are never compared.
    if (!c.ok) continue;
    EXPECT_EQ(o.simulate, c.simulate) << name;
    EXPECT_EQ(o.images.size(), c.images) << name;
    EXPECT_EQ(o.command, c.command) << name;
    EXPECT_EQ(o.frames_each, c.frames) << name;
    EXPECT_EQ(o.hold_ms, c.hold) << name;
  }
}

TEST(AppOptions, UsageListsEveryOption) {
  const std::string usage = UsageText().toStdString();
  // A new option has to be added to this list by hand; the test cannot notice one that is missing
  // from both the list and the usage text.
  for (const char* option : {"--simulate", "--frames", "--hold", "--command", "--settings", "--about", "--show-menu",
                             "--help-url", "--config-server=", "--config-server-fallback=", "--config-ca-file=",
                             "--typed-text=", "--help"})
    EXPECT_NE(usage.find(option), std::string::npos) << option;
}

TEST(AppOptions, TypedTextReadingFromOptionThenEnvironment) {
  unsetenv("VELLUM_TYPED_TEXT");
  EXPECT_EQ(ParseAppOptions({"vellumapp"}).text_reading, TextReading::kAuto);
  EXPECT_EQ(ParseAppOptions({"vellumapp", "--typed-text=utf-8"}).text_reading, TextReading::kUtf8);
  EXPECT_FALSE(ParseAppOptions({"vellumapp", "--typed-text=latin1"}).error.isEmpty());
  setenv("VELLUM_TYPED_TEXT", "gb18030", 1);
  EXPECT_EQ(ParseAppOptions({"vellumapp"}).text_reading, TextReading::kGb18030);
  // The variable still says gb18030 here, so an explicit "auto" must count as a given option and
  // not as "nothing chosen".
  EXPECT_EQ(ParseAppOptions({"vellumapp", "--typed-text=auto"}).text_reading, TextReading::kAuto);
  unsetenv("VELLUM_TYPED_TEXT");
}

TEST(AppOptions, HelpPageFromOptionThenEnvironmentThenDefault) {
  unsetenv("VELLUM_HELP_URL");
  EXPECT_EQ(ParseAppOptions({"vellumapp"}).help_url.toStdString(), kDefaultHelpUrl);
  setenv("VELLUM_HELP_URL", "https://env.test/help", 1);
  EXPECT_EQ(ParseAppOptions({"vellumapp"}).help_url.toStdString(), "https://env.test/help");
  // The variable is still set at this point, which shows that the option wins over it.
  EXPECT_EQ(ParseAppOptions({"vellumapp", "--help-url", "https://opt.test/"}).help_url.toStdString(),
            "https://opt.test/");
  unsetenv("VELLUM_HELP_URL");
  AppOptions shows = ParseAppOptions({"vellumapp", "--settings", "--about", "--show-menu"});
  EXPECT_TRUE(shows.show_settings && shows.show_about && shows.show_menu);
  EXPECT_TRUE(ParseAppOptions({"vellumapp", "--help"}).print_usage);
}

}  // namespace
}  // namespace vellumapp
