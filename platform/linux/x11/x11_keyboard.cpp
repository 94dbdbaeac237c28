#include "platform/linux/x11/x11_keyboard.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/linux/x11/vk_keysym.h"
#include "platform/window_messages.h"

namespace vellum::x11 {

namespace {

// Foreign window handles carry this tag so they never collide with the ids of
// the process's own message targets.
constexpr std::uintptr_t kXWindowTag = std::uintptr_t{1} << 40;
constexpr std::uintptr_t kXWindowMask = 0xFFFFFFFFu;
// A thread id that stands for "another application's thread".
constexpr DWORD kForeignThread = 0x7FFF0001u;
// A client that does not answer pings is given this long to take up keymap
// changes before they are announced again and before the strokes follow.
constexpr auto kSettleWithoutPing = std::chrono::milliseconds(60);
// Virtual keys Windows leaves to the OEM; handed to keys with no standard one.
constexpr uint8_t kSpareVks[] = {0x92, 0x93, 0x94, 0x95, 0x96, 0xE1, 0xE3, 0xE4, 0xE6, 0xE9, 0xEA,
                                 0xEB, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5};

}  // namespace

SessionReport ProbeSession() {
  SessionReport r;
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const char* type = std::getenv("XDG_SESSION_TYPE");
  r.wayland = (wayland != nullptr && *wayland != '\0') || (type != nullptr && std::strcmp(type, "wayland") == 0);
  r.has_x_display = display != nullptr && *display != '\0';
  if (!r.has_x_display) {
    r.message = "no X display: decoded texts are not typed (they are still handed to hosts)";
  } else if (r.wayland) {
    r.message =
        "Wayland session: keystrokes reach only X11 (XWayland) windows; native Wayland windows "
        "receive nothing";
  }
  return r;
}

HWND X11KeyboardBackend::HandleOfXWindow(unsigned long xwindow) {
  if (xwindow == 0) return nullptr;
  return reinterpret_cast<HWND>(kXWindowTag | (xwindow & kXWindowMask));
}

unsigned long X11KeyboardBackend::XWindowOfHandle(HWND hwnd) {
  auto v = reinterpret_cast<std::uintptr_t>(hwnd);
  if ((v & ~kXWindowMask) != kXWindowTag) return 0;
  return static_cast<unsigned long>(v & kXWindowMask);
}

std::unique_ptr<X11KeyboardBackend> X11KeyboardBackend::Open(const char* display_name, std::string* error) {
  std::string scratch;
  if (error == nullptr) error = &scratch;
  Display* dpy = XOpenDisplay(display_name);
  if (dpy == nullptr) {
    const char* name = display_name ? display_name : std::getenv("DISPLAY");
    *error = std::string("cannot open X display ") + (name ? name : "(DISPLAY not set)");
    return nullptr;
  }
  int ev = 0, err = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(dpy, &ev, &err, &major, &minor)) {
    XCloseDisplay(dpy);
    *error = "the X server has no XTest extension";
    return nullptr;
  }
  std::unique_ptr<X11KeyboardBackend> b(new X11KeyboardBackend(dpy));
  return b;
}

X11KeyboardBackend::X11KeyboardBackend(_XDisplay* display) : dpy_(display), barrier_(display) {
  XDisplayKeycodes(dpy_, &min_keycode_, &max_keycode_);
  RefreshKeymap();
  // Spare keycodes: those the layout leaves without any keysym.
  for (int kc = min_keycode_; kc <= max_keycode_; ++kc) {
    bool empty = true;
    for (int l = 0; l < per_keycode_; ++l) empty = empty && KeysymAt(kc, l) == NoSymbol;
    if (empty) spare_keycodes_.push_back(kc);
  }
}

X11KeyboardBackend::~X11KeyboardBackend() {
  pending_.clear();  // a text without its Enter is not typed at the end
  RestoreTemporaryBindings();
  XCloseDisplay(dpy_);
}

void X11KeyboardBackend::SetOwnWindowResolver(std::function<HWND(unsigned long)> resolver) {
  own_window_ = std::move(resolver);
}

void X11KeyboardBackend::RefreshKeymap() {
  int count = max_keycode_ - min_keycode_ + 1;
  int per = 0;
  KeySym* syms = XGetKeyboardMapping(dpy_, static_cast<KeyCode>(min_keycode_), count, &per);
  keymap_.clear();
  per_keycode_ = 0;
  if (syms == nullptr) return;
  per_keycode_ = per;
  keymap_.assign(syms, syms + static_cast<size_t>(count) * per);
  XFree(syms);
}

