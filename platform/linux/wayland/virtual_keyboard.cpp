/*
 * Types lines of text through a virtual keyboard whose keymap is replaced to suit the text.
 * Connect collects the seat and the manager through OnGlobal and creates the keyboard from them;
 * TypeLine then plans runs, uploads each keymap and sends its strokes, reconnecting first if the
 * connection has died. Requests are only queued until Flush sends them, and a keymap must go out
 * before the strokes that rely on it. Disconnect returns the object to its unconnected state, so
 * Connect can run again.
 */
#include "platform/linux/wayland/virtual_keyboard.h"

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/linux/wayland/keymap_plan.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"

namespace vellum::wayland {

namespace {

void HandleGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
  static_cast<VirtualKeyboardBackend*>(data)->OnGlobal(registry, name, interface, version);
}
// libwayland needs a function for every event of a listener, so removals get an empty one.
void HandleGlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener = {HandleGlobal, HandleGlobalRemove};

// One message for every way of losing the compositor, so an outage is told once.
constexpr const char* kLost = "the Wayland compositor closed the connection: decoded texts are not typed";

uint32_t NowMs() {
  using namespace std::chrono;
  // The key request takes 32-bit milliseconds with no fixed starting point; the cast wraps after
  // about 49.7 days, and the steady clock does not jump when the time of day is set.
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

std::unique_ptr<VirtualKeyboardBackend> VirtualKeyboardBackend::Open(const char* display_name, std::string* error) {
  std::string scratch;
  if (error == nullptr) error = &scratch;
  std::unique_ptr<VirtualKeyboardBackend> b(new VirtualKeyboardBackend());
  if (!b->Connect(display_name, error)) return nullptr;
  return b;
}

VirtualKeyboardBackend::~VirtualKeyboardBackend() { Disconnect(); }

bool VirtualKeyboardBackend::Connect(const char* display_name, std::string* error) {
  const char* name = display_name ? display_name : std::getenv("WAYLAND_DISPLAY");
  // The name is kept for the reconnect in TypeLine and for error messages. With no name and no
  // WAYLAND_DISPLAY it stays empty, and libwayland tries its own default socket.
  display_name_ = name ? name : "";
  display_ = wl_display_connect(display_name);
  if (display_ == nullptr) {
    *error = "cannot connect to the Wayland compositor " +
             (display_name_.empty() ? std::string("(WAYLAND_DISPLAY not set)") : display_name_);
    return false;
  }
  registry_ = wl_display_get_registry(display_);
  wl_registry_add_listener(registry_, &kRegistryListener, this);
  // OnGlobal runs inside this round trip, so once it returns, every global the compositor
  // announced at connect has been seen and a null manager_ or seat_ means it is absent.
  if (wl_display_roundtrip(display_) < 0) {
    *error = "the Wayland compositor " + display_name_ + " closed the connection";
    Disconnect();
    return false;
  }
  if (manager_ == nullptr || seat_ == nullptr) {
    *error = manager_ == nullptr ? "the Wayland compositor offers no virtual keyboard (zwp_virtual_keyboard_manager_v1)"
                                 : "the Wayland compositor has no seat";
    Disconnect();
    return false;
  }
  keyboard_ = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(manager_, seat_);
  // A compositor that refuses virtual keyboards to this client says so now.
  if (wl_display_roundtrip(display_) < 0) {
    *error = "the Wayland compositor refused a virtual keyboard";
    Disconnect();
    return false;
  }
  return true;
}

void VirtualKeyboardBackend::OnGlobal(wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  // The null checks keep the first manager and the first seat; with several seats, later ones are
  // ignored. Binding a second time would leak the earlier proxy.
  if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0 && manager_ == nullptr) {
    manager_ = static_cast<zwp_virtual_keyboard_manager_v1*>(
        wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
  } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && seat_ == nullptr) {
    seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  }
}

void VirtualKeyboardBackend::Disconnect() {
  if (display_ == nullptr) return;
  // The proxies belong to the display and must go before wl_display_disconnect frees it.
  if (keyboard_) zwp_virtual_keyboard_v1_destroy(keyboard_);
  if (manager_) zwp_virtual_keyboard_manager_v1_destroy(manager_);
  if (seat_) wl_seat_destroy(seat_);
  if (registry_) wl_registry_destroy(registry_);
  wl_display_flush(display_);
  wl_display_disconnect(display_);
  display_ = nullptr;
  registry_ = nullptr;
  seat_ = nullptr;
  manager_ = nullptr;
  keyboard_ = nullptr;
  // A new connection gets a new keyboard without a keymap; a remembered one would make
  // UploadKeymap skip the upload it needs.
  keymap_in_place_.clear();
}

bool VirtualKeyboardBackend::Flush() {
  // A compositor that reads slowly fills the socket: wait for room rather
  // than dropping strokes.
  while (wl_display_flush(display_) < 0) {
    if (errno != EAGAIN) return false;
    // Each wait for room lasts up to 5000 ms; a timeout or a poll error counts as failure.
    pollfd p{wl_display_get_fd(display_), POLLOUT, 0};
    if (poll(&p, 1, 5000) <= 0) return false;
  }
  // The bytes may have gone out although the compositor has already reported a protocol error, so
  // the display's error state is checked too.
  return wl_display_get_error(display_) == 0;
}

bool VirtualKeyboardBackend::UploadKeymap(const std::string& keymap) {
  // The comparison is on the whole text, so order counts: "ab" puts a on keycode 10 and "ba" puts
  // b there, and the second line uploads again.
  if (keymap == keymap_in_place_) return true;
  int fd = memfd_create("vellum-keymap", MFD_CLOEXEC);
  if (fd < 0) return false;
  const size_t size = keymap.size() + 1;  // with the terminating zero
  bool ok = write(fd, keymap.c_str(), size) == static_cast<ssize_t>(size);
  if (ok) {
    zwp_virtual_keyboard_v1_keymap(keyboard_, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, static_cast<uint32_t>(size));
    // Clears all modifiers and selects the first layout group, so no Shift or Control applies to
    // the strokes.
    zwp_virtual_keyboard_v1_modifiers(keyboard_, 0, 0, 0, 0);
    ok = Flush();
  }
  close(fd);  // the request carries its own copy
  // Remembered only after a successful flush, so a failed upload is not mistaken for the keymap in
  // place.
  if (ok) {
    keymap_in_place_ = keymap;
    ++keymaps_uploaded_;
  }
  return ok;
}

void VirtualKeyboardBackend::Key(uint32_t keycode, bool pressed) {
  // The protocol wants evdev codes, which are 8 below XKB keycodes: 10 is sent as 2.
  zwp_virtual_keyboard_v1_key(keyboard_, NowMs(), keycode - 8,
                              pressed ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
}

bool VirtualKeyboardBackend::TypeLine(const std::u32string& text, bool enter) {
  if (display_ == nullptr || wl_display_get_error(display_) != 0) {
    // The compositor went away (or ended this connection): try once more.
    Disconnect();
    std::string error;
    if (!Connect(display_name_.empty() ? nullptr : display_name_.c_str(), &error)) {
      ReportProblem(kLost);
      return false;
    }
  }
  size_t skipped = 0;
  const std::vector<KeymapRun> runs = PlanKeymaps(text, kMaxKeysPerKeymap, &skipped);
  for (size_t r = 0; r < runs.size(); ++r) {
    const KeymapRun& run = runs[r];
    // PlanKeymaps returns at least one run, so an empty text with enter still uploads a keymap and
    // presses Enter; without enter the empty run is skipped.
    if (run.strokes.empty() && !(enter && r + 1 == runs.size())) continue;
    if (!UploadKeymap(KeymapText(run))) {
      ReportProblem(kLost);
      return false;
    }
    for (uint32_t keycode : run.strokes) {
      Key(keycode, true);
      Key(keycode, false);
      if (!Flush()) break;
    }
    if (enter && r + 1 == runs.size()) {
      Key(kFirstKeycode, true);
      Key(kFirstKeycode, false);
    }
  }
  // The round trip makes sure the compositor has taken every stroke.
  if (!Flush() || wl_display_roundtrip(display_) < 0) {
    ReportProblem(kLost);
    return false;
  }
  ClearProblem();
  return true;
}

}  // namespace vellum::wayland
