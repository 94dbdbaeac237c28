// Synthesized keyboard input and focus lookup in the Windows vocabulary.
//
// The calls go to a backend installed at run time: the simulated one
// (platform/sim/sim_keyboard.h) records every stroke and message, a desktop
// backend types into the real focused window. Foreign windows (the foreground
// and focus windows of other applications) are handles of the backend; when one
// of this process's own message targets is in front, a backend reports that
// target's handle from GetForegroundWindow.
#pragma once

#include "platform/win_types.h"

constexpr BYTE VK_BACK = 0x08;
constexpr BYTE VK_TAB = 0x09;
constexpr BYTE VK_RETURN = 0x0D;
constexpr BYTE VK_SHIFT = 0x10;
constexpr BYTE VK_CONTROL = 0x11;
constexpr BYTE VK_MENU = 0x12;
constexpr BYTE VK_SPACE = 0x20;

constexpr DWORD KEYEVENTF_KEYUP = 0x0002;

constexpr UINT MAPVK_VK_TO_VSC = 0;
constexpr UINT MAPVK_VSC_TO_VK = 1;

// OemKeyScan's result when the character has no key in the current layout.
constexpr DWORD OEM_KEY_SCAN_UNMAPPED = 0xFFFFFFFFu;

class KeyboardBackend {
public:
    virtual ~KeyboardBackend() = default;
    // One key press (flags 0) or release (KEYEVENTF_KEYUP) into the input stream.
    virtual void KeybdEvent(BYTE virtualKey, BYTE scanCode, DWORD flags, std::uintptr_t extraInfo) = 0;
    // Low word: scan code; high word: shift state (1 Shift, 2 Ctrl, 4 Alt);
    // OEM_KEY_SCAN_UNMAPPED when the character has no key.
    virtual DWORD OemKeyScan(WORD oemChar) = 0;
    virtual UINT MapVirtualKeyA(UINT code, UINT mapType) = 0;
    virtual HWND GetForegroundWindow() = 0;
    virtual DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId) = 0;
    virtual BOOL AttachThreadInput(DWORD attachThread, DWORD attachToThread, BOOL attach) = 0;
    // Focus window of the calling thread's (possibly attached) input state.
    virtual HWND GetFocus() = 0;
    // Posts a message to a foreign window (character messages, Enter).
    virtual BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) = 0;
};

// Installs a backend (nullptr: none) and returns the previous one. The caller
// keeps ownership. Without a backend strokes go nowhere, lookups report no
// window and posts fail.
KeyboardBackend* InstallKeyboardBackend(KeyboardBackend* backend);
KeyboardBackend* CurrentKeyboardBackend();

void keybd_event(BYTE virtualKey, BYTE scanCode, DWORD flags, std::uintptr_t extraInfo);
DWORD OemKeyScan(WORD oemChar);
UINT MapVirtualKeyA(UINT code, UINT mapType);
HWND GetForegroundWindow();
DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId);
BOOL AttachThreadInput(DWORD attachThread, DWORD attachToThread, BOOL attach);
HWND GetFocus();
// Posts to a foreign (focus) window through the keyboard backend.
BOOL PostKeyboardMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

class ScopedKeyboardBackend {
public:
    explicit ScopedKeyboardBackend(KeyboardBackend& backend)
        : previous_(InstallKeyboardBackend(&backend)) {}
    ~ScopedKeyboardBackend() { InstallKeyboardBackend(previous_); }
    ScopedKeyboardBackend(const ScopedKeyboardBackend&) = delete;
    ScopedKeyboardBackend& operator=(const ScopedKeyboardBackend&) = delete;

private:
    KeyboardBackend* previous_;
};
