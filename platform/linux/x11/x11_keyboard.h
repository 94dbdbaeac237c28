// The keyboard interface on an X server. Key strokes go through the XTest
// extension with the virtual keys and Shift mapped to the keycodes of the
// current layout; character messages (text with bytes above 127, GB 18030)
// become typed characters: a character without a key of its own is bound to a
// spare keycode (a temporary keysym mapping). The bindings stay while the
// program runs, so a character typed again reuses its key; when the spare keys
// run out, the least recently used one is bound anew, but only after the
// receiving client has handled its earlier presses (x11_client_barrier.h),
// since a client looks a key up when it handles it, with the keymap of that
// moment. The foreground and focus windows come from the X server's input
// focus.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/keyboard.h"
#include "platform/linux/x11/gb18030_sequencer.h"
#include "platform/linux/x11/x11_client_barrier.h"

struct _XDisplay;

namespace vellum::x11 {

// What the session offers for typing; used to warn once at start.
struct SessionReport {
  bool has_x_display = false;
  bool wayland = false;
  std::string message;  // empty when there is nothing to tell the user
};
SessionReport ProbeSession();

class X11KeyboardBackend : public KeyboardBackend {
 public:
  // Opens its own connection to `display_name` (nullptr: $DISPLAY). Returns
  // null with `error` set when there is no X server or no XTest extension.
  static std::unique_ptr<X11KeyboardBackend> Open(const char* display_name, std::string* error);
  ~X11KeyboardBackend() override;

  // Tells the backend which X windows are this process's own: for an X window
  // the resolver returns the handle of our message target, or nullptr.
  void SetOwnWindowResolver(std::function<HWND(unsigned long xwindow)> resolver);
  // Pause after each typed character (lets slow clients follow keymap changes).
  void set_character_pause(std::chrono::milliseconds pause) { pause_ = pause; }

  static HWND HandleOfXWindow(unsigned long xwindow);
  static unsigned long XWindowOfHandle(HWND hwnd);  // 0 when not an X window handle

  void KeybdEvent(BYTE virtualKey, BYTE scanCode, DWORD flags, std::uintptr_t extraInfo) override;
  DWORD OemKeyScan(WORD oemChar) override;
  UINT MapVirtualKeyA(UINT code, UINT mapType) override;
  HWND GetForegroundWindow() override;
  DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId) override;
  BOOL AttachThreadInput(DWORD attachThread, DWORD attachToThread, BOOL attach) override;
  HWND GetFocus() override;
  // Character messages and Enter for the focus window `hwnd`; refused (FALSE,
  // nothing typed) when `hwnd` no longer has the focus. Characters are typed
  // when the next key message (Enter) or key stroke comes.
  BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

  // Types one character (any Unicode code point with a keysym).
  bool TypeCharacter(char32_t c);
  // Keycodes currently bound temporarily (for tests and the restore).
  size_t temporary_bindings() const { return bound_.size(); }
  // Gives every temporary binding back, once the receiving client has handled
  // the strokes that used them.
  void RestoreTemporaryBindings();
  // Spare keycodes the layout leaves free; `limit` uses only the first ones
  // (tests: a layout with few spare keys).
  size_t spare_keycodes() const { return spare_keycodes_.size(); }
  void set_spare_keycode_limit(size_t limit);
  ClientBarrier& barrier() { return barrier_; }

 private:
  explicit X11KeyboardBackend(_XDisplay* display);
  void RefreshKeymap();
  unsigned long KeysymAt(int keycode, int level) const;
  int KeycodeOfVirtualKey(uint8_t vk);
  // Keycode and Shift need of a keysym on the current layout; false if none.
  bool FindKey(unsigned long keysym, int* keycode, bool* shift) const;
  void Tap(int keycode, bool shift);
  int BindTemporarily(unsigned long keysym);
  // Binds the characters of `text` that have no key, all before the first
  // stroke, so the client takes up one round of keymap changes per text.
  void BindAhead(const std::u32string& text);
  void FlushCharacters();
  void ReserveSpareKeycodes();
  // Waits until the client has handled the earlier presses of `keycode`.
  void MakeRoom(int keycode);
  // Lets the client take up the keymap changes sent so far.
  void Settle();
  // A free spare key, else the least recently pressed one not in `keep`.
  int ChooseSpareKeycode(const std::vector<int>& keep) const;
  unsigned long FocusWindow();

  _XDisplay* dpy_;
  int min_keycode_ = 8;
  int max_keycode_ = 255;
  int per_keycode_ = 0;
  std::vector<unsigned long> keymap_;  // (max - min + 1) * per_keycode_
  std::vector<int> spare_keycodes_;
  bool reserved_ = false;                 // the spare keycodes hold a placeholder
  std::map<int, unsigned long> bound_;    // spare keycode -> keysym bound to it
  struct Press {
    std::uint64_t number;
    std::chrono::steady_clock::time_point when;
  };
  std::map<int, Press> pressed_;          // spare keycode -> its last press
  std::uint64_t presses_ = 0;             // key presses sent so far
  std::uint64_t caught_up_ = 0;           // presses the client had handled at the last barrier
  std::chrono::steady_clock::time_point last_event_{};
  std::vector<std::pair<uint8_t, int>> extra_vks_;  // virtual keys given to other keys
  std::function<HWND(unsigned long)> own_window_;
  Gb18030Sequencer sequencer_;
  std::u32string pending_;                // characters received, not yet typed
  ClientBarrier barrier_;
  std::chrono::milliseconds pause_{3};
};

}  // namespace vellum::x11
