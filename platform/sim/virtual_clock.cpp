/*
 * Keeps time as a counter that moves only through Sleep and Advance, under one mutex.
 */
#include "platform/sim/virtual_clock.h"

void VirtualClock::Sleep(DWORD milliseconds) {
    std::function<void(DWORD)> hook;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        now_ += milliseconds;
        sleeps_.push_back(milliseconds);
        // The hook is copied under the lock and called after it is released, so it can call back
        // into the clock, even to replace itself, without deadlock.
        hook = hook_;
    }
    if (hook) hook(milliseconds);
}

std::uint64_t VirtualClock::NowMilliseconds() {
    std::lock_guard<std::mutex> lock(mutex_);
    return now_;
}

void VirtualClock::Advance(std::uint64_t milliseconds) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Moves time without recording a pause or running the hook.
    now_ += milliseconds;
}

std::vector<DWORD> VirtualClock::Sleeps() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sleeps_;
}

std::uint64_t VirtualClock::TotalSlept() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Summed in 64 bits, since 32-bit pauses could overflow together.
    std::uint64_t total = 0;
    for (DWORD s : sleeps_) total += s;
    return total;
}

void VirtualClock::ClearSleeps() {
    std::lock_guard<std::mutex> lock(mutex_);
    sleeps_.clear();
}

void VirtualClock::SetSleepHook(std::function<void(DWORD)> hook) {
    std::lock_guard<std::mutex> lock(mutex_);
    hook_ = std::move(hook);
}
