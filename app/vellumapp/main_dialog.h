// The main window CMyVellumAppDlg: a dialog that shrinks to 1 x 1 at start and
// lives as a tray icon. It is the device service's scanner window: it starts the
// scan box, receives the decoded texts, watches the box's presence (timer 2),
// shows the box's state in the tray (timer 1) and serves the tray menu and the
// commands other programs send.
#pragma once

#include <QDialog>
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/keystroke/text_reading.h"
#include "app/vellumapp/device_link.h"
#include "platform/win_types.h"

class KeystrokeOutput;
class QAction;
class QMenu;
class QSystemTrayIcon;
class QTimer;

namespace vellumapp {

class SettingsPanel;

// Everything the dialog reaches outside the device library; each member has a
// working default, tests replace the ones they watch.
struct DialogEnvironment {
  // Configuration and update check, run first in OnInitDialog; true when the
  // updater has been started and the application must end.
  std::function<bool(HWND owner)> check_for_update;
  // Types one decoded text (the WM_SCAN_RESULT handler's work up to its
  // pause: the linear and QR decoders off, the text typed); returns 0.
  // Default: the keystroke output, typing into the foreground window.
  std::function<LRESULT(HWND scanner_window, char* text, int32_t length)> on_scan_result;
  // The end of the pause after a typed text: both decoders on again.
  std::function<void()> end_scan_pause;
  // The pause after each typed text. Further texts wait for its end, while
  // the menu, the timers and the commands go on.
  int scan_pause_ms = 2000;
  // Opens a web page in the default browser.
  std::function<bool(const QString& url)> open_url;
  // Starts a new process of this program for a restart; false when it fails.
  std::function<bool()> start_new_instance;
  // Gives the single-instance lock up before a restart.
  std::function<void()> release_instance;
  // Called for every text the dialog receives (the simulation prints them).
  std::function<void(const std::string& text)> text_observer;
  QString help_url;
  // How the default typist reads texts with bytes above 127.
  TextReading text_reading = TextReading::kAuto;
  // Use a real system-tray icon when a tray host is present.
  bool use_system_tray = true;
};

// The fields of the shell's notify-icon record the dialog fills.
struct TrayIconData {
  int icon_id = 0;
  QString tip;
  unsigned callback_message = 0;
  bool added = false;
  int modify_count = 0;
};

class CMyVellumAppDlg : public QDialog {
  Q_OBJECT
 public:
  CMyVellumAppDlg(const DeviceApi& api, DialogEnvironment env, QWidget* parent = nullptr);
  ~CMyVellumAppDlg() override;

  // Start-up sequence (update check, hide, tray icon, menu, device, flags,
  // camera start values, beep time, timers). The device starts on a thread
  // of its own, so the tray icon shows at once; the steps after it run on
  // this thread once it is done (WaitForDeviceStart waits for that).
  void OnInitDialog();
  // Processes events until no device start is under way; false on timeout.
  bool WaitForDeviceStart(int timeout_ms = 10000);
  bool device_starting() const { return starting_; }
  // A typed text's pause is running or texts wait for their turn.
  bool scan_busy() const { return pause_timer_active() || !held_texts_.empty(); }
  void OnTimer(int id);
  // WM_COMMAND handlers; unknown ids do nothing.
  void OnCommand(int id);
  // WM_SYSCOMMAND: ids 16..31 open the About dialog.
  void OnSysCommand(int id);
  // WM_CLOSE: release the device, remove the tray icon, end the dialog.
  void OnClose();
  // WM_DEVICE_OPEN_FAILED: posts WM_CLOSE, returns 0.
  LRESULT OnDeviceOpenFailed();
  // Fills the tray menu's check marks (shown on a right click).
  void PrepareTrayMenu();

  // Shows the dialog at a normal size with the settings panel enabled.
  void ShowSettingsPanel();
  // Hides it again (Escape, the window's close button): scanning goes on.
  void HideSettingsPanel();
  // Opens the About dialog modelessly and returns it.
  QDialog* OpenAboutDialog();

  HWND hwnd() const { return hwnd_; }
  int device_state() const { return device_state_; }
  bool timers_running() const;
  // True once the dialog has ended (close, exit, restart, update).
  bool ended() const { return closed_; }
  const TrayIconData& tray() const { return tray_; }
  int status_icon_id() const { return status_icon_id_; }
  QMenu* tray_menu() const { return tray_menu_; }
  // The tray icon, while one is shown (for notices).
  QSystemTrayIcon* system_tray() const { return system_tray_.get(); }
  SettingsPanel* settings_panel() const { return panel_; }
  // Toggles in the record's order: QR, linear, PDF417, spare, help, restart.
  uint8_t toggle_qr() const { return toggle_qr_; }
  uint8_t toggle_linear() const { return toggle_linear_; }
  uint8_t toggle_pdf417() const { return toggle_pdf417_; }
  uint8_t toggle_spare() const { return toggle_spare_; }
  uint8_t toggle_help() const { return toggle_help_; }
  uint8_t toggle_restart() const { return toggle_restart_; }

  // Serves the messages queued for the scanner window (the Qt event loop does
  // this by itself; tests may call it).
  int PumpQueuedMessages();

 public slots:
  // Escape and Enter close the panel only.
  void reject() override;
  void accept() override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // Runs StartDevice on a thread; `then` gets its result on this thread.
  void StartDeviceInBackground(std::function<void(int)> then);
  void FinishInitDialog(int start_result);
  void TypeScanResult(const std::string& text);
  void EndScanPause();
  bool pause_timer_active() const;
  void TrayAdd();
  void TrayModify(int icon_id);
  void TrayDelete();
  void Restart();
  void Exit();
  void Help();

  DeviceApi api_;
  DialogEnvironment env_;
  std::shared_ptr<KeystrokeOutput> typist_;
  HWND hwnd_ = nullptr;
  bool pump_scheduled_ = false;
  bool closed_ = false;

  TrayIconData tray_;
  std::unique_ptr<QSystemTrayIcon> system_tray_;
  QMenu* tray_menu_ = nullptr;
  QAction* help_action_ = nullptr;
  QAction* restart_action_ = nullptr;

  int status_icon_id_ = 0;
  int device_state_ = 0;
  uint8_t toggle_qr_ = 1;
  uint8_t toggle_linear_ = 0;
  uint8_t toggle_pdf417_ = 0;
  uint8_t toggle_spare_ = 0;
  uint8_t toggle_help_ = 0;
  uint8_t toggle_restart_ = 0;

  QTimer* timer_status_ = nullptr;
  QTimer* timer_presence_ = nullptr;
  QTimer* pause_timer_ = nullptr;
  std::deque<std::string> held_texts_;  // arrived during a pause

  std::thread start_thread_;
  bool starting_ = false;
  int deferred_command_ = 0;  // exit or restart chosen while the device starts
  SettingsPanel* panel_ = nullptr;
};

}  // namespace vellumapp
