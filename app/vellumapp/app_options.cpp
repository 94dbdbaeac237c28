/*
 * Turns the environment and the argument list into one AppOptions record, and holds the usage
 * text. Variables are read first and arguments after them, so an argument overrides its variable.
 * Parsing ends at the first problem and leaves a message in `error`; fields filled before that
 * keep their values, so a caller must test `error` before using the rest. Requests are merely
 * recorded here, and the caller carries them out.
 */
#include "app/vellumapp/app_options.h"

#include <cstdlib>

namespace vellumapp {

AppOptions ParseAppOptions(const QStringList& args) {
  AppOptions o;
  if (const char* env = std::getenv("VELLUM_HELP_URL"); env != nullptr && *env != '\0')
    o.help_url = QString::fromLocal8Bit(env);
  else
    o.help_url = QString::fromUtf8(kDefaultHelpUrl);
  if (const char* env = std::getenv("VELLUM_TYPED_TEXT"); env != nullptr && *env != '\0') {
    // A bad value here sets `error`, so the loop below does not run and a --typed-text argument is
    // not looked at.
    if (!ParseTextReading(env, &o.text_reading)) o.error = QString("VELLUM_TYPED_TEXT must be auto, gb18030 or utf-8, not ") + env;
  }
  for (int i = 1; i < args.size() && o.error.isEmpty(); ++i) {
    const QString& a = args[i];
    if (a.startsWith("--typed-text=")) {
      // 13 is the length of "--typed-text=". An empty value after the sign is refused, and the
      // form with a space ends as an unknown argument.
      if (!ParseTextReading(a.mid(13).toStdString(), &o.text_reading)) {
        o.error = "--typed-text must be auto, gb18030 or utf-8, not " + a.mid(13);
        break;
      }
      continue;
    }
    // Takes the words up to the next one that starts with "--": "--simulate a.png b.png --frames
    // 3" gives two images and leaves --frames to the next round.
    if (a == "--simulate") {
      o.simulate = true;
      while (i + 1 < args.size() && !args[i + 1].startsWith("--")) o.images << args[++i];
      if (o.images.isEmpty()) {
        o.error = "--simulate needs at least one image";
        break;
      }
    } else if (a == "--last-text") {
      o.last_text = true;
    } else if (a == "--command") {
      if (i + 1 >= args.size()) {
        o.error = "--command needs a command id";
        break;
      }
      bool ok = false;
      o.command = args[++i].toInt(&ok);
      // Negative ids are refused because -1 in `command` stands for no command; 0 passes. Text
      // that is no number, or one too large for an int, leaves `ok` false.
      if (!ok || o.command < 0) {
        o.error = "--command needs a decimal command id, not " + args[i];
        break;
      }
    } else if (a == "--frames" || a == "--hold") {
      bool ok = false;
      // A missing value leaves `ok` false and v 0, so it meets the same error as "0" or "abc". The
      // index moves past the value once it has been accepted.
      int v = i + 1 < args.size() ? args[i + 1].toInt(&ok) : 0;
      if (!ok || v < 1) {
        o.error = a + " needs a positive number";
        break;
      }
      ++i;
      (a == "--frames" ? o.frames_each : o.hold_ms) = v;
    } else if (a == "--help-url") {
      if (i + 1 >= args.size()) {
        o.error = "--help-url needs an address";
        break;
      }
      o.help_url = args[++i];
    } else if (a == "--keystroke") {
      if (i + 1 >= args.size()) {
        o.error = "--keystroke needs auto, wayland, portal, xtest or none";
        break;
      }
      // The name is not checked here. ChooseKeystrokeBackend judges it later, so a wrong name ends
      // in a warning with typing off, not in a usage error.
      o.keystroke = args[++i];
    } else if (a == "--settings") {
      o.show_settings = true;
    } else if (a == "--about") {
      o.show_about = true;
    } else if (a == "--show-menu") {
      o.show_menu = true;
    } else if (a == "--help" || a == "-h") {
      // Parsing goes on after this, so a bad argument further along still sets `error`, which
      // InitInstance tests before print_usage.
      o.print_usage = true;
    } else {
      o.error = "unknown argument: " + a;
      break;
    }
  }
  return o;
}

// The --config-* options listed here have no branch in ParseAppOptions, which would call them
// unknown. In builds with HAVE_VELLUM_ONLINE, InitInstance passes the arguments through
// ApplyOnlineCommandLine first.
QString UsageText() {
  return QStringLiteral(
      "usage: vellumapp [options]\n"
      "  --simulate IMAGE...  run on the simulated scan box showing each image once, then quit\n"
      "                       (status 0 when every image gave a text, else 1)\n"
      "  --frames N           with --simulate: show each image for N frames (default 1)\n"
      "  --hold MS            with --simulate: hold each image MS milliseconds instead\n"
      "  --command ID         send a command to the running instance: 32775 QR on/off,\n"
      "                       32776 spare toggle, 32777 linear on/off, 32779 PDF417 on/off,\n"
      "                       32778 exit, 32782 restart, 32784 help\n"
      "  --last-text          print the last text the running instance read (its bytes as\n"
      "                       read; status 1 when it has read none yet)\n"
      "  --settings           show the camera settings panel\n"
      "  --about              show the About dialog\n"
      "  --show-menu          open the tray menu at start\n"
      "  --help-url URL       help page address (also $VELLUM_HELP_URL)\n"
      "  --keystroke NAME     how texts are typed: auto (default), wayland, portal, xtest\n"
      "                       or none (also $VELLUM_KEYSTROKE)\n"
      "  --typed-text=READING how texts with bytes above 127 are typed: auto (UTF-8 when\n"
      "                       they are UTF-8 and not more plausibly GB 18030), gb18030\n"
      "                       or utf-8 (also $VELLUM_TYPED_TEXT; default auto)\n"
      "  --config-server=HOST[:PORT]           the update check's configuration server\n"
      "                                        (also $VELLUM_CONFIG_SERVER; HTTPS only)\n"
      "  --config-server-fallback=HOST[:PORT]  the server asked when the first fails\n"
      "                                        (also $VELLUM_CONFIG_SERVER_FALLBACK)\n"
      "  --config-ca-file=PATH                 CA certificates for those servers\n"
      "                                        (also $VELLUM_CONFIG_CA_FILE)\n"
      "  --help, -h           this text\n");
}

}  // namespace vellumapp
