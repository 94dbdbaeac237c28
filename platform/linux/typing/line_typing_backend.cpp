#include "platform/linux/typing/line_typing_backend.h"

#include "platform/linux/typing/us_key_layout.h"
#include "platform/window_messages.h"

namespace vellum::typing {

namespace {

// Tagged so it never collides with the ids of this process's message targets.
constexpr std::uintptr_t kForeignFocus = (std::uintptr_t{0x57} << 40) | 1;
// A thread id that stands for "another application's thread".
constexpr DWORD kForeignThread = 0x7FFF0002u;

}  // namespace

HWND LineTypingBackend::ForeignFocusWindow() { return reinterpret_cast<HWND>(kForeignFocus); }

DWORD LineTypingBackend::OemKeyScan(WORD oemChar) {
  const UsKey key = UsKeyOfCharacter(oemChar);
  if (key.vk == 0) return OEM_KEY_SCAN_UNMAPPED;
  // The scan code is the virtual key itself: this keyboard has no other positions.
  return (key.shift ? 0x10000u : 0u) | key.vk;
}

UINT LineTypingBackend::MapVirtualKeyA(UINT code, UINT mapType) {
  if (mapType != MAPVK_VSC_TO_VK && mapType != MAPVK_VK_TO_VSC) return 0;
  if (code == VK_RETURN || code == VK_SHIFT || code == VK_BACK) return code;
  return code <= 0xFF && UsCharacterOfKey(static_cast<uint8_t>(code), false) != 0 ? code : 0;
}

void LineTypingBackend::KeybdEvent(BYTE virtualKey, BYTE, DWORD flags, std::uintptr_t) {
  const bool up = (flags & KEYEVENTF_KEYUP) != 0;
  if (virtualKey == VK_SHIFT) {
    shift_down_ = !up;
    return;
  }
  if (up) return;
  if (virtualKey == VK_RETURN) {
    Flush(true);
    return;
  }
  AddKey(virtualKey);
}

void LineTypingBackend::AddKey(uint8_t vk) {
  if (vk == VK_BACK) {
    pending_ += U'\b';
    return;
  }
  if (char32_t c = UsCharacterOfKey(vk, shift_down_); c != 0) pending_ += c;
}

HWND LineTypingBackend::GetForegroundWindow() {
  // A text starts here. Characters left without their Enter are typed now, in
  // order, rather than joined to the next text.
  sequencer_.Reset();
  if (!pending_.empty()) Flush(false);
  shift_down_ = false;
  if (own_focus_) {
    if (HWND own = own_focus_()) return own;
  }
  return ForeignFocusWindow();
}

DWORD LineTypingBackend::GetWindowThreadProcessId(HWND hwnd, DWORD* processId) {
  if (processId) *processId = 0;
  if (hwnd == ForeignFocusWindow()) return kForeignThread;
  return GetMessageTargetThreadId(hwnd);
}

BOOL LineTypingBackend::AttachThreadInput(DWORD, DWORD, BOOL) { return TRUE; }

HWND LineTypingBackend::GetFocus() { return ForeignFocusWindow(); }

BOOL LineTypingBackend::PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM) {
  if (hwnd != ForeignFocusWindow()) return FALSE;
  if (message == WM_CHAR) {
    char32_t c = 0;
    if (sequencer_.Feed(static_cast<uint8_t>(wParam & 0xFF), &c) == x11::Gb18030Sequencer::Step::kCharacter) {
      if (c == '\r' || c == '\n') return Flush(true) ? TRUE : FALSE;
      pending_ += c;
    }
    return TRUE;
  }
  if (message == WM_KEYDOWN) {
    sequencer_.Reset();  // an unfinished character is dropped
    const auto vk = static_cast<uint8_t>(wParam & 0xFF);
    if (vk == VK_RETURN) return Flush(true) ? TRUE : FALSE;
    AddKey(vk);
    return TRUE;
  }
  return message == WM_KEYUP ? TRUE : FALSE;
}

void LineTypingBackend::ReportProblem(const std::string& message) {
  if (message == last_problem_) return;
  last_problem_ = message;
  if (reporter_) reporter_(message);
}

bool LineTypingBackend::Flush(bool enter) {
  std::u32string line;
  line.swap(pending_);
  return TypeLine(line, enter);
}

}  // namespace vellum::typing
