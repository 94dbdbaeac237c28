/*
 * Forwards Windows-style keyboard and focus calls to one process-wide backend held in an atomic
 * pointer. Each call loads the pointer once, so its null check and its use see the same backend
 * even if another is installed meanwhile. The pointer does not own the backend, which must outlive
 * any call still using it.
 */
#include "platform/keyboard.h"

#include <atomic>

namespace {
std::atomic<KeyboardBackend*> g_backend{nullptr};
}

KeyboardBackend* InstallKeyboardBackend(KeyboardBackend* backend) { return g_backend.exchange(backend); }

KeyboardBackend* CurrentKeyboardBackend() { return g_backend.load(); }

void keybd_event(BYTE virtualKey, BYTE scanCode, DWORD flags, std::uintptr_t extraInfo) {
    if (KeyboardBackend* b = CurrentKeyboardBackend()) b->KeybdEvent(virtualKey, scanCode, flags, extraInfo);
}

DWORD OemKeyScan(WORD oemChar) {
    KeyboardBackend* b = CurrentKeyboardBackend();
    // Zero would be a valid-looking scan code, so a missing backend reports the unmapped value
    // instead.
    return b != nullptr ? b->OemKeyScan(oemChar) : OEM_KEY_SCAN_UNMAPPED;
}

UINT MapVirtualKeyA(UINT code, UINT mapType) {
    KeyboardBackend* b = CurrentKeyboardBackend();
    return b != nullptr ? b->MapVirtualKeyA(code, mapType) : 0;
}

HWND GetForegroundWindow() {
    KeyboardBackend* b = CurrentKeyboardBackend();
    return b != nullptr ? b->GetForegroundWindow() : nullptr;
}

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId) {
    KeyboardBackend* b = CurrentKeyboardBackend();
    if (b == nullptr) {
        // Clears the output so the caller does not read an old process id beside the zero thread
        // id.
        if (processId != nullptr) *processId = 0;
        return 0;
    }
    return b->GetWindowThreadProcessId(hwnd, processId);
}

BOOL AttachThreadInput(DWORD attachThread, DWORD attachToThread, BOOL attach) {
    KeyboardBackend* b = CurrentKeyboardBackend();
    return b != nullptr ? b->AttachThreadInput(attachThread, attachToThread, attach) : FALSE;
}

HWND GetFocus() {
    KeyboardBackend* b = CurrentKeyboardBackend();
    return b != nullptr ? b->GetFocus() : nullptr;
}

BOOL PostKeyboardMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    KeyboardBackend* b = CurrentKeyboardBackend();
    return b != nullptr ? b->PostMessage(hwnd, message, wParam, lParam) : FALSE;
}
