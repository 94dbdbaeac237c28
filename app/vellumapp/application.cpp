/*
 * Runs the program from its arguments to its exit status. Requests for the usage text, the last
 * text or a command are answered first and return before Qt starts. The normal path takes the
 * instance lock, picks a keyboard backend, builds the dialog and the command server, and enters
 * the event loop. Commands from the socket and exit signals are posted to the dialog as
 * WM_COMMAND, so they share one way in. Many callbacks hold references to locals of InitInstance,
 * which makes the order of declaration part of the design.
 */
#include "app/vellumapp/application.h"

#include <QAbstractButton>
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
#include "app/vellumapp/exit_signals.h"
#include "app/vellumapp/keystroke_notice.h"
#include "app/vellumapp/main_dialog.h"
#include "app/vellumapp/no_tray_window.h"
#include "app/vellumapp/resource_ids.h"
#include "app/vellumapp/restart.h"
#include "app/vellumapp/single_instance.h"
#include "platform/keyboard.h"
#include "platform/window_messages.h"

#include "app/vellumapp/simulation.h"

#ifdef HAVE_VELLUM_PLATFORM_X11
#include "platform/linux/x11/x11_keyboard.h"
#endif
#ifdef HAVE_VELLUM_KEYSTROKE_BACKENDS
#include "app/keystroke/keystroke_backend_choice.h"
#include "platform/linux/typing/line_typing_backend.h"
#endif

#include <iconv.h>

#ifdef HAVE_VELLUM_ONLINE
#include "online/online_settings.h"
#include "online/update_check.h"
#endif
#ifdef HAVE_VELLUM_PLATFORM_QT
#include "platform/qt/qt_message_box.h"
#endif

namespace vellumapp {

namespace {

// The platform name is settled when QApplication is built, so this is of use only after that
// point.
bool Headless() { return QGuiApplication::platformName() == "offscreen" || QGuiApplication::platformName() == "minimal"; }

void ShowAlreadyRunning() {
  // On these platforms nobody could see or close a modal box, and exec would wait on it without
  // end.
  if (Headless()) {
    std::fprintf(stderr, "%s: %s\n", kAlreadyRunningCaption, kAlreadyRunningText);
    return;
  }
#ifdef HAVE_VELLUM_PLATFORM_QT
  vellum::qt::MakeQtMessageBox(kAlreadyRunningText, kAlreadyRunningCaption, MB_OK)->exec();
#else
  QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(kAlreadyRunningCaption),
                  QString::fromUtf8(kAlreadyRunningText), QMessageBox::Ok);
  box.button(QMessageBox::Ok)->setText(QString::fromUtf8("确定"));
  box.exec();
#endif
}

// The text for a terminal, read as the typing reads it.
std::string PrintableText(const std::string& text, TextReading reading) {
  bool high = false;
  for (unsigned char c : text) high = high || c > 0x7F;
  // ASCII and UTF-8 texts go out unchanged; the rest is taken as GB 18030 and converted for the
  // terminal.
  if (!high || ChooseTextReading(text, reading) == TextReading::kUtf8) return text;
  iconv_t cd = iconv_open("UTF-8", "GB18030");
  if (cd == reinterpret_cast<iconv_t>(-1)) return text;
  // Four output bytes for each input byte are ample: a two-byte Hanzi takes three in UTF-8, and a
  // four-byte character takes at most four.
  std::string in = text, out(text.size() * 4 + 8, '\0');
  char* ip = in.data();
  char* op = out.data();
  size_t il = in.size(), ol = out.size();
  size_t rc = iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  // Bytes that are not valid GB 18030 are returned as they came, so the text is still shown.
  if (rc == static_cast<size_t>(-1)) return text;
  out.resize(out.size() - ol);
  return out;
}

}  // namespace

