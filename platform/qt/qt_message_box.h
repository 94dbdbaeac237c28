// Message boxes of the shell interface drawn with Qt: the presenter the tray
// application installs at start-up (platform/shell.h).
#pragma once

#include <memory>
#include <string>

#include "platform/shell.h"

class QMessageBox;

namespace vellum::qt {

// The Qt buttons and icon for a MessageBox style, and the answer a pressed
// Qt button stands for.
struct MessageBoxLook {
  int buttons;  // QMessageBox::StandardButtons
  int icon;     // QMessageBox::Icon
  int default_button;
};
MessageBoxLook LookOfStyle(UINT type);
int AnswerOfButton(int qt_button);

// The box for a MessageBox style, its buttons named as the system names
// them ("确定", "取消", ...), not in Qt's language.
std::unique_ptr<QMessageBox> MakeQtMessageBox(const std::string& text, const std::string& caption, UINT type);
// Gives the standard buttons of `box` their Chinese names.
void NameButtons(QMessageBox& box);

// Shows one message box. On a screen-less Qt platform (offscreen, minimal)
// the text goes to stderr and the declined answer comes back, as nobody can
// press a button there.
int ShowQtMessageBox(const std::string& text, const std::string& caption, UINT type);

// Installs ShowQtMessageBox as the shell's message-box presenter; returns the
// previous presenter.
MessageBoxPresenter InstallQtMessageBoxPresenter();

}  // namespace vellum::qt
