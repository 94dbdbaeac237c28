/*
 * Gives the tray dialog a small visible window on desktops where nothing would show its tray icon.
 * ShowIfNoTray decides whether it is needed, and the constructor turns the dialog's tray menu into
 * buttons once, so the menu must be complete by then. Afterwards a one-second timer copies the
 * icon number from the dialog's tray record, while SetLastText and ShowNotice put in texts handed
 * over by the caller. The window keeps a plain reference to the dialog, which must outlive it.
 */
#include "app/vellumapp/no_tray_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#if __has_include(<QDBusConnection>)
#include <QDBusConnection>
#include <QDBusInterface>
#define VELLUM_HAVE_QTDBUS 1
#endif

#include "app/vellumapp/main_dialog.h"
#include "app/vellumapp/resource_ids.h"
#include "app/vellumapp/status_icons.h"

namespace vellumapp {

bool NoTrayWindow::TrayHostPresent() {
  if (!QSystemTrayIcon::isSystemTrayAvailable()) return false;
  if (QGuiApplication::platformName() == QLatin1String("xcb")) return true;  // XEmbed tray or notifier host
#ifdef VELLUM_HAVE_QTDBUS
  QDBusInterface watcher(QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("/StatusNotifierWatcher"),
                         QStringLiteral("org.kde.StatusNotifierWatcher"), QDBusConnection::sessionBus());
  // A watcher can run with no host to draw icons, so its presence alone is not enough. A property
  // that cannot be read gives an invalid variant, which counts as false.
  return watcher.isValid() && watcher.property("IsStatusNotifierHostRegistered").toBool();
#else
  return true;
#endif
}

std::unique_ptr<NoTrayWindow> NoTrayWindow::ShowIfNoTray(CMyVellumAppDlg& dlg) {
  const QString platform = QGuiApplication::platformName();
  // These platforms have no screen to show a window on; testing them first also spares the session
  // bus query.
  if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) return nullptr;
  if (TrayHostPresent()) return nullptr;
  auto w = std::make_unique<NoTrayWindow>(dlg);
  w->show();
  return w;
}

NoTrayWindow::NoTrayWindow(CMyVellumAppDlg& dlg) : dlg_(dlg) {
  setObjectName("no_tray_window");
  setWindowTitle("VellumApp");
  setWindowIcon(LoadAppIcon(IDR_MAINFRAME));
  // Shown at start while the user works elsewhere: the focus stays where the
  // scanned texts are to be typed.
  setAttribute(Qt::WA_ShowWithoutActivating);
  // The attribute above covers only the moment of showing; this flag also keeps the focus in the
  // other window when a button here is clicked.
  setWindowFlag(Qt::WindowDoesNotAcceptFocus);

  icon_ = new QLabel(this);
  icon_->setFixedSize(48, 48);
  auto* title = new QLabel(QString::fromUtf8(kTrayTip), this);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  last_text_ = new QLabel(QString::fromUtf8("上次读取：（无）"), this);
  last_text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  last_text_->setWordWrap(true);
  notice_ = new QLabel(this);
  notice_->setWordWrap(true);
  notice_->setStyleSheet("color: #a33;");
  notice_->hide();

  auto* text_column = new QVBoxLayout;
  text_column->addWidget(title);
  text_column->addWidget(last_text_);
  auto* top = new QHBoxLayout;
  top->addWidget(icon_, 0, Qt::AlignTop);
  top->addLayout(text_column, 1);

  // The tray menu's own actions: the same commands, check marks and all.
  auto* buttons = new QHBoxLayout;
  if (QMenu* menu = dlg_.tray_menu()) {
    for (QAction* a : menu->actions()) {
      if (a->isSeparator()) continue;
      auto* b = new QToolButton(this);
      // The button takes its text, check mark and enabled state from the shared action and
      // triggers it on a click, so the dialog's toggles show here without extra code.
      b->setDefaultAction(a);
      b->setToolButtonStyle(Qt::ToolButtonTextOnly);
      buttons->addWidget(b);
    }
  }
  buttons->addStretch(1);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(notice_);
  layout->addLayout(buttons);
  setMinimumWidth(360);
  setMaximumWidth(560);

  timer_ = new QTimer(this);
  timer_->setInterval(1000);
  connect(timer_, &QTimer::timeout, this, [this] { RefreshIcon(); });
  timer_->start();
  // Shows an icon at once instead of after the first second.
  RefreshIcon();
}

void NoTrayWindow::RefreshIcon() {
  const int id = dlg_.tray().icon_id;
  // 0 is the tray record's initial value, so the picture stays as it is until the dialog has
  // chosen an icon. After a change from 131 to 136 the pixmap is loaded once, and later ticks
  // return here.
  if (id == icon_id_ || id == 0) return;
  icon_id_ = id;
  icon_->setPixmap(LoadAppIcon(id).pixmap(48, 48));
}

void NoTrayWindow::SetLastText(const QString& text) {
  last_text_->setText(QString::fromUtf8("上次读取：") + text);
  // A long text wraps, so the window is fitted again within its 360 to 560 pixel width.
  adjustSize();
}

void NoTrayWindow::ShowNotice(const QString& text) {
  notice_->setText(text);
  notice_->show();
  adjustSize();
}

void NoTrayWindow::closeEvent(QCloseEvent* event) {
  // Closing the window does not end the program (that is the exit button's
  // job): it goes to the task bar and keeps typing.
  event->ignore();
  showMinimized();
}

}  // namespace vellumapp
