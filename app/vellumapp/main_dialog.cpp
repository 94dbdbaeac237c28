/*
 * Runs the application from a dialog that stays hidden until the settings panel is asked for.
 * Messages to hwnd_ end in WindowProc, while menu choices call OnCommand directly. OnInitDialog
 * builds the tray and starts the device on a second thread; FinishInitDialog then sets decoders,
 * camera values and timers if the start succeeded. While starting_ is set, exit, restart and close
 * wait in deferred_command_. Scanned texts are typed one at a time with a pause after each, and
 * wait in held_texts_ meanwhile. OnClose and Restart both set closed_, after which timers, texts
 * and commands are ignored.
 */
#include "app/vellumapp/main_dialog.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <cstdio>

#include "app/vellumapp/about_dialog.h"
#include "app/vellumapp/resource_ids.h"
#include "app/vellumapp/settings_panel.h"
#include "app/vellumapp/status_icons.h"
#include "platform/window_messages.h"

#ifdef HAVE_VELLUM_KEYSTROKE
#include "app/keystroke/keystroke_output.h"
#endif

namespace vellumapp {

namespace {

constexpr UINT WM_RBUTTONDOWN_MOUSE = 0x0204;

// Replaces empty callbacks with ones that do nothing, or for open_url hand the address to the
// desktop, so later calls need no test. text_observer is not covered and is tested before its
// call.
void FillDefaults(DialogEnvironment& env) {
  if (!env.check_for_update) env.check_for_update = [](HWND) { return false; };
  if (!env.on_scan_result) env.on_scan_result = [](HWND, char*, int32_t) -> LRESULT { return 0; };
  if (!env.open_url)
    env.open_url = [](const QString& url) { return QDesktopServices::openUrl(QUrl(url)); };
  if (!env.start_new_instance) env.start_new_instance = [] { return false; };
  if (!env.release_instance) env.release_instance = [] {};
  if (!env.end_scan_pause) env.end_scan_pause = [] {};
}

}  // namespace

CMyVellumAppDlg::CMyVellumAppDlg(const DeviceApi& api, DialogEnvironment env, QWidget* parent)
    : QDialog(parent), api_(api), env_(std::move(env)) {
  setObjectName("main_dialog");
  setWindowTitle("VellumApp");
  setWindowIcon(LoadAppIcon(IDR_MAINFRAME));
  // 458 x 293 dialog units of "MS Shell Dlg" 9 pt are about 690 x 475 pixels.
  resize(690, 475);
  panel_ = new SettingsPanel(&api_, this);
  panel_->setEnabled(false);  // created disabled, as in the dialog template
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(panel_);

  hwnd_ = CreateMessageTarget([this](HWND, UINT m, WPARAM w, LPARAM l) { return WindowProc(m, w, l); });
#ifdef HAVE_VELLUM_KEYSTROKE
  // The keyboard backend comes in only when the caller gave no handler, and it must be set up
  // before FillDefaults(), which would fill the gap. Both callbacks hold a share of typist_, so it
  // lives as long as they do.
  if (!env_.on_scan_result) {
    typist_ = std::make_shared<KeystrokeOutput>(hwnd_);
    typist_->SetTextReading(env_.text_reading);
    env_.on_scan_result = [t = typist_](HWND, char* text, int32_t length) { return t->BeginScanResult(text, length); };
    if (!env_.end_scan_pause) env_.end_scan_pause = [t = typist_] { t->EndScanPause(); };
  }
#endif
  FillDefaults(env_);
  SetMessageNotifier(hwnd_, [this] {
    // Any thread: schedule one pump on the dialog's thread.
    QMetaObject::invokeMethod(this, [this] { PumpQueuedMessages(); }, Qt::QueuedConnection);
  });

  timer_status_ = new QTimer(this);
  timer_status_->setInterval(TIMER_STATUS_ICON_MS);
  connect(timer_status_, &QTimer::timeout, this, [this] { OnTimer(TIMER_STATUS_ICON); });
  timer_presence_ = new QTimer(this);
  timer_presence_->setInterval(TIMER_PRESENCE_MS);
  connect(timer_presence_, &QTimer::timeout, this, [this] { OnTimer(TIMER_PRESENCE); });
  pause_timer_ = new QTimer(this);
  pause_timer_->setSingleShot(true);
  connect(pause_timer_, &QTimer::timeout, this, [this] { EndScanPause(); });
}

CMyVellumAppDlg::~CMyVellumAppDlg() {
  if (hwnd_ != nullptr) {
    SetMessageNotifier(hwnd_, nullptr);
    // A start still under way may be waiting on a message it sent.
    DestroyMessageTarget(hwnd_);
  }
  // Destroying a std::thread that is still joinable would end the process.
  if (start_thread_.joinable()) start_thread_.join();
  delete tray_menu_;
}

int CMyVellumAppDlg::PumpQueuedMessages() { return hwnd_ ? PumpMessages(hwnd_) : -1; }

LRESULT CMyVellumAppDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_TRAY_CALLBACK:
      if (static_cast<UINT>(lParam) == WM_RBUTTONDOWN_MOUSE) {
        PrepareTrayMenu();
        if (tray_menu_ != nullptr) tray_menu_->popup(QCursor::pos());
      }
      return 0;
    case WM_SYSCOMMAND:
      OnSysCommand(static_cast<int>(wParam));
      return 0;
    case WM_SCAN_RESULT: {
      char* text = reinterpret_cast<char*>(wParam);
      int32_t length = static_cast<int32_t>(lParam);
      if (text == nullptr || length < 0 || closed_) return 0;
      // A copy, so that a text held back does not depend on the sender's buffer after this
      // returns. The observer gets it at once, even when typing has to wait.
      std::string copy(text, static_cast<size_t>(length));
      if (env_.text_observer) env_.text_observer(copy);
      // Texts that come during a pause wait for it to end, one after the other.
      if (scan_busy()) {
        held_texts_.push_back(std::move(copy));
      } else {
        TypeScanResult(copy);
      }
      return 0;
    }
    case WM_DEVICE_OPEN_FAILED:
      return OnDeviceOpenFailed();
    case WM_COMMAND:
      // Win32 keeps a notification code in the high word: 0x00018009 gives 0x8009, the id 32777.
      OnCommand(static_cast<int>(wParam & 0xFFFF));
      return 0;
    case WM_TIMER:
      OnTimer(static_cast<int>(wParam));
      return 0;
    case WM_CLOSE:
      if (starting_) {
        deferred_command_ = -1;  // after the start, as if it had waited in the queue
        return 0;
      }
      OnClose();
      return 0;
    default:
      return 0;
  }
}

