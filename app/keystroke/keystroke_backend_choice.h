// Which keyboard backend types the decoded texts, chosen once at start from
// the session: on Wayland the compositor's virtual keyboard where it offers
// one (sway, labwc, Hyprland), else the desktop portal's remote desktop
// (GNOME, KDE), else XTest into XWayland windows only; on X11 XTest. A setting
// (--keystroke NAME or $VELLUM_KEYSTROKE: auto, wayland, portal, xtest, none)
// forces one; a forced backend that cannot start leaves typing off rather than
// quietly taking another.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/keyboard.h"

namespace vellum::keystroke {

enum class BackendKind { kNone, kXTest, kWayland, kPortal };

struct SessionFacts {
  bool wayland = false;    // WAYLAND_DISPLAY set, or XDG_SESSION_TYPE=wayland
  bool x_display = false;  // DISPLAY set
};
SessionFacts CurrentSessionFacts();

// "auto" and "" give no forced kind; false for a name it does not know.
bool ParseBackendSetting(const std::string& setting, std::optional<BackendKind>* forced);

// The backends to try, in order.
std::vector<BackendKind> CandidateBackends(const SessionFacts& session, std::optional<BackendKind> forced);

struct KeystrokeChoice {
  std::unique_ptr<KeyboardBackend> backend;  // null: texts are not typed
  BackendKind kind = BackendKind::kNone;
  std::string summary;  // the one line the log gets: what types, or why nothing does
  std::string warning;  // for the user as well, once (empty when all is well)
};

// `setting`: the command line's value, else $VELLUM_KEYSTROKE, else auto.
KeystrokeChoice ChooseKeystrokeBackend(const std::string& setting);

// Where the portal keeps its restore token ($XDG_STATE_HOME/vellumapp/...).
std::string PortalTokenFile();

}  // namespace vellum::keystroke
