// A keyboard backend that types into nothing and records every stroke and
// every message posted to a foreign window, in order. It has a US keyboard
// layout for OemKeyScan / MapVirtualKeyA, a settable foreground window with
// its thread and focus window, and tracks AttachThreadInput: GetFocus reports
// the focus window only to the foreground thread or a thread attached to it.
#pragma once

#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "platform/keyboard.h"

struct KeyboardRecord {
    enum class Kind { Stroke, Message };
    Kind kind = Kind::Stroke;
    // Stroke
    BYTE virtualKey = 0;
    BYTE scanCode = 0;
    DWORD flags = 0;
    // Message
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;

    static KeyboardRecord Stroke(BYTE vk, DWORD flags, BYTE scan = 0);
    static KeyboardRecord Message(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    bool operator==(const KeyboardRecord& other) const;
};

struct AttachCall {
    DWORD attachThread;
    DWORD attachToThread;
    BOOL attach;
    bool operator==(const AttachCall& other) const = default;
};

class SimKeyboard : public KeyboardBackend {
public:
    SimKeyboard();

    void KeybdEvent(BYTE virtualKey, BYTE scanCode, DWORD flags, std::uintptr_t extraInfo) override;
    DWORD OemKeyScan(WORD oemChar) override;
    UINT MapVirtualKeyA(UINT code, UINT mapType) override;
    HWND GetForegroundWindow() override;
    DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId) override;
    BOOL AttachThreadInput(DWORD attachThread, DWORD attachToThread, BOOL attach) override;
    HWND GetFocus() override;
    BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

    // The foreground window, the thread that owns it and its focus window
    // (nullptr: the foreground application has no focus window).
    void SetForeground(HWND foreground, DWORD foregroundThread, HWND focus);
    // Replaces the layout entry of one character (OEM_KEY_SCAN_UNMAPPED removes it).
    void SetKeyScan(WORD oemChar, DWORD scanAndShift);

    std::vector<KeyboardRecord> Records() const;
    std::vector<AttachCall> AttachCalls() const;
    // Thread pairs attached now.
    bool IsAttached(DWORD attachThread, DWORD attachToThread) const;
    void ClearRecords();

private:
    mutable std::mutex mutex_;
    std::map<WORD, DWORD> keyScan_;        // character -> scan code | shift << 16
    std::map<UINT, UINT> scanToVirtualKey_;
    HWND foreground_ = nullptr;
    DWORD foregroundThread_ = 0;
    HWND focus_ = nullptr;
    std::set<std::pair<DWORD, DWORD>> attached_;
    std::vector<KeyboardRecord> records_;
    std::vector<AttachCall> attachCalls_;
};