void CMyVellumAppDlg::OnInitDialog() {
  // 1. Window icons (the system menu's About item is the tray menu's last
  //    item and the window's context menu here).
  setWindowIcon(LoadAppIcon(IDR_MAINFRAME));
  // 2. Configuration and update check.
  if (env_.check_for_update(hwnd_)) {
    // The updater runs: the application quits without starting the device.
    closed_ = true;
    // The base class's done() is called by name because accept() and reject() only hide the window
    // here.
    QDialog::done(QDialog::Accepted);
    return;
  }
  // 3. Hide and shrink to 1 x 1 in the top-left corner.
  hide();
  setGeometry(0, 0, 1, 1);
  // 4. Tray icon.
  tray_.icon_id = IDR_MAINFRAME;
  tray_.tip = QString::fromUtf8(kTrayTip);
  tray_.callback_message = TRAY_CALLBACK_MESSAGE;
  if (api_.GetDevice && api_.GetDevice() == -1) tray_.icon_id = IDI_NO_DEVICE;
  // 5. Tray menu (menu 129, popup "菜单").
  tray_menu_ = new QMenu(QString::fromUtf8("菜单"));
  help_action_ = tray_menu_->addAction(QString::fromUtf8("帮助"), this, [this] { OnCommand(ID_MENU_HELP); });
  restart_action_ =
      tray_menu_->addAction(QString::fromUtf8("重启"), this, [this] { OnCommand(ID_MENU_RESTART); });
  tray_menu_->addAction(QString::fromUtf8("退出"), this, [this] { OnCommand(ID_MENU_EXIT); });
  help_action_->setCheckable(true);
  restart_action_->setCheckable(true);
  tray_menu_->addSeparator();
  tray_menu_->addAction(QString::fromUtf8("摄像头设置..."), this, [this] { ShowSettingsPanel(); });
  tray_menu_->addAction(AboutMenuText(), this, [this] { OnSysCommand(IDM_ABOUTBOX); });
  connect(tray_menu_, &QMenu::aboutToShow, this, [this] { PrepareTrayMenu(); });
  TrayAdd();
  // 6. Device, on a thread of its own: finding the camera and switching the
  //    box on take seconds, and the tray must answer meanwhile.
  StartDeviceInBackground([this](int result) { FinishInitDialog(result); });
}

