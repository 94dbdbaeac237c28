/*
 * Drives the settings panel against the fake device and compares three things: the setter calls
 * that reach the camera, the slider positions and the texts beside them. The fake keeps one shared
 * log, so the tests that build a panel reset it first, and clear it again where their own
 * preparation could leave entries. A user's move and the defaults button both send all seven
 * settings, whereas a slider set from code sends none.
 */
#include "app/vellumapp/settings_panel.h"

#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

#include "tests/app/logic/fake_device.h"

namespace vellumapp {
namespace {

using Log = std::vector<std::string>;

Log CameraCalls() {
  Log out;
  // rfind with position 0 can match only at the start, so this keeps the entries beginning with
  // "Set", in call order, and other device calls do not disturb the comparisons.
  for (const auto& e : fake_device::state().log)
    if (e.rfind("Set", 0) == 0) out.push_back(e);
  return out;
}

TEST(SettingsPanel, RowsCarryTheirCaptionsIdsAndDefaults) {
  struct Row {
    int slider, text;
    const char* caption;
    int def;
  };
  // Row order is not sending order: gamma is row 2 and sharpness row 4, yet the tests below expect
  // SetSharpness before SetGamma.
  const Row expected[] = {{1001, 1008, "亮度", 0},     {1002, 1009, "对比度", 32}, {1003, 1010, "伽马值", 180},
                          {1004, 1011, "白平衡", 4280}, {1005, 1012, "锐度", 0},    {1006, 1013, "饱和度", 0},
                          {1007, 1014, "色调", 0}};
  const auto& rows = SettingRows();
  for (int i = 0; i < kCameraSettingCount; ++i) {
    EXPECT_EQ(rows[i].slider_id, expected[i].slider);
    EXPECT_EQ(rows[i].text_id, expected[i].text);
    EXPECT_STREQ(rows[i].caption, expected[i].caption);
    EXPECT_EQ(rows[i].default_value, expected[i].def);
    // Ranges hold the default, so the defaults button never shows a clamped value.
    EXPECT_LE(rows[i].fallback_range.minimum, rows[i].default_value) << rows[i].caption;
    EXPECT_GE(rows[i].fallback_range.maximum, rows[i].default_value) << rows[i].caption;
  }
}

TEST(SettingsPanel, DefaultsButtonSetsCameraThenSlidersThenTexts) {
  fake_device::Reset();
  SettingsPanel panel(&fake_device::Api());
  // 7 is no setting's default, so the click has positions to bring back.
  for (int i = 0; i < kCameraSettingCount; ++i) panel.slider(static_cast<CameraSetting>(i))->setValue(7);
  fake_device::state().log.clear();
  QTest::mouseClick(panel.defaultsButton(), Qt::LeftButton);
  EXPECT_EQ(CameraCalls(), (Log{"SetBrightness(0)", "SetContrast(32)", "SetSharpness(0)", "SetGamma(180)",
                                "SetWhiteBalance(4280)", "SetSaturation(0)", "SetHue(0)"}));
  EXPECT_EQ(panel.slider(CameraSetting::kWhiteBalance)->value(), 4280);
  EXPECT_EQ(panel.valueText(CameraSetting::kWhiteBalance).toStdString(), "4280");
  EXPECT_EQ(panel.valueText(CameraSetting::kGamma).toStdString(), "180");
  EXPECT_EQ(panel.valueText(CameraSetting::kContrast).toStdString(), "32");
}

TEST(SettingsPanel, DefaultOutsideAReportedRangeShowsTheClampedPosition) {
  fake_device::Reset();
  SettingsPanel panel(&fake_device::Api());
  panel.SetRange(CameraSetting::kWhiteBalance, {0, 100});  // a camera reporting 0..100
  // The camera is sent the plain default 4280, but the slider stops at its maximum of 100 and the
  // text shows that position. Camera and panel differ until the next scroll sends 100.
  panel.OnDefaults();
  EXPECT_EQ(fake_device::Count("SetWhiteBalance(4280)"), 1);
  EXPECT_EQ(panel.valueText(CameraSetting::kWhiteBalance).toStdString(), "100");
  fake_device::state().log.clear();
  panel.OnHScroll();  // any slider moved: white balance follows its slider
  EXPECT_EQ(fake_device::Count("SetWhiteBalance(100)"), 1);
}

TEST(SettingsPanel, MovingASliderSendsEverySliderInTheSetterOrder) {
  fake_device::Reset();
  SettingsPanel panel(&fake_device::Api());
  panel.show();
  QSlider* hue = panel.slider(CameraSetting::kHue);
  hue->setFocus();
  fake_device::state().log.clear();
  // A key press moves the slider one step like a user would.
  QTest::keyClick(hue, Qt::Key_Right);
  // Runs pending events first, so the checks hold whether the panel reacts at once or through a
  // posted event.
  QCoreApplication::processEvents();
  EXPECT_EQ(hue->value(), 1);
  EXPECT_EQ(CameraCalls(), (Log{"SetBrightness(0)", "SetContrast(32)", "SetSharpness(0)", "SetGamma(180)",
                                "SetWhiteBalance(4280)", "SetSaturation(0)", "SetHue(1)"}));
  EXPECT_EQ(panel.valueText(CameraSetting::kHue).toStdString(), "1");
  // Setting a value from code is not a user's move: nothing is sent.
  fake_device::state().log.clear();
  panel.slider(CameraSetting::kBrightness)->setValue(5);
  // Without this, a reaction still waiting in the queue would be missed and the empty log would
  // prove little.
  QCoreApplication::processEvents();
  EXPECT_TRUE(CameraCalls().empty());
  // The slider stands at 5 while its text still says 0: a value set from code does not refresh the
  // text either.
  EXPECT_EQ(panel.valueText(CameraSetting::kBrightness).toStdString(), "0");
}

TEST(SettingsPanel, ScreenshotButtonDoesNothing) {
  fake_device::Reset();
  SettingsPanel panel(&fake_device::Api());
  QTest::mouseClick(panel.screenshotButton(), Qt::LeftButton);
  // The whole log is checked here, not just the setters, and it was last reset before the panel
  // was built, so construction must not log a device call either.
  EXPECT_TRUE(fake_device::state().log.empty());
  EXPECT_EQ(panel.screenshotButton()->text().toStdString(), "截图");
}

}  // namespace
}  // namespace vellumapp
