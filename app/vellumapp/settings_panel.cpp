/*
 * Shows the camera settings as sliders with a number beside each and passes changes to the device
 * library. A move by the user queues OnHScroll, which reads all sliders, sends all values and
 * refreshes the numbers; the defaults button sends the table's defaults and then moves the sliders
 * to match. ShowValues and SetRange change only the panel and send nothing to the camera. The row
 * table, sliders_, texts_ and members_ share one index, which must equal the numeric value of the
 * CameraSetting.
 */
#include "app/vellumapp/settings_panel.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include "app/vellumapp/resource_ids.h"

namespace vellumapp {

// Row order matters twice: rows are found by the setting's numeric value, and OnDefaults computes
// the row from the slider id, so row i must keep slider id 1001 + i.
const std::array<SettingRow, kCameraSettingCount>& SettingRows() {
  // Fallback ranges are the usual ranges of USB video cameras; each holds its
  // default so the defaults button never shows a clamped value.
  static const std::array<SettingRow, kCameraSettingCount> rows = {{
      {CameraSetting::kBrightness, 1001, 1008, "亮度", 0, {-64, 64}},
      {CameraSetting::kContrast, 1002, 1009, "对比度", 32, {0, 100}},
      {CameraSetting::kGamma, 1003, 1010, "伽马值", 180, {72, 500}},
      {CameraSetting::kWhiteBalance, 1004, 1011, "白平衡", 4280, {2800, 6500}},
      {CameraSetting::kSharpness, 1005, 1012, "锐度", 0, {0, 100}},
      {CameraSetting::kSaturation, 1006, 1013, "饱和度", 0, {0, 128}},
      {CameraSetting::kHue, 1007, 1014, "色调", 0, {-40, 40}},
  }};
  return rows;
}

SettingsPanel::SettingsPanel(const DeviceApi* api, QWidget* parent) : QWidget(parent), api_(api) {
  setObjectName("settings_panel");
  auto* grid = new QGridLayout(this);
  const auto& rows = SettingRows();
  for (int i = 0; i < kCameraSettingCount; ++i) {
    const SettingRow& row = rows[i];
    auto* caption = new QLabel(QString::fromUtf8(row.caption), this);
    auto* slider = new QSlider(Qt::Horizontal, this);
    slider->setObjectName(QString("slider_%1").arg(row.slider_id));
    // The range has to come before the value: a new QSlider spans 0 to 99, so a default of 4280
    // set first would be cut to 99.
    slider->setRange(row.fallback_range.minimum, row.fallback_range.maximum);
    slider->setValue(row.default_value);
    slider->setMinimumWidth(240);
    auto* text = new QLabel(this);
    text->setObjectName(QString("text_%1").arg(row.text_id));
    text->setMinimumWidth(48);
    grid->addWidget(caption, i, 0);
    grid->addWidget(slider, i, 1);
    grid->addWidget(text, i, 2);
    sliders_[i] = slider;
    texts_[i] = text;
    members_[i] = QString::number(slider->value());
    // Moves by the user (mouse, keys) trigger slider actions; setValue from
    // the defaults button does not, as with the trackbar's scroll
    // notification. The action fires before the position changes, so the
    // handler runs once the move has been applied.
    connect(slider, &QSlider::actionTriggered, this, [this](int) {
      QMetaObject::invokeMethod(this, &SettingsPanel::OnHScroll, Qt::QueuedConnection);
    });
  }
  defaults_ = new QPushButton(QString::fromUtf8("恢复默认值"), this);
  defaults_->setObjectName(QString("button_%1").arg(IDC_BUTTON_DEFAULTS));
  screenshot_ = new QPushButton(QString::fromUtf8("截图"), this);
  screenshot_->setObjectName(QString("button_%1").arg(IDC_BUTTON_SCREENSHOT));
  grid->addWidget(defaults_, kCameraSettingCount, 1, Qt::AlignLeft);
  grid->addWidget(screenshot_, kCameraSettingCount, 2);
  connect(defaults_, &QPushButton::clicked, this, [this] { OnDefaults(); });
  // The screenshot button does nothing.
  RefreshTexts();
}

// Expects the values in CameraSetting order. Each is read back from its slider, so the number
// shown is the one the slider accepted: with the range 2800 to 6500, a white balance of 7000 shows
// as 6500. Ranges from SetRange therefore belong before this call.
void SettingsPanel::ShowValues(const std::array<int, kCameraSettingCount>& values) {
  for (int i = 0; i < kCameraSettingCount; ++i) {
    sliders_[i]->setValue(values[i]);
    members_[i] = QString::number(sliders_[i]->value());
  }
  RefreshTexts();
}

void SettingsPanel::SetRange(CameraSetting setting, SettingRange range) {
  // A reversed range is ignored and the previous one stays; QSlider would otherwise collapse it to
  // the single value of the minimum. Equal bounds are accepted.
  if (range.minimum > range.maximum) return;
  sliders_[static_cast<int>(setting)]->setRange(range.minimum, range.maximum);
}

QString SettingsPanel::valueText(CameraSetting s) const { return texts_[static_cast<int>(s)]->text(); }

void SettingsPanel::RefreshTexts() {
  for (int i = 0; i < kCameraSettingCount; ++i) texts_[i]->setText(members_[i]);
}

void SettingsPanel::ApplyToCamera(const std::array<int, kCameraSettingCount>& v) {
  // Without a device library the panel still works as a display; likewise, a function missing from
  // the table below is skipped and the other settings are still sent.
  if (api_ == nullptr) return;
  auto at = [&](CameraSetting s) { return v[static_cast<int>(s)]; };
  if (api_->SetBrightness) api_->SetBrightness(at(CameraSetting::kBrightness));
  if (api_->SetContrast) api_->SetContrast(at(CameraSetting::kContrast));
  if (api_->SetSharpness) api_->SetSharpness(at(CameraSetting::kSharpness));
  if (api_->SetGamma) api_->SetGamma(at(CameraSetting::kGamma));
  if (api_->SetWhiteBalance) api_->SetWhiteBalance(at(CameraSetting::kWhiteBalance));
  if (api_->SetSaturation) api_->SetSaturation(at(CameraSetting::kSaturation));
  if (api_->SetHue) api_->SetHue(at(CameraSetting::kHue));
}

void SettingsPanel::OnHScroll() {
  std::array<int, kCameraSettingCount> values{};
  // Every setting is collected, not just the moved one, because the handler is not told which
  // slider caused the call.
  for (int i = 0; i < kCameraSettingCount; ++i) {
    members_[i] = QString::number(sliders_[i]->value());
    values[i] = members_[i].toInt();
  }
  ApplyToCamera(values);
  RefreshTexts();
}

void SettingsPanel::OnDefaults() {
  std::array<int, kCameraSettingCount> defaults{};
  const auto& rows = SettingRows();
  for (int i = 0; i < kCameraSettingCount; ++i) defaults[i] = rows[i].default_value;
  // The camera gets the table's values directly, not the slider positions, which the current range
  // may limit. The setValue calls below trigger no slider action, so they do not lead to a second
  // send through OnHScroll.
  ApplyToCamera(defaults);
  // Slider order of the original: 1006, 1005, 1004, 1003, 1002, 1001, 1007.
  for (int id : {1006, 1005, 1004, 1003, 1002, 1001, 1007}) {
    // Turns the control id into the row index: 1006 - 1001 = 5, the saturation row.
    int i = id - IDC_SLIDER_BRIGHTNESS;
    sliders_[i]->setValue(rows[i].default_value);
  }
  // Read back only after all sliders have moved, so that the numbers match the positions they
  // took.
  for (int i = 0; i < kCameraSettingCount; ++i) members_[i] = QString::number(sliders_[i]->value());
  RefreshTexts();
}

}  // namespace vellumapp
