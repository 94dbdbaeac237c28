/*
 * Types a decoded text into the window that has the focus while the linear and QR decoders are
 * held off. BeginScanResult clears their two flags in the shared DeviceState and types;
 * EndScanPause sets them again, and OnScanResult runs both around a blocking sleep. A caller of
 * BeginScanResult must follow it with EndScanPause, or the flags stay 0. TypeText finds the focus
 * window and picks character messages or key strokes by the bytes of the text.
 */
#include "app/keystroke/keystroke_output.h"

#include <string>

#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/threads.h"
#include "platform/window_messages.h"

KeystrokeOutput::KeystrokeOutput(HWND scannerWindow, DeviceState& state)
    : scannerWindow_(scannerWindow), state_(state) {}

LRESULT KeystrokeOutput::OnScanResult(char* text, std::int32_t length) {
    BeginScanResult(text, length);
    Sleep(kPauseAfterTextMs);
    EndScanPause();
    return 0;
}

LRESULT KeystrokeOutput::BeginScanResult(char* text, std::int32_t length) {
    // The frame pipeline skips the linear and QR steps while a text is typed.
    DeviceState::Set(state_.qrFlag, 0);
    DeviceState::Set(state_.linearFlag, 0);
    // A null text or negative length types nothing, yet the flags are already cleared, so
    // EndScanPause is still due.
    if (text != nullptr && length >= 0) {
        text[length] = 0;
        TypeText(text);
    }
    return 0;
}

void KeystrokeOutput::EndScanPause() {
    DeviceState::Set(state_.qrFlag, 1);
    DeviceState::Set(state_.linearFlag, 1);
}

LRESULT KeystrokeOutput::OnScanResultMessage(WPARAM wParam, LPARAM lParam) {
    return OnScanResult(reinterpret_cast<char*>(wParam), static_cast<std::int32_t>(lParam));
}

void KeystrokeOutput::TypeText(const char* text) {
    HWND foreground = GetForegroundWindow();
    if (foreground == scannerWindow_) return;

    const DWORD foregroundThread = GetWindowThreadProcessId(foreground, nullptr);
    const DWORD self = GetCurrentThreadId();
    // GetFocus sees the input state of the calling thread, so this thread joins the foreground
    // thread's input just for that call.
    AttachThreadInput(foregroundThread, self, TRUE);
    HWND focus = GetFocus();
    AttachThreadInput(foregroundThread, self, FALSE);
    // Tested after the detach, so an early return does not leave the two threads attached.
    if (focus == nullptr || text == nullptr) return;

    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    // One high byte switches the whole text to character messages, its ASCII part included.
    bool wide = false;
    for (const unsigned char* p = bytes; *p != 0; ++p) {
        if (*p > 0x7F) {
            wide = true;
            break;
        }
    }
    if (wide) {
        const std::string typed = BytesToType(text, reading_);
        TypeCharacters(focus, reinterpret_cast<const unsigned char*>(typed.c_str()));
    } else
        TypeKeys(focus, bytes);
}

void KeystrokeOutput::TypeCharacters(HWND focus, const unsigned char* text) {
    // A two-byte character goes out as two messages, lead byte first: 0xD6, then 0xD0 for "中".
    for (const unsigned char* p = text; *p != 0; ++p) PostKeyboardMessage(focus, WM_CHAR, *p, 0);
    PostKeyboardMessage(focus, WM_KEYDOWN, VK_RETURN, 0);
}

void KeystrokeOutput::TypeKeys(HWND focus, const unsigned char* text) {
    for (const unsigned char* p = text; *p != 0; ++p) {
        // The low word is the scan code, the high word the modifiers. On a US layout "A" gives
        // 0x0001001E: scan code 0x1E maps to key 0x41, and the 1 asks for Shift.
        const DWORD scan = OemKeyScan(*p);
        const BYTE key = scan == OEM_KEY_SCAN_UNMAPPED
                             ? 0
                             : static_cast<BYTE>(MapVirtualKeyA(scan & 0xFFFFu, MAPVK_VSC_TO_VK));
        if (key == 0) {
            // No key for this byte in the current layout: send the character itself.
            PostKeyboardMessage(focus, WM_CHAR, *p, 0);
            continue;
        }
        // Any modifier the layout asks for is served by Shift alone.
        const bool shift = ((scan >> 16) & 0xFFFFu) != 0;
        if (shift) keybd_event(VK_SHIFT, 0, 0, 0);
        keybd_event(key, 0, 0, 0);
        keybd_event(key, 0, KEYEVENTF_KEYUP, 0);
        if (shift) keybd_event(VK_SHIFT, 0, KEYEVENTF_KEYUP, 0);
    }
    keybd_event(VK_RETURN, 0, 0, 0);
    keybd_event(VK_RETURN, 0, KEYEVENTF_KEYUP, 0);
}
