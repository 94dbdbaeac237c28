// Tells the user, once, something about typing (no keyboard backend, a refused
// permission): always in the log; then as a tray message where a tray host
// shows one, else in the no-tray window, else in a message box that does not
// wait for an answer.
#pragma once

#include <QString>

namespace vellumapp {

class CMyVellumAppDlg;
class NoTrayWindow;

void ShowKeystrokeNotice(CMyVellumAppDlg& dlg, NoTrayWindow* window, const QString& text);

}  // namespace vellumapp
