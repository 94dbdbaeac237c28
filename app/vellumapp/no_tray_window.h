// The program's own small window for desktops without a tray host (stock
// GNOME has none, and without it the tray application would run unseen): the
// state icon the tray would show, the last text read, a line for notices, and
// the tray menu's actions as buttons, so the user sees the program and can
// quit it. With a tray host it is not shown and nothing changes.
#pragma once

#include <QString>
#include <QWidget>
#include <memory>

class QLabel;
class QTimer;

namespace vellumapp {

class CMyVellumAppDlg;

class NoTrayWindow : public QWidget {
 public:
  // True when a tray host will show the tray icon: Qt sees a system tray and,
  // outside X11, a status-notifier host is registered on the session bus.
  static bool TrayHostPresent();
  // The window for `dlg` (after its OnInitDialog), shown without taking the
  // keyboard focus; null when a tray host is present or nothing can be shown.
  static std::unique_ptr<NoTrayWindow> ShowIfNoTray(CMyVellumAppDlg& dlg);

  explicit NoTrayWindow(CMyVellumAppDlg& dlg);
  void SetLastText(const QString& text);
  void ShowNotice(const QString& text);
  int shown_icon() const { return icon_id_; }
  // Takes the tray's icon (every second by the window's own timer).
  void RefreshIcon();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  CMyVellumAppDlg& dlg_;
  QLabel* icon_ = nullptr;
  QLabel* last_text_ = nullptr;
  QLabel* notice_ = nullptr;
  QTimer* timer_ = nullptr;
  int icon_id_ = -1;
};

}  // namespace vellumapp