unsigned long X11KeyboardBackend::KeysymAt(int keycode, int level) const {
  if (keycode < min_keycode_ || keycode > max_keycode_ || level < 0 || level >= per_keycode_) return NoSymbol;
  return keymap_[static_cast<size_t>(keycode - min_keycode_) * per_keycode_ + level];
}

bool X11KeyboardBackend::FindKey(unsigned long keysym, int* keycode, bool* shift) const {
  for (int kc = min_keycode_; kc <= max_keycode_; ++kc) {
    unsigned long l0 = KeysymAt(kc, 0);
    unsigned long l1 = KeysymAt(kc, 1);
    if (l1 == NoSymbol && l0 != NoSymbol) {
      // A single listed keysym stands for both cases of a letter.
      KeySym lower = 0, upper = 0;
      XConvertCase(l0, &lower, &upper);
      l1 = upper;
    }
    if (l0 == keysym) {
      *keycode = kc;
      *shift = false;
      return true;
    }
    if (l1 == keysym) {
      *keycode = kc;
      *shift = true;
      return true;
    }
  }
  return false;
}

int X11KeyboardBackend::KeycodeOfVirtualKey(uint8_t vk) {
  for (const auto& [v, kc] : extra_vks_)
    if (v == vk) return kc;
  unsigned long sym = KeysymOfVirtualKey(vk);
  if (sym == 0) return 0;
  int kc = 0;
  bool shift = false;
  if (FindKey(sym, &kc, &shift) && !shift) return kc;
  return 0;
}

DWORD X11KeyboardBackend::OemKeyScan(WORD oemChar) {
  if (oemChar > 0x7F) return OEM_KEY_SCAN_UNMAPPED;
  unsigned long sym = KeysymOfCharacter(oemChar);
  if (sym == 0) return OEM_KEY_SCAN_UNMAPPED;
  int kc = 0;
  bool shift = false;
  if (!FindKey(sym, &kc, &shift)) return OEM_KEY_SCAN_UNMAPPED;
  return (shift ? 0x10000u : 0u) | static_cast<DWORD>(kc);
}

UINT X11KeyboardBackend::MapVirtualKeyA(UINT code, UINT mapType) {
  if (mapType == MAPVK_VK_TO_VSC) return static_cast<UINT>(KeycodeOfVirtualKey(static_cast<uint8_t>(code)));
  if (mapType != MAPVK_VSC_TO_VK) return 0;
  int kc = static_cast<int>(code);
  unsigned long sym = KeysymAt(kc, 0);
  if (sym == NoSymbol) return 0;
  if (uint8_t vk = VirtualKeyOfKeysym(sym); vk != 0 && KeycodeOfVirtualKey(vk) == kc) return vk;
  // A key of this layout that has no standard virtual key (or whose standard
  // one names another key): give it one of the codes Windows leaves to the OEM.
  for (const auto& [v, c] : extra_vks_)
    if (c == kc) return v;
  for (uint8_t v : kSpareVks) {
    bool used = std::any_of(extra_vks_.begin(), extra_vks_.end(), [&](const auto& e) { return e.first == v; });
    if (!used) {
      extra_vks_.emplace_back(v, kc);
      return v;
    }
  }
  return 0;
}

void X11KeyboardBackend::KeybdEvent(BYTE virtualKey, BYTE, DWORD flags, std::uintptr_t) {
  FlushCharacters();
  int kc = KeycodeOfVirtualKey(virtualKey);
  if (kc == 0) return;
  XTestFakeKeyEvent(dpy_, static_cast<unsigned>(kc), (flags & KEYEVENTF_KEYUP) ? False : True, CurrentTime);
  XFlush(dpy_);
}

unsigned long X11KeyboardBackend::FocusWindow() {
  Window focus = None;
  int revert = 0;
  XGetInputFocus(dpy_, &focus, &revert);
  if (focus == PointerRoot) {
    Window root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    XQueryPointer(dpy_, DefaultRootWindow(dpy_), &root, &child, &rx, &ry, &wx, &wy, &mask);
    focus = child;
  }
  if (focus == None || focus == PointerRoot) return 0;
  return focus;
}

