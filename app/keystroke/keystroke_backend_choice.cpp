/*
 * Turns a setting and a few environment variables into one opened keyboard backend, or into none
 * with the reason in words. ChooseKeystrokeBackend parses the setting, gets the candidates for the
 * session and opens them in order until one succeeds; the errors of those that failed are joined
 * into the summary. No state is kept between calls, so a new call reads the environment afresh.
 */
#include "app/keystroke/keystroke_backend_choice.h"

#include <QDBusConnection>
#include <QString>
#include <cstdlib>
#include <cstring>

#include "platform/linux/portal/portal_keyboard.h"
#include "platform/linux/wayland/virtual_keyboard.h"
#include "platform/linux/x11/x11_keyboard.h"

namespace vellum::keystroke {

namespace {

// A variable that is set but empty counts as unset, so an empty DISPLAY does not announce an X
// display.
bool Set(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0';
}

// Null means nothing was opened, with the reason in `error`. `where` is written before the
// attempt, so it is filled even when the open fails; kNone leaves both untouched.
std::unique_ptr<KeyboardBackend> OpenBackend(BackendKind kind, std::string* error, std::string* where) {
  switch (kind) {
    case BackendKind::kXTest: {
      const char* d = std::getenv("DISPLAY");
      *where = d ? d : "";
      return x11::X11KeyboardBackend::Open(nullptr, error);
    }
    case BackendKind::kWayland: {
      const char* d = std::getenv("WAYLAND_DISPLAY");
      *where = d ? d : "";
      return wayland::VirtualKeyboardBackend::Open(nullptr, error);
    }
    case BackendKind::kPortal:
      *where = "the session bus";
      return portal::PortalKeyboardBackend::Open(QDBusConnection::sessionBus(),
                                                 QString::fromStdString(PortalTokenFile()), error);
    case BackendKind::kNone:
      break;
  }
  return nullptr;
}

const char* Describe(BackendKind kind) {
  switch (kind) {
    case BackendKind::kXTest:
      return "XTest";
    case BackendKind::kWayland:
      return "Wayland virtual keyboard";
    case BackendKind::kPortal:
      return "desktop portal remote desktop";
    case BackendKind::kNone:
      break;
  }
  return "none";
}

}  // namespace

SessionFacts CurrentSessionFacts() {
  SessionFacts f;
  const char* type = std::getenv("XDG_SESSION_TYPE");
  // Either sign is enough: with XDG_SESSION_TYPE=wayland the session counts as Wayland even when
  // WAYLAND_DISPLAY is missing.
  f.wayland = Set("WAYLAND_DISPLAY") || (type != nullptr && std::strcmp(type, "wayland") == 0);
  f.x_display = Set("DISPLAY");
  return f;
}

bool ParseBackendSetting(const std::string& s, std::optional<BackendKind>* forced) {
  // Cleared first, so "auto", an empty setting and an unknown name all leave no forced kind; the
  // return value alone tells the unknown name apart.
  forced->reset();
  if (s.empty() || s == "auto") return true;
  if (s == "xtest" || s == "x11")
    *forced = BackendKind::kXTest;
  else if (s == "wayland")
    *forced = BackendKind::kWayland;
  else if (s == "portal")
    *forced = BackendKind::kPortal;
  else if (s == "none")
    *forced = BackendKind::kNone;
  else
    return false;
  return true;
}

std::vector<BackendKind> CandidateBackends(const SessionFacts& session, std::optional<BackendKind> forced) {
  if (forced) {
    // A forced kind is the whole list, so its failure has no fallback. A forced kNone gives an
    // empty list and nothing is opened.
    if (*forced == BackendKind::kNone) return {};
    return {*forced};
  }
  std::vector<BackendKind> order;
  if (session.wayland) {
    order = {BackendKind::kWayland, BackendKind::kPortal};
    if (session.x_display) order.push_back(BackendKind::kXTest);  // XWayland windows only
  } else if (session.x_display) {
    order = {BackendKind::kXTest};
  }
  return order;
}

KeystrokeChoice ChooseKeystrokeBackend(const std::string& command_line_setting) {
  KeystrokeChoice c;
  std::string setting = command_line_setting;
  // The variable is consulted when the command line gives nothing; an explicit "auto" there
  // therefore overrides it.
  if (setting.empty() && Set("VELLUM_KEYSTROKE")) setting = std::getenv("VELLUM_KEYSTROKE");
  std::optional<BackendKind> forced;
  if (!ParseBackendSetting(setting, &forced)) {
    c.summary = "keystroke backend '" + setting + "' is unknown (auto, wayland, portal, xtest, none)";
    c.warning = c.summary;
    // Forcing kNone empties the candidate list. The summary is already set, so the block after the
    // loop leaves it alone.
    forced = BackendKind::kNone;
  }
  const SessionFacts session = CurrentSessionFacts();
  std::string reasons;
  for (BackendKind kind : CandidateBackends(session, forced)) {
    std::string error, where;
    auto backend = OpenBackend(kind, &error, &where);
    if (!backend) {
      // Two failures read as "Wayland virtual keyboard: E1; desktop portal remote desktop: E2", in
      // the order tried.
      reasons += (reasons.empty() ? "" : "; ") + std::string(Describe(kind)) + ": " + error;
      continue;
    }
    c.backend = std::move(backend);
    c.kind = kind;
    c.summary = std::string("keystrokes: ") + Describe(kind) + (where.empty() ? "" : " on " + where);
    if (kind == BackendKind::kXTest && session.wayland)
      c.warning =
          "Wayland session: keystrokes reach only X11 (XWayland) windows; native Wayland windows "
          "receive nothing";
    return c;
  }
  if (c.summary.empty()) {
    c.summary = forced && *forced == BackendKind::kNone && setting == "none"
                    ? "keystrokes: off (keystroke backend none)"
                    : "decoded texts are not typed: " +
                          (reasons.empty() ? std::string("no X display and no Wayland compositor") : reasons) +
                          " (texts are still handed to hosts)";
    // Typing switched off by request is no problem to report, so "none" gets a summary without a
    // warning.
    if (setting != "none") c.warning = c.summary;
  }
  return c;
}

// Empty when neither variable is set. XDG_STATE_HOME wins; otherwise HOME=/home/u gives
// /home/u/.local/state/vellumapp/remote-desktop-token.
std::string PortalTokenFile() {
  std::string base;
  if (Set("XDG_STATE_HOME"))
    base = std::getenv("XDG_STATE_HOME");
  else if (Set("HOME"))
    base = std::string(std::getenv("HOME")) + "/.local/state";
  else
    return {};
  return base + "/vellumapp/remote-desktop-token";
}

}  // namespace vellum::keystroke