// Runs StartDevice() on its own thread and brings the result back by a queued call, so `then` runs
// on the dialog's thread. A table without StartDevice gives 0, which counts as not started.
void CMyVellumAppDlg::StartDeviceInBackground(std::function<void(int)> then) {
  if (start_thread_.joinable()) start_thread_.join();
  starting_ = true;
  start_thread_ = std::thread([this, then = std::move(then)] {
    const int result = api_.StartDevice ? api_.StartDevice() : 0;
    QMetaObject::invokeMethod(
        this,
        [this, then, result] {
          if (start_thread_.joinable()) start_thread_.join();
          // Cleared before the deferred command runs, or OnCommand() would put it off again.
          starting_ = false;
          then(result);
          // What was chosen meanwhile runs now, in the order it would have
          // had waiting behind the start.
          const int deferred = deferred_command_;
          // -1 stands for a close, a positive value for exit or restart. There is one slot, so the
          // latest choice wins.
          deferred_command_ = 0;
          if (deferred == -1) OnClose();
          if (deferred > 0) OnCommand(deferred);
        },
        Qt::QueuedConnection);
  });
}

// The event loop must turn here: the end of the start arrives as a queued call on this thread, so
// sleeping alone would run into the timeout. True means the start is over, not that it succeeded.
bool CMyVellumAppDlg::WaitForDeviceStart(int timeout_ms) {
  QElapsedTimer clock;
  clock.start();
  while (starting_ && clock.elapsed() < timeout_ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (starting_) QThread::msleep(1);
  }
  return !starting_;
}

void CMyVellumAppDlg::FinishInitDialog(int start_result) {
  device_state_ = start_result;
  if (closed_ || device_state_ != 1) return;
  // 7. Scanner window and decoders.
  if (api_.GetAppHandle) api_.GetAppHandle(hwnd_);
  // The two toggles must match the decoder calls below, since the status icon is chosen from the
  // toggles and not asked from the device.
  toggle_qr_ = 1;
  toggle_linear_ = 1;
  if (api_.setQRable) api_.setQRable(1);
  if (api_.setBarcodeable) api_.setBarcodeable(1);
  // 8. Camera start values.
  if (api_.SetBrightness) api_.SetBrightness(-10);
  if (api_.SetContrast) api_.SetContrast(32);
  if (api_.SetSharpness) api_.SetSharpness(0);
  if (api_.SetGamma) api_.SetGamma(180);
  if (api_.SetWhiteBalance) api_.SetWhiteBalance(4280);
  if (api_.SetSaturation) api_.SetSaturation(0);
  if (api_.SetHue) api_.SetHue(2);
  // The settings panel starts from these values, not from its defaults.
  panel_->ShowValues({-10, 32, 180, 4280, 0, 0, 2});
  // 9. Beep time.
  if (api_.SetBeepTime) api_.SetBeepTime(200);
  // 10. Timers.
  timer_status_->start();
  timer_presence_->start();
}

bool CMyVellumAppDlg::timers_running() const {
  return timer_status_->isActive() && timer_presence_->isActive();
}

void CMyVellumAppDlg::OnTimer(int id) {
  if (closed_) return;
  if (id == TIMER_STATUS_ICON) {
    // Without this the status tick would paint over the missing-device icon.
    if (device_state_ != 1) return;
    status_icon_id_ = ChooseStatusIcon(toggle_qr_, toggle_spare_, toggle_linear_, toggle_pdf417_);
    TrayModify(status_icon_id_);
  } else if (id == TIMER_PRESENCE) {
    if (api_.GetDevice && api_.GetDevice() == -1) {
      TrayModify(IDI_NO_DEVICE);
      // The lost device is released once: the state drops to 0, so later ticks only refresh the
      // icon.
      if (device_state_ == 1) {
        device_state_ = 0;
        if (api_.ReleaseLostDevice) api_.ReleaseLostDevice();
      }
    } else if (device_state_ != 1 && !starting_) {
      // The device is back, or an earlier start failed: a result other than 1 leaves the condition
      // above true, and the next presence tick tries again.
      StartDeviceInBackground([this](int result) {
        if (!closed_) device_state_ = result;
      });
    }
  }
}

