// Command line of vellumapp.
#pragma once

#include <QString>
#include <QStringList>
#include <string>

#include "app/keystroke/text_reading.h"

namespace vellumapp {

struct AppOptions {
  bool simulate = false;
  QStringList images;        // --simulate IMAGE...
  int frames_each = 1;       // --frames N: frames per image when shown once
  int hold_ms = 0;           // --hold MS: hold each image this long instead
  int command = -1;          // --command ID: send to the running instance
  bool last_text = false;    // --last-text: print the running instance's last text
  bool show_settings = false;
  bool show_about = false;
  bool show_menu = false;
  QString help_url;          // --help-url URL (else $VELLUM_HELP_URL, else the default)
  QString keystroke;         // --keystroke NAME: the keyboard backend (else $VELLUM_KEYSTROKE, else auto)
  // --typed-text=auto|gb18030|utf-8 (else $VELLUM_TYPED_TEXT, else auto)
  TextReading text_reading = TextReading::kAuto;
  bool print_usage = false;
  QString error;             // set when the command line is not understood
};

// The help page shown when neither the command line nor the environment names one.
constexpr const char* kDefaultHelpUrl = "https://www.vellum.example/help";

AppOptions ParseAppOptions(const QStringList& arguments);  // arguments[0] = program
QString UsageText();

}  // namespace vellumapp