HWND X11KeyboardBackend::GetForegroundWindow() {
  // Each text starts here: take the layout as it is now.
  RefreshKeymap();
  unsigned long focus = FocusWindow();
  if (focus == 0) return nullptr;
  if (own_window_) {
    Window w = focus;
    Window root_window = DefaultRootWindow(dpy_);
    for (int depth = 0; w != 0 && w != root_window && depth < 64; ++depth) {
      if (HWND own = own_window_(w)) return own;
      Window root = 0, parent = 0;
      Window* children = nullptr;
      unsigned n = 0;
      if (!XQueryTree(dpy_, w, &root, &parent, &children, &n)) break;
      if (children) XFree(children);
      w = parent;
    }
  }
  return HandleOfXWindow(focus);
}

DWORD X11KeyboardBackend::GetWindowThreadProcessId(HWND hwnd, DWORD* processId) {
  if (processId) *processId = 0;
  if (XWindowOfHandle(hwnd) != 0) return kForeignThread;
  return GetMessageTargetThreadId(hwnd);
}

BOOL X11KeyboardBackend::AttachThreadInput(DWORD, DWORD, BOOL) { return TRUE; }

HWND X11KeyboardBackend::GetFocus() { return HandleOfXWindow(FocusWindow()); }

void X11KeyboardBackend::Tap(int keycode, bool shift) {
  int shift_kc = shift ? KeycodeOfVirtualKey(0x10) : 0;
  if (shift_kc) XTestFakeKeyEvent(dpy_, static_cast<unsigned>(shift_kc), True, CurrentTime);
  XTestFakeKeyEvent(dpy_, static_cast<unsigned>(keycode), True, CurrentTime);
  XTestFakeKeyEvent(dpy_, static_cast<unsigned>(keycode), False, CurrentTime);
  if (shift_kc) XTestFakeKeyEvent(dpy_, static_cast<unsigned>(shift_kc), False, CurrentTime);
  XSync(dpy_, False);
  ++presses_;
  last_event_ = std::chrono::steady_clock::now();
  if (bound_.count(keycode) != 0) pressed_[keycode] = Press{presses_, last_event_};
}

void X11KeyboardBackend::set_spare_keycode_limit(size_t limit) {
  RestoreTemporaryBindings();
  if (spare_keycodes_.size() > limit) spare_keycodes_.resize(limit);
}

int X11KeyboardBackend::ChooseSpareKeycode(const std::vector<int>& keep) const {
  int oldest = 0;
  std::uint64_t oldest_press = UINT64_MAX;
  for (int kc : spare_keycodes_) {
    if (std::find(keep.begin(), keep.end(), kc) != keep.end()) continue;
    auto b = bound_.find(kc);
    if (b == bound_.end()) {
      // Still free, unless the layout has given it a symbol meanwhile.
      const unsigned long now = KeysymAt(kc, 0);
      if (now == NoSymbol || now == XK_VoidSymbol) return kc;
      continue;
    }
    auto p = pressed_.find(kc);
    const std::uint64_t press = p == pressed_.end() ? 0 : p->second.number;
    if (press < oldest_press) {
      oldest_press = press;
      oldest = kc;
    }
  }
  return oldest;
}

void X11KeyboardBackend::ReserveSpareKeycodes() {
  // The spare keys get a placeholder symbol before the first binding, so a
  // binding only ever changes the symbol of a key that has one (the restore
  // gives them back empty).
  reserved_ = true;
  for (int kc : spare_keycodes_) {
    if (KeysymAt(kc, 0) != NoSymbol) continue;
    KeySym syms[2] = {XK_VoidSymbol, XK_VoidSymbol};
    XChangeKeyboardMapping(dpy_, kc, 2, syms, 1);
  }
  barrier_.Ping();
  RefreshKeymap();
}

void X11KeyboardBackend::MakeRoom(int kc) {
  auto p = pressed_.find(kc);
  if (p == pressed_.end() || p->second.number <= caught_up_) return;
  // Its last press may still be unread: the client would look it up with
  // the new keysym.
  const std::uint64_t sent = presses_;
  if (barrier_.Ping()) {
    caught_up_ = sent;
  } else {
    barrier_.Wait(p->second.when);
  }
}

void X11KeyboardBackend::Settle() {
  if (barrier_.Ping()) {
    caught_up_ = presses_;
  } else {
    std::this_thread::sleep_for(kSettleWithoutPing);
  }
}

int X11KeyboardBackend::BindTemporarily(unsigned long keysym) {
  if (!reserved_) ReserveSpareKeycodes();
  const int kc = ChooseSpareKeycode({});
  if (kc == 0) return 0;
  MakeRoom(kc);
  KeySym syms[2] = {keysym, keysym};
  XChangeKeyboardMapping(dpy_, kc, 2, syms, 1);
  bound_[kc] = keysym;
  pressed_.erase(kc);
  // A client that fetched its copy of the keymap while this change was on
  // its way can keep the old symbol of the key (seen with Xlib's XKB code
  // under load). Once it has caught up, the same change is announced again,
  // and it fetches the key anew before the press that follows.
  Settle();
  XChangeKeyboardMapping(dpy_, kc, 2, syms, 1);
  Settle();
  RefreshKeymap();
  return kc;
}