void CMyVellumAppDlg::TypeScanResult(const std::string& text) {
  std::string buffer = text;  // room for the zero byte the handler writes
  // For "abc" the buffer has four bytes while the length passed on is 3.
  buffer.push_back('\0');
  env_.on_scan_result(hwnd_, buffer.data(), static_cast<int32_t>(text.size()));
  pause_timer_->start(env_.scan_pause_ms);
}

bool CMyVellumAppDlg::pause_timer_active() const { return pause_timer_ != nullptr && pause_timer_->isActive(); }

void CMyVellumAppDlg::EndScanPause() {
  if (closed_) return;
  env_.end_scan_pause();
  if (held_texts_.empty()) return;
  // One held text per pause: typing it starts the timer again, so three held texts need three
  // rounds. It leaves the queue before it is typed, so a nested call cannot type it twice.
  std::string next = std::move(held_texts_.front());
  held_texts_.pop_front();
  TypeScanResult(next);
}

void CMyVellumAppDlg::OnCommand(int id) {
  if (closed_) return;
  if (starting_ && (id == ID_MENU_EXIT || id == ID_MENU_RESTART)) {
    // The device is released once its start is over; the tray icon goes now.
    deferred_command_ = id;
    if (id == ID_MENU_EXIT) TrayDelete();
    return;
  }
  switch (id) {
    case ID_TOGGLE_QR:
      toggle_qr_ = toggle_qr_ ? 0 : 1;
      if (api_.setQRable) api_.setQRable(toggle_qr_);
      break;
    case ID_TOGGLE_SPARE:
      toggle_spare_ = toggle_spare_ ? 0 : 1;
      break;
    case ID_TOGGLE_LINEAR:
      toggle_linear_ = toggle_linear_ ? 0 : 1;
      if (api_.setBarcodeable) api_.setBarcodeable(toggle_linear_);
      break;
    case ID_TOGGLE_PDF417:
      toggle_pdf417_ = toggle_pdf417_ ? 0 : 1;
      if (api_.setPDF417able) api_.setPDF417able(toggle_pdf417_);
      break;
    case ID_MENU_EXIT:
      Exit();
      break;
    case ID_MENU_RESTART:
      Restart();
      break;
    case ID_MENU_HELP:
      Help();
      break;
    case IDC_BUTTON_DEFAULTS:
      panel_->OnDefaults();
      break;
    default:
      break;  // 1016 (screenshot) and unknown ids do nothing
  }
}

void CMyVellumAppDlg::OnSysCommand(int id) {
  // Win32 uses the low four bits of this parameter itself, so 0x10 to 0x1F all name item 0x10.
  if (id >= 16 && id <= 31) OpenAboutDialog();
}

QDialog* CMyVellumAppDlg::OpenAboutDialog() {
  // While the dialog is hidden or 1 x 1 the box gets no parent and stands alone. It deletes itself
  // on closing, so the returned pointer must not be used after that.
  auto* about = new CAboutDlg(isVisible() && width() > 1 ? this : nullptr);
  about->setAttribute(Qt::WA_DeleteOnClose);
  about->show();
  return about;
}

void CMyVellumAppDlg::ShowSettingsPanel() {
  panel_->setEnabled(true);
  setGeometry(80, 80, 690, 475);
  show();
  raise();
}

void CMyVellumAppDlg::HideSettingsPanel() {
  hide();
  setGeometry(0, 0, 1, 1);
}

// QDialog calls this on Esc and would end the dialog; here it puts the window away and the program
// goes on.
void CMyVellumAppDlg::reject() {
  if (!closed_) HideSettingsPanel();
}

void CMyVellumAppDlg::accept() {
  if (!closed_) HideSettingsPanel();
}

void CMyVellumAppDlg::PrepareTrayMenu() {
  // A checkable action flips its own mark when clicked, so the marks are set from the toggles
  // again before the menu opens.
  if (help_action_) help_action_->setChecked(toggle_help_ == 1);
  if (restart_action_) restart_action_->setChecked(toggle_restart_ == 1);
}

