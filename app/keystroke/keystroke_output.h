// Keystroke output: types each decoded text into the focused window of the
// foreground application, followed by Enter. Plain ASCII texts are typed as
// synthesized key strokes (key mode); a text with any byte above 0x7F is sent
// as character messages to the focus window (character mode): GB 18030 bytes,
// the text's own or, for a text read as UTF-8, its conversion
// (text_reading.h).
//
// The scanner window's handler of WM_SCAN_RESULT calls OnScanResult with the
// text copy the message carries.
#pragma once

#include <cstdint>

#include "app/keystroke/text_reading.h"
#include "device/device_state.h"
#include "platform/win_types.h"

class KeystrokeOutput {
public:
    static constexpr DWORD kPauseAfterTextMs = 2000;

    // scannerWindow: the window that receives WM_SCAN_RESULT; nothing is typed
    // while it is the foreground window.
    explicit KeystrokeOutput(HWND scannerWindow, DeviceState& state = SharedDeviceState());

    // Suspends the linear and QR decoders, types text[0..length) (text must
    // have room for a zero byte at text[length]), pauses 2000 ms and switches
    // both decoders on. Returns 0.
    LRESULT OnScanResult(char* text, std::int32_t length);
    // The same in two halves, for a caller that keeps its thread free during
    // the pause: everything up to the pause, and what follows it.
    LRESULT BeginScanResult(char* text, std::int32_t length);
    void EndScanPause();
    // WM_SCAN_RESULT: wParam is the text's address, lParam its length.
    LRESULT OnScanResultMessage(WPARAM wParam, LPARAM lParam);

    // Types a zero-terminated text and Enter into the focus window of the
    // foreground application.
    void TypeText(const char* text);

    // How texts with bytes above 127 are read (default: the rule).
    void SetTextReading(TextReading reading) { reading_ = reading; }
    TextReading GetTextReading() const { return reading_; }

    HWND ScannerWindow() const { return scannerWindow_; }
    void SetScannerWindow(HWND hwnd) { scannerWindow_ = hwnd; }

private:
    void TypeCharacters(HWND focus, const unsigned char* text);
    void TypeKeys(HWND focus, const unsigned char* text);

    HWND scannerWindow_;
    DeviceState& state_;
    TextReading reading_ = TextReading::kAuto;
};
