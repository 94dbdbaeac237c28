/*
 * Logs the text, then shows it in the first place that applies and returns, so it appears on
 * screen once at most. A given window comes before the tray.
 */
#include "app/vellumapp/keystroke_notice.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <cstdio>

#include "app/vellumapp/main_dialog.h"
#include "app/vellumapp/no_tray_window.h"

namespace vellumapp {

void ShowKeystrokeNotice(CMyVellumAppDlg& dlg, NoTrayWindow* window, const QString& text) {
  std::fprintf(stderr, "vellumapp: %s\n", qPrintable(text));
  const QString platform = QGuiApplication::platformName();
  if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) return;
  if (window != nullptr) {
    window->ShowNotice(text);
    return;
  }
  if (QSystemTrayIcon* tray = dlg.system_tray(); tray != nullptr && tray->isVisible()) {
    tray->showMessage(QStringLiteral("VellumApp"), text, QSystemTrayIcon::Warning, 15000);
    return;
  }
  // On the heap because show() returns at once; WA_DeleteOnClose frees the box when the user
  // closes it.
  auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("VellumApp"), text, QMessageBox::Ok);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setAttribute(Qt::WA_ShowWithoutActivating);
  box->show();
}

}  // namespace vellumapp
