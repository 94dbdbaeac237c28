// Resource, command and control numbers of the tray application. They are part
// of what other programs see: commands 32775..32779 arrive from outside through
// the command socket, and the icon numbers name the tray pictures.
#pragma once

namespace vellumapp {

// Icons.
constexpr int IDR_MAINFRAME = 128;     // application icon
constexpr int IDI_STATUS_LINEAR = 130;
constexpr int IDI_NO_DEVICE = 131;
constexpr int IDI_STATUS_SPARE = 132;
constexpr int IDI_STATUS_133 = 133;    // drawn, never chosen by the status table
constexpr int IDI_STATUS_OFF = 134;
constexpr int IDI_STATUS_MIXED = 135;
constexpr int IDI_STATUS_QR = 136;

// Dialog templates, menu and string.
constexpr int IDD_ABOUTBOX = 100;
constexpr int IDS_ABOUTBOX = 101;
constexpr int IDD_MAIN_DIALOG = 102;
constexpr int IDR_TRAY_MENU = 129;

// System menu item of the About dialog (any system command 16..31 opens it).
constexpr int IDM_ABOUTBOX = 16;

// Commands.
constexpr int ID_TOGGLE_QR = 32775;
constexpr int ID_TOGGLE_SPARE = 32776;
constexpr int ID_TOGGLE_LINEAR = 32777;
constexpr int ID_MENU_EXIT = 32778;
constexpr int ID_TOGGLE_PDF417 = 32779;
constexpr int ID_MENU_RESTART = 32782;
constexpr int ID_MENU_HELP = 32784;

// Settings panel controls.
constexpr int IDC_SLIDER_BRIGHTNESS = 1001;
constexpr int IDC_SLIDER_CONTRAST = 1002;
constexpr int IDC_SLIDER_GAMMA = 1003;
constexpr int IDC_SLIDER_WHITE_BALANCE = 1004;
constexpr int IDC_SLIDER_SHARPNESS = 1005;
constexpr int IDC_SLIDER_SATURATION = 1006;
constexpr int IDC_SLIDER_HUE = 1007;
constexpr int IDC_TEXT_BRIGHTNESS = 1008;
constexpr int IDC_TEXT_HUE = 1014;
constexpr int IDC_BUTTON_DEFAULTS = 1015;
constexpr int IDC_BUTTON_SCREENSHOT = 1016;

// Timers.
constexpr int TIMER_STATUS_ICON = 1;
constexpr int TIMER_PRESENCE = 2;
constexpr int TIMER_STATUS_ICON_MS = 1000;
constexpr int TIMER_PRESENCE_MS = 2000;

// Tray icon record.
constexpr unsigned TRAY_CALLBACK_MESSAGE = 0x405;
constexpr const char* kTrayTip = "WQX-v1.1.0.4";

}  // namespace vellumapp