void CMyVellumAppDlg::Help() {
  toggle_help_ = toggle_help_ ? 0 : 1;
  if (!env_.help_url.isEmpty()) env_.open_url(env_.help_url);
}

void CMyVellumAppDlg::Exit() {
  // Device and tray icon go at once; the rest follows when WM_CLOSE reaches OnClose(). That calls
  // ReleaseDevice() once more, so a device table must accept a second release.
  if (api_.ReleaseDevice) api_.ReleaseDevice();
  TrayDelete();
  PostMessage(hwnd_, WM_CLOSE, 0, 0);
}

void CMyVellumAppDlg::OnClose() {
  if (closed_) return;
  if (api_.ReleaseDevice) api_.ReleaseDevice();
  TrayDelete();
  closed_ = true;
  timer_status_->stop();
  timer_presence_->stop();
  pause_timer_->stop();
  held_texts_.clear();  // nothing more is typed once the application ends
  QDialog::done(QDialog::Accepted);
}

LRESULT CMyVellumAppDlg::OnDeviceOpenFailed() {
  // Posted, so the sender gets its answer before the close is handled; during a start WindowProc()
  // defers the close.
  PostMessage(hwnd_, WM_CLOSE, 0, 0);
  return 0;
}

void CMyVellumAppDlg::Restart() {
  // This and ReleaseDevice() must both come before start_new_instance(), so that the new process
  // meets neither a held instance nor a device in use. The Rejected result tells this end from the
  // Accepted of a normal close.
  env_.release_instance();
  toggle_restart_ = toggle_restart_ ? 0 : 1;
  TrayDelete();
  closed_ = true;
  timer_status_->stop();
  timer_presence_->stop();
  pause_timer_->stop();
  held_texts_.clear();
  QDialog::done(QDialog::Rejected);
  if (api_.ReleaseDevice) api_.ReleaseDevice();
  if (!env_.start_new_instance()) std::fprintf(stderr, "vellumapp: the restart could not start a new instance\n");
}

void CMyVellumAppDlg::closeEvent(QCloseEvent* event) {
  // The window's close button closes the settings panel; the application
  // lives in the tray and ends through its menu or a command.
  if (!closed_) {
    HideSettingsPanel();
    event->ignore();
    return;
  }
  event->accept();
}

void CMyVellumAppDlg::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  menu.addAction(AboutMenuText(), this, [this] { OnSysCommand(IDM_ABOUTBOX); });
  menu.exec(event->globalPos());
}

void CMyVellumAppDlg::TrayAdd() {
  // Set even when no icon can be shown, so TrayModify() still records the icon id and the count.
  tray_.added = true;
  if (!env_.use_system_tray) return;
  // Screen-less platforms have no tray at all (Qt's tray icon would only
  // complain there about signals the platform lacks).
  const QString platform = QGuiApplication::platformName();
  const bool headless = platform == "offscreen" || platform == "minimal";
  if (headless || !QSystemTrayIcon::isSystemTrayAvailable()) {
    std::fprintf(stderr,
                 "vellumapp: no system tray found; the program keeps running without a tray icon "
                 "(use 'vellumapp --command ID' to steer it)\n");
  }
  if (headless) return;
  // Also made when no tray host was found: Qt adds the icon by itself if one appears later.
  system_tray_ = std::make_unique<QSystemTrayIcon>(LoadAppIcon(tray_.icon_id));
  system_tray_->setToolTip(tray_.tip);
  system_tray_->setContextMenu(tray_menu_);
  system_tray_->show();
}

void CMyVellumAppDlg::TrayModify(int icon_id) {
  if (!tray_.added) return;
  tray_.icon_id = icon_id;
  ++tray_.modify_count;
  if (system_tray_) system_tray_->setIcon(LoadAppIcon(icon_id));
}

void CMyVellumAppDlg::TrayDelete() {
  // Stops TrayModify() as well. A repeated call, as on the way from Exit() to OnClose(), finds no
  // icon left and changes nothing.
  tray_.added = false;
  if (system_tray_) {
    system_tray_->hide();
    system_tray_.reset();
  }
}

}  // namespace vellumapp