void X11KeyboardBackend::RestoreTemporaryBindings() {
  if (!reserved_) return;
  if (!bound_.empty() && presses_ > caught_up_) {
    barrier_.Wait(last_event_);
    caught_up_ = presses_;
  }
  for (int kc : spare_keycodes_) {
    const unsigned long sym = KeysymAt(kc, 0);
    if (sym != XK_VoidSymbol && bound_.count(kc) == 0) continue;  // the layout's own by now
    KeySym none[2] = {NoSymbol, NoSymbol};
    XChangeKeyboardMapping(dpy_, kc, 2, none, 1);
  }
  reserved_ = false;
  bound_.clear();
  pressed_.clear();
  XSync(dpy_, False);
  RefreshKeymap();
}

void X11KeyboardBackend::BindAhead(const std::u32string& text) {
  std::vector<unsigned long> wanted;
  for (char32_t c : text) {
    const unsigned long sym = KeysymOfCharacter(c);
    int kc = 0;
    bool shift = false;
    if (sym == 0 || FindKey(sym, &kc, &shift)) continue;
    if (std::find(wanted.begin(), wanted.end(), sym) == wanted.end()) wanted.push_back(sym);
  }
  if (wanted.empty()) return;
  if (!reserved_) ReserveSpareKeycodes();
  // At most as many as there are keys, less one: the first characters of
  // the text must not be pushed out by its last ones.
  if (wanted.size() >= spare_keycodes_.size()) wanted.resize(spare_keycodes_.empty() ? 0 : spare_keycodes_.size() - 1);
  std::vector<int> made;  // keys of this text, not taken again for it
  for (unsigned long sym : wanted) {
    const int kc = ChooseSpareKeycode(made);
    if (kc == 0) break;
    MakeRoom(kc);
    KeySym syms[2] = {sym, sym};
    XChangeKeyboardMapping(dpy_, kc, 2, syms, 1);
    bound_[kc] = sym;
    pressed_.erase(kc);
    made.push_back(kc);
  }
  Settle();
  for (int kc : made) {
    KeySym syms[2] = {bound_[kc], bound_[kc]};
    XChangeKeyboardMapping(dpy_, kc, 2, syms, 1);
  }
  Settle();
  RefreshKeymap();
}

void X11KeyboardBackend::FlushCharacters() {
  if (pending_.empty()) return;
  std::u32string text;
  text.swap(pending_);
  BindAhead(text);
  for (char32_t c : text) TypeCharacter(c);
}

bool X11KeyboardBackend::TypeCharacter(char32_t c) {
  unsigned long sym = KeysymOfCharacter(c);
  if (sym == 0) return false;
  int kc = 0;
  bool shift = false;
  if (!FindKey(sym, &kc, &shift)) {
    kc = BindTemporarily(sym);
    shift = false;
    if (kc == 0) return false;
  }
  Tap(kc, shift);
  if (pause_.count() > 0) std::this_thread::sleep_for(pause_);
  return true;
}

BOOL X11KeyboardBackend::PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM) {
  const unsigned long target = XWindowOfHandle(hwnd);
  if (target == 0) return FALSE;
  // A message is meant for one window: typed strokes reach whatever has the
  // focus, so nothing is typed once the focus has moved elsewhere.
  if (FocusWindow() != target) {
    sequencer_.Reset();
    pending_.clear();
    return FALSE;
  }
  barrier_.SetTarget(target);
  if (message == WM_CHAR) {
    // Gathered until the next key, so the text's keys are bound together.
    char32_t c = 0;
    if (sequencer_.Feed(static_cast<uint8_t>(wParam & 0xFF), &c) == Gb18030Sequencer::Step::kCharacter)
      pending_.push_back(c);
    return TRUE;
  }
  if (message == WM_KEYDOWN || message == WM_KEYUP) {
    sequencer_.Reset();  // an unfinished character is dropped
    FlushCharacters();
    int kc = KeycodeOfVirtualKey(static_cast<uint8_t>(wParam & 0xFF));
    if (kc == 0) return FALSE;
    if (message == WM_KEYDOWN) Tap(kc, false);
    return TRUE;
  }
  return FALSE;
}

}  // namespace vellum::x11
