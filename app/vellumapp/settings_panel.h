// The camera settings panel: seven sliders with captions and value texts, the
// defaults button and the screenshot button. Moving a slider sends every
// slider's value to the camera; the defaults button restores the start values.
#pragma once

#include <QWidget>
#include <array>

#include "app/vellumapp/device_link.h"

class QLabel;
class QPushButton;
class QSlider;

namespace vellumapp {

// Rows of the panel, in the order of its controls 1001..1007.
enum class CameraSetting { kBrightness, kContrast, kGamma, kWhiteBalance, kSharpness, kSaturation, kHue };
constexpr int kCameraSettingCount = 7;

struct SettingRange {
  int minimum;
  int maximum;
};

struct SettingRow {
  CameraSetting setting;
  int slider_id;
  int text_id;
  const char* caption;
  int default_value;
  SettingRange fallback_range;  // used when the camera reports no range
};

// The seven rows (index = slider id - 1001).
const std::array<SettingRow, kCameraSettingCount>& SettingRows();

class SettingsPanel : public QWidget {
  Q_OBJECT
 public:
  explicit SettingsPanel(const DeviceApi* api, QWidget* parent = nullptr);

  // Shows values that were set on the camera elsewhere (the start values),
  // in row order, without sending anything.
  void ShowValues(const std::array<int, kCameraSettingCount>& values);

  // Gives a row the range the camera reports for its property.
  void SetRange(CameraSetting setting, SettingRange range);

  // A slider moved: every value text from its slider, then every camera
  // property from its value text in the order brightness, contrast,
  // sharpness, gamma, white balance, saturation, hue.
  void OnHScroll();
  // Button 1015: camera properties to the defaults, sliders to the defaults,
  // value texts from the sliders' positions as read back.
  void OnDefaults();

  QSlider* slider(CameraSetting s) const { return sliders_[static_cast<int>(s)]; }
  QString valueText(CameraSetting s) const;
  QPushButton* defaultsButton() const { return defaults_; }
  QPushButton* screenshotButton() const { return screenshot_; }

 private:
  void RefreshTexts();
  void ApplyToCamera(const std::array<int, kCameraSettingCount>& values);

  const DeviceApi* api_;
  std::array<QSlider*, kCameraSettingCount> sliders_{};
  std::array<QLabel*, kCameraSettingCount> texts_{};
  std::array<QString, kCameraSettingCount> members_;
  QPushButton* defaults_ = nullptr;
  QPushButton* screenshot_ = nullptr;
};

}  // namespace vellumapp
