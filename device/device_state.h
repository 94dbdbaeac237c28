// Process-wide state of the device service shared by the frame pipeline, the
// exported functions and the keystroke output: the scanner window, the enable
// flags and the beep time (single words, read and written without a lock), and
// the shared result slot guarded by the result lock.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/critical_section.h"
#include "platform/win_types.h"

struct DeviceState {
    std::atomic<HWND> scannerWindow{nullptr};
    std::atomic<std::int32_t> linearFlag{0};
    std::atomic<std::int32_t> qrFlag{0};
    std::atomic<std::int32_t> hanXinFlag{0};
    std::atomic<std::int32_t> pdf417Flag{0};
    std::atomic<std::int32_t> dataMatrixFlag{0};
    std::atomic<std::int32_t> beepTime{0};

    // Relaxed loads and stores: each word stands alone.
    static std::int32_t Get(const std::atomic<std::int32_t>& flag) {
        return flag.load(std::memory_order_relaxed);
    }
    static void Set(std::atomic<std::int32_t>& flag, std::int32_t value) {
        flag.store(value, std::memory_order_relaxed);
    }
    HWND ScannerWindow() const { return scannerWindow.load(std::memory_order_relaxed); }
    void SetScannerWindow(HWND hwnd) { scannerWindow.store(hwnd, std::memory_order_relaxed); }

    // The longest a beep lasts, whatever beep time a host stored: a beep
    // holds the streaming thread and a stop waits for it.
    static constexpr std::int32_t kMaxBeepMs = 5000;
    // The beep time bounded to 0..kMaxBeepMs.
    std::int32_t BeepMilliseconds() const;
    // The pause of one beep: the beep time, ended early by InterruptBeeps.
    // On a replaced clock (tests) the pause is that clock's Sleep.
    void PauseForBeep();
    // Ends the pause of a beep under way and lets no new one wait until
    // ResumeBeeps (a stop of the device is under way).
    void InterruptBeeps();
    void ResumeBeeps();

private:
    std::mutex beepMutex_;
    std::condition_variable beepCv_;
    bool beepsInterrupted_ = false;
};

// The last decoded text, its length and the new-result flag. The buffer holds
// 2000 bytes (terminating zero included) and grows under the lock for a longer
// text, so no text is cut or overflows.
class ResultSlot {
public:
    static constexpr std::int32_t kInitialCapacity = 2000;

    ResultSlot();
    ~ResultSlot();
    ResultSlot(const ResultSlot&) = delete;
    ResultSlot& operator=(const ResultSlot&) = delete;

    // Stores n bytes of text (n >= 0) and sets the new-result flag. Returns
    // false (slot unchanged) for a negative n, a null text with n > 0 or when
    // the buffer cannot grow.
    bool Store(const char* text, std::int32_t n);

    // Hands the stored text out once: with no new result, buffer[0] := 0
    // (only when the capacity *length is at least 1), *length := 0, -1. When *length (the capacity) is below the stored length
    // + 1: *length := 0 and the stored length is returned, slot unchanged.
    // Else copies the text and a zero byte, *length := stored length, clears
    // the new-result flag and returns 0. -1 for a null buffer or length.
    std::int32_t Take(char* buffer, std::int32_t* length);

    bool HasNewResult() const { return newResult_.load(std::memory_order_relaxed) != 0; }
    std::int32_t StoredLength();
    std::string StoredText();       // copy of the stored bytes
    std::int32_t Capacity();        // current buffer size
    void Clear();                   // empty, flag cleared, buffer back to 2000

    CRITICAL_SECTION& Lock() { return lock_; }

private:
    CRITICAL_SECTION lock_;  // the result lock
    std::vector<char> buffer_;
    std::atomic<std::uint8_t> newResult_{0};
    std::int32_t storedLength_ = 0;
};

// The one instance of each, alive from first use until the process ends.
DeviceState& SharedDeviceState();
ResultSlot& SharedResultSlot();