int CMyVellumAppApp::InitInstance(int argc, char** argv) {
  std::vector<std::string> raw_args(argv, argv + argc);
#ifdef HAVE_VELLUM_ONLINE
  // The configuration-server options (--config-server=... and the like).
  raw_args = vellum::online::ApplyOnlineCommandLine(raw_args);
#endif
  QStringList args;
  for (const std::string& a : raw_args) args << QString::fromLocal8Bit(a.c_str());
  AppOptions opts = ParseAppOptions(args);
  // Tested before print_usage, so a faulty command line gives status 2 even when it also holds
  // --help.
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
  // Both the command socket and the instance lock live in this directory, so there is no going on
  // without it.
  if (runtime_dir.empty()) {
    std::fprintf(stderr, "vellumapp: %s\n", dir_error.c_str());
    return 1;
  }
  const std::string socket_path = runtime_dir + "/command.sock";

  if (opts.last_text) {
    std::string text, message;
    const int rc = RequestLastText(socket_path, &text, &message);
    if (rc == 0) {
      // Written by length and not as a C string, so a zero byte inside the text does not cut it
      // short. Messages go to stderr and do not mix with the text.
      std::fwrite(text.data(), 1, text.size(), stdout);
      std::fputc('\n', stdout);
    } else {
      std::fprintf(stderr, "vellumapp: %s\n", message.c_str());
    }
    return rc;
  }
  // 0 is a valid id here; the default of -1 means that no command was given.
  if (opts.command >= 0) {
    std::string message;
    int rc = SendCommand(socket_path, opts.command, &message);
    std::fprintf(rc == 0 ? stdout : stderr, "vellumapp: %s\n", message.c_str());
    return rc;
  }

  // Without any display Qt cannot open a window; run on its offscreen
  // platform so the device, the timers and the hosts keep working.
  const bool no_display = std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr;
  // Has to come before QApplication, which picks its platform when constructed. A platform chosen
  // by the user is kept.
  if (no_display && std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);

  QApplication app(argc, argv);
  // The program goes on without an open window, so closing the last one must not end it; the
  // handler of the dialog's finished signal calls exit instead.
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setApplicationName("VellumApp");
  QApplication::setOrganizationName(QString::fromUtf8("应用程序向导生成的本地应用程序"));

#ifdef HAVE_VELLUM_PLATFORM_QT
  vellum::qt::InstallQtMessageBoxPresenter();
#endif

  // Taken after the one-shot requests above, which have to work while another instance holds the
  // lock, and after QApplication, which the message box in ShowAlreadyRunning needs.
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
#ifdef HAVE_VELLUM_KEYSTROKE_BACKENDS
  vellum::keystroke::KeystrokeChoice keys = vellum::keystroke::ChooseKeystrokeBackend(opts.keystroke.toStdString());
  // The notice below logs the warning itself.
  if (keys.summary != keys.warning) std::fprintf(stderr, "vellumapp: %s\n", keys.summary.c_str());
  // Only the backend moves out; keys.warning is still needed for the notice after OnInitDialog.
  keyboard = std::move(keys.backend);
#elif defined(HAVE_VELLUM_PLATFORM_X11)
  {
    vellum::x11::SessionReport session = vellum::x11::ProbeSession();
    if (!session.message.empty()) std::fprintf(stderr, "vellumapp: %s\n", session.message.c_str());
    // Typing needs only the X server, whatever Qt draws on.
    if (session.has_x_display) {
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
  env.text_reading = opts.text_reading;
#ifdef HAVE_VELLUM_ONLINE
  env.check_for_update = [](HWND owner) {
    vellum::online::CUpdateCheck check(owner, vellum::online::LoadOnlineSettings());
    check.CheckForUpdate();
    // True only when the updater was started; any other outcome of the check gives false.
    return check.outcome() == vellum::online::CUpdateCheck::Outcome::kUpdaterStarted;
  };
#endif
  // A restart needs this before the new process asks for the lock; otherwise that process would
  // find it held and leave with the already-running message.
  env.release_instance = [&lock] { lock.Release(); };
  // The new process gets this one's arguments, less the one-shot requests to
  // show a window at start.
  std::vector<std::string> restart_args;
  // Built from argv and not from raw_args, which ApplyOnlineCommandLine may have changed, so the
  // configuration-server options reach the new process too. The program name at index 0 is kept.
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    if (i > 0 && (a == "--about" || a == "--show-menu" || a == "--settings")) continue;
    restart_args.push_back(a);
  }
  env.start_new_instance = [restart_args] { return StartDetachedProcess(ExecutablePath(), restart_args); };

  int texts_seen = 0;
  if (opts.simulate) {
    env.text_observer = [&texts_seen, reading = opts.text_reading](const std::string& text) {
      ++texts_seen;
      std::printf("%s\n", PrintableText(text, reading).c_str());
      // Flushed per text, so a program reading through a pipe gets a line as soon as it is
      // printed.
      std::fflush(stdout);
    };
  }
  // The no-tray window, once it exists, shows each text too.
  std::unique_ptr<NoTrayWindow> no_tray;
  // ... and the command socket hands out the last one ("last-text").
  std::string last_text;
  // `print` copies the earlier observer before the assignment replaces it; without --simulate it
  // is empty, hence the test. no_tray is captured by reference because it is still null here and
  // is filled after OnInitDialog.
  env.text_observer = [print = env.text_observer, &no_tray, &last_text,
                       reading = opts.text_reading](const std::string& text) {
    last_text = text;
    if (print) print(text);
    if (no_tray) no_tray->SetLastText(QString::fromUtf8(PrintableText(text, reading).c_str()));
  };

  std::unique_ptr<SimulationRun> simulation;
  if (opts.simulate) {
    SimulationOptions so;
    so.images = opts.images;
    so.frames_each = opts.frames_each;
    so.hold_ms = opts.hold_ms;
    simulation = std::make_unique<SimulationRun>(so);
    QString error;
    // Done before the dialog exists, so a failure ends the program with status 1 and nothing to
    // undo.
    if (!simulation->Prepare(&error)) {
      std::fprintf(stderr, "vellumapp: %s\n", qPrintable(error));
      return 1;
    }
  }

  // env is moved from here, so its callbacks have to be set above this line.
  CMyVellumAppDlg dlg(LinkedDeviceApi(), std::move(env));

#ifdef HAVE_VELLUM_KEYSTROKE_BACKENDS
  // The cast gives null for another kind of backend and for no backend at all, so the block is
  // skipped in both cases.
  if (auto* lines = dynamic_cast<vellum::typing::LineTypingBackend*>(keyboard.get())) {
    // No Wayland client learns which window has the focus; ours can tell
    // when it is one of them.
    HWND scanner = dlg.hwnd();
    // Whichever of our windows has the focus is reported as the scanner window, the one
    // KeystrokeOutput::TypeText does not type into.
    lines->SetOwnFocusProbe([scanner]() -> HWND { return QGuiApplication::focusWindow() ? scanner : nullptr; });
    lines->SetProblemReporter([&dlg, &no_tray](const std::string& problem) {
      ShowKeystrokeNotice(dlg, no_tray.get(), QString::fromStdString(problem));
    });
  }
#endif
#ifdef HAVE_VELLUM_PLATFORM_X11
  if (auto* x11_keyboard = dynamic_cast<vellum::x11::X11KeyboardBackend*>(keyboard.get())) {
    HWND scanner = dlg.hwnd();
    x11_keyboard->SetOwnWindowResolver([scanner](unsigned long xwindow) -> HWND {
          for (QWidget* w : QApplication::topLevelWidgets()) {
            // internalWinId is 0 for a widget without a native window, whereas winId would create
            // one. A match on any of our top-level windows resolves to the scanner window.
            if (w->internalWinId() != 0 && static_cast<unsigned long>(w->internalWinId()) == xwindow)
              return scanner;
          }
          return nullptr;
        });
  }
#endif
  // The backend is installed as a raw pointer while `keyboard` stays its owner. The returns below
  // therefore put the previous backend back before `keyboard` is destroyed.
  KeyboardBackend* previous_keyboard = InstallKeyboardBackend(keyboard.get());

  // The handler just posts the id, so the command runs when the dialog gets to the message and not
  // inside the socket code.
  CommandServer server(socket_path, [&dlg](int id) { PostMessage(dlg.hwnd(), WM_COMMAND, static_cast<WPARAM>(id), 0); });
  server.set_text_source([&last_text] { return last_text; });
  std::string listen_error;
  // Not fatal: without the socket, scanning and typing go on, and only requests from other
  // processes are off.
  if (!server.Listen(&listen_error))
    std::fprintf(stderr, "vellumapp: commands from other programs are off: %s\n", listen_error.c_str());

  // The socket closes as soon as the dialog finishes, so no further command is accepted while the
  // rest shuts down.
  QObject::connect(&dlg, &QDialog::finished, &app, [&server](int) {
    server.Close();
    QCoreApplication::exit(0);
  });
  // Logout, kill and Ctrl+C take the way of the exit command.
  ExitSignals exit_signals([&dlg](int) { PostMessage(dlg.hwnd(), WM_COMMAND, ID_MENU_EXIT, 0); });

  dlg.OnInitDialog();
  // The dialog can end during its own start. An exit call made before exec has no effect on the
  // loop, so the program has to return here instead of entering it.
  if (dlg.ended()) {
    server.Close();
    InstallKeyboardBackend(previous_keyboard);
    return 0;
  }
  // Stays null when no such window is needed; the text observer and the notices allow for that.
  no_tray = NoTrayWindow::ShowIfNoTray(dlg);
#ifdef HAVE_VELLUM_KEYSTROKE_BACKENDS
  if (!keys.warning.empty()) ShowKeystrokeNotice(dlg, no_tray.get(), QString::fromStdString(keys.warning));
#endif
  if (opts.show_settings) dlg.ShowSettingsPanel();
  if (opts.show_about) dlg.OpenAboutDialog();
  if (opts.show_menu && dlg.tray_menu() != nullptr) {
    // Runs from the event loop, 300 ms later, and popup returns at once. With dlg as context
    // object the call is dropped if the dialog is gone by then.
    QTimer::singleShot(300, &dlg, [&dlg] {
      dlg.PrepareTrayMenu();
      dlg.tray_menu()->popup(QPoint(40, 40));
    });
  }
  bool simulation_ok = true;
  if (simulation) {
    // The start has to be over before device_state is read; a value other than 1 means that there
    // is no simulated box to show images to.
    dlg.WaitForDeviceStart();
    if (dlg.device_state() != 1) {
      std::fprintf(stderr, "vellumapp: the simulated scan box did not start\n");
      simulation_ok = false;
      dlg.OnCommand(ID_MENU_EXIT);
    } else {
      HWND scanner = dlg.hwnd();
      SimulationRun* run = simulation.get();
      // The run gets an idle test, the count of texts so far and a function for the end. Idle
      // means that no message is queued for the scanner window and no scan is in progress, so a
      // text still on its way is not missed.
      run->Run([scanner, &dlg] { return QueuedMessageCount(scanner) == 0 && !dlg.scan_busy(); }, [&texts_seen] { return texts_seen; },
               [&dlg, &simulation_ok, &texts_seen, run] {
                 // One image without a text is enough to fail the run: three images with one
                 // silent lead to status 1.
                 simulation_ok = run->silent_images() == 0;
                 std::fprintf(stderr, "vellumapp: simulation over: %d image(s), %d text(s), %d without text\n",
                              run->images(), texts_seen, run->silent_images());
                 dlg.OnCommand(ID_MENU_EXIT);
               });
    }
  }
  int rc = app.exec();
  // The finished handler exits with 0 even after a failed simulation, so the failure is put into
  // the status here. A status that is already nonzero is kept.
  if (simulation && rc == 0 && !simulation_ok) rc = 1;
  // Whatever ended the event loop, the box is released and the tray icon goes.
  dlg.WaitForDeviceStart();
  // Skipped when the dialog has ended by itself, as after the exit command, so it is not closed
  // twice.
  if (!dlg.ended()) dlg.OnClose();
  server.Close();
  InstallKeyboardBackend(previous_keyboard);
  return rc;
}

}  // namespace vellumapp
