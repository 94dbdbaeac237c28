#include "device/device_state.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>

#include "platform/clock.h"

std::int32_t DeviceState::BeepMilliseconds() const {
    return std::clamp<std::int32_t>(Get(beepTime), 0, kMaxBeepMs);
}

void DeviceState::PauseForBeep() {
    const std::int32_t ms = BeepMilliseconds();
    if (&CurrentClock() != &RealClock()) {
        Sleep(static_cast<DWORD>(ms));
        return;
    }
    // A wait on a condition rather than a sleep, so a stop is not held up.
    std::unique_lock<std::mutex> lock(beepMutex_);
    beepCv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return beepsInterrupted_; });
}

void DeviceState::InterruptBeeps() {
    {
        std::lock_guard<std::mutex> lock(beepMutex_);
        beepsInterrupted_ = true;
    }
    beepCv_.notify_all();
}

void DeviceState::ResumeBeeps() {
    std::lock_guard<std::mutex> lock(beepMutex_);
    beepsInterrupted_ = false;
}

ResultSlot::ResultSlot() : buffer_(kInitialCapacity, 0) {
    InitializeCriticalSectionAndSpinCount(&lock_, 0);
}

ResultSlot::~ResultSlot() { DeleteCriticalSection(&lock_); }

bool ResultSlot::Store(const char* text, std::int32_t n) {
    if (n < 0 || (text == nullptr && n > 0)) return false;
    CriticalSectionLock lock(lock_);
    const auto needed = static_cast<std::size_t>(n) + 1;
    if (needed > buffer_.size()) {
        // A text that does not fit is kept whole: the buffer grows.
        try {
            buffer_.resize(needed);
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    newResult_.store(1, std::memory_order_relaxed);
    storedLength_ = n;
    if (n > 0) std::memcpy(buffer_.data(), text, static_cast<std::size_t>(n));
    buffer_[static_cast<std::size_t>(n)] = 0;
    return true;
}

std::int32_t ResultSlot::Take(char* buffer, std::int32_t* length) {
    // Without a capacity nothing may be written into the buffer.
    if (length == nullptr) return -1;
    if (buffer == nullptr) {
        *length = 0;
        return -1;
    }
    CriticalSectionLock lock(lock_);
    if (newResult_.load(std::memory_order_relaxed) == 0) {
        // The empty text only where the buffer has room for its zero byte.
        if (*length >= 1) buffer[0] = 0;
        *length = 0;
        return -1;
    }
    // The capacity check needs room for the terminating zero byte.
    if (static_cast<std::int64_t>(*length) < static_cast<std::int64_t>(storedLength_) + 1) {
        *length = 0;
        return storedLength_;
    }
    if (storedLength_ > 0) std::memcpy(buffer, buffer_.data(), static_cast<std::size_t>(storedLength_));
    buffer[storedLength_] = 0;
    *length = storedLength_;
    newResult_.store(0, std::memory_order_relaxed);
    return 0;
}

std::int32_t ResultSlot::StoredLength() {
    CriticalSectionLock lock(lock_);
    return storedLength_;
}

std::string ResultSlot::StoredText() {
    CriticalSectionLock lock(lock_);
    return std::string(buffer_.data(), static_cast<std::size_t>(storedLength_));
}

std::int32_t ResultSlot::Capacity() {
    CriticalSectionLock lock(lock_);
    return static_cast<std::int32_t>(buffer_.size());
}

void ResultSlot::Clear() {
    CriticalSectionLock lock(lock_);
    buffer_.assign(kInitialCapacity, 0);
    buffer_.shrink_to_fit();
    storedLength_ = 0;
    newResult_.store(0, std::memory_order_relaxed);
}

// Never destroyed: a streaming thread or host thread still running while the
// process exits must not find them gone.
DeviceState& SharedDeviceState() {
    static DeviceState* state = new DeviceState;
    return *state;
}

ResultSlot& SharedResultSlot() {
    static ResultSlot* slot = new ResultSlot;
    return *slot;
}
