// The keyboard interface for desktops that take characters rather than key
// positions (a Wayland compositor's virtual keyboard, the desktop portal).
//
// The keystroke output speaks in strokes and character messages; this base
// turns them back into the characters they stand for and hands every line on
// at its Enter: the strokes of key mode through a US key layout (OemKeyScan
// answers from the same layout, so every printable ASCII byte has a key), the
// character messages of character mode through the GB 18030 sequencer. The
// backend then types the line as Unicode characters, whatever the user's
// layout. Nothing tells a Wayland client which window has the focus: the
// foreground is "another application" unless the own-focus probe reports one
// of this process's windows.
#pragma once

#include <functional>
#include <string>

#include "platform/keyboard.h"
#include "platform/linux/x11/gb18030_sequencer.h"

namespace vellum::typing {

class LineTypingBackend : public KeyboardBackend {
 public:
  // The handle that stands for the focused window of another application.
  static HWND ForeignFocusWindow();

  // `probe` returns this process's own message target while one of its
  // windows has the keyboard focus, else nullptr.
  void SetOwnFocusProbe(std::function<HWND()> probe) { own_focus_ = std::move(probe); }

  void KeybdEvent(BYTE virtualKey, BYTE scanCode, DWORD flags, std::uintptr_t extraInfo) override;
  DWORD OemKeyScan(WORD oemChar) override;
  UINT MapVirtualKeyA(UINT code, UINT mapType) override;
  HWND GetForegroundWindow() override;
  DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId) override;
  BOOL AttachThreadInput(DWORD attachThread, DWORD attachToThread, BOOL attach) override;
  HWND GetFocus() override;
  // Character messages and keys for the foreign focus window.
  BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

  // Told once for each new problem (a refused permission, a lost compositor);
  // the same problem again is not repeated until typing worked in between.
  void SetProblemReporter(std::function<void(const std::string&)> reporter) { reporter_ = std::move(reporter); }

  // Characters gathered since the last Enter.
  const std::u32string& pending() const { return pending_; }

 protected:
  void ReportProblem(const std::string& message);
  void ClearProblem() { last_problem_.clear(); }

  // Types `text` and then, when `enter`, the Enter key. False when the line
  // could not be typed (the backend says why through its own reporting).
  virtual bool TypeLine(const std::u32string& text, bool enter) = 0;

 private:
  bool Flush(bool enter);
  void AddKey(uint8_t vk);

  std::function<HWND()> own_focus_;
  std::function<void(const std::string&)> reporter_;
  std::string last_problem_;
  std::u32string pending_;
  bool shift_down_ = false;
  x11::Gb18030Sequencer sequencer_;
};

}  // namespace vellum::typing
