#include "app/vellumapp/application.h"

#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/vellumapp/app_options.h"
#include "app/vellumapp/command_channel.h"
#include "app/vellumapp/device_link.h"
#include "app/vellumapp/main_dialog.h"
#include "app/vellumapp/resource_ids.h"
#include "app/vellumapp/restart.h"
#include "app/vellumapp/single_instance.h"
#include "platform/keyboard.h"
#include "platform/window_messages.h"

#ifdef HAVE_VELLUM_PLATFORM_X11
#include "platform/linux/x11/x11_keyboard.h"
#endif

namespace vellumapp {

namespace {

bool Headless() { return QGuiApplication::platformName() == "offscreen" || QGuiApplication::platformName() == "minimal"; }

void ShowAlreadyRunning() {
  if (Headless()) {
    std::fprintf(stderr, "%s: %s\n", kAlreadyRunningCaption, kAlreadyRunningText);
    return;
  }
  QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(kAlreadyRunningCaption),
                  QString::fromUtf8(kAlreadyRunningText), QMessageBox::Ok);
  box.exec();
}

}  // namespace

int CMyVellumAppApp::InitInstance(int argc, char** argv) {
  QStringList args;
  for (int i = 0; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  AppOptions opts = ParseAppOptions(args);
  if (!opts.error.isEmpty()) {
    std::fprintf(stderr, "vellumapp: %s\n%s", qPrintable(opts.error), qPrintable(UsageText()));
    return 2;
  }
  if (opts.print_usage) {
    std::fputs(qPrintable(UsageText()), stdout);
    return 0;
  }

  std::string dir_error;
  const std::string runtime_dir = UserRuntimeDir(&dir_error);
  if (runtime_dir.empty()) {
    std::fprintf(stderr, "vellumapp: %s\n", dir_error.c_str());
    return 1;
  }
  const std::string socket_path = runtime_dir + "/command.sock";

  if (opts.command >= 0) {
    std::string message;
    int rc = SendCommand(socket_path, opts.command, &message);
    std::fprintf(rc == 0 ? stdout : stderr, "vellumapp: %s\n", message.c_str());
    return rc;
  }

  // Without any display Qt cannot open a window; run on its offscreen
  // platform so the device, the timers and the hosts keep working.
  const bool no_display = std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr;
  if (no_display && std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);

  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setApplicationName("VellumApp");
  QApplication::setOrganizationName(QString::fromUtf8("应用程序向导生成的本地应用程序"));

  InstanceLock lock(runtime_dir);
  switch (lock.Acquire()) {
    case InstanceLock::State::kAcquired:
      break;
    case InstanceLock::State::kHeldByOther:
      ShowAlreadyRunning();
      return 0;
    case InstanceLock::State::kError:
      std::fprintf(stderr, "vellumapp: %s\n", lock.error().c_str());
      return 1;
  }

  // Keystrokes.
  std::unique_ptr<KeyboardBackend> keyboard;
#ifdef HAVE_VELLUM_PLATFORM_X11
  {
    vellum::x11::SessionReport session = vellum::x11::ProbeSession();
    if (!session.message.empty()) std::fprintf(stderr, "vellumapp: %s\n", session.message.c_str());
    if (session.has_x_display && !Headless()) {
      std::string error;
      auto x11 = vellum::x11::X11KeyboardBackend::Open(nullptr, &error);
      if (x11) {
        keyboard = std::move(x11);
      } else {
        std::fprintf(stderr, "vellumapp: %s; decoded texts are not typed\n", error.c_str());
      }
    }
  }
#endif

  DialogEnvironment env;
  env.help_url = opts.help_url;
  env.release_instance = [&lock] { lock.Release(); };
  std::vector<std::string> restart_args;
  for (int i = 0; i < argc; ++i) restart_args.emplace_back(argv[i]);
  env.start_new_instance = [restart_args] { return StartDetachedProcess(ExecutablePath(), restart_args); };

  CMyVellumAppDlg dlg(LinkedDeviceApi(), std::move(env));

#ifdef HAVE_VELLUM_PLATFORM_X11
  if (keyboard) {
    HWND scanner = dlg.hwnd();
    static_cast<vellum::x11::X11KeyboardBackend*>(keyboard.get())
        ->SetOwnWindowResolver([scanner](unsigned long xwindow) -> HWND {
          for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->internalWinId() != 0 && static_cast<unsigned long>(w->internalWinId()) == xwindow)
              return scanner;
          }
          return nullptr;
        });
  }
#endif
  KeyboardBackend* previous_keyboard = InstallKeyboardBackend(keyboard.get());

  CommandServer server(socket_path, [&dlg](int id) { PostMessage(dlg.hwnd(), WM_COMMAND, static_cast<WPARAM>(id), 0); });
  std::string listen_error;
  if (!server.Listen(&listen_error))
    std::fprintf(stderr, "vellumapp: commands from other programs are off: %s\n", listen_error.c_str());

  QObject::connect(&dlg, &QDialog::finished, &app, [&server](int) {
    server.Close();
    QCoreApplication::exit(0);
  });

  dlg.OnInitDialog();
  if (opts.show_settings) dlg.ShowSettingsPanel();
  if (opts.show_about) dlg.OpenAboutDialog();
  if (opts.show_menu && dlg.tray_menu() != nullptr) {
    QTimer::singleShot(300, &dlg, [&dlg] {
      dlg.PrepareTrayMenu();
      dlg.tray_menu()->popup(QPoint(40, 40));
    });
  }
  int rc = 0;
  if (dlg.result() == 0 && !dlg.isHidden()) {
  }
  rc = app.exec();
  server.Close();
  InstallKeyboardBackend(previous_keyboard);
  return rc;
}

}  // namespace vellumapp
