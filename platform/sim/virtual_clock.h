// A clock for tests: Sleep returns at once, advances virtual time and records
// the pause. A hook can run code "during" a pause (for example post messages
// while a handler sleeps).
#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "platform/clock.h"

class VirtualClock : public Clock {
public:
    void Sleep(DWORD milliseconds) override;
    std::uint64_t NowMilliseconds() override;

    void Advance(std::uint64_t milliseconds);
    std::vector<DWORD> Sleeps() const;  // every pause, in order
    std::uint64_t TotalSlept() const;
    void ClearSleeps();
    // Runs after each pause has been recorded, on the sleeping thread, without
    // the clock's lock held.
    void SetSleepHook(std::function<void(DWORD)> hook);

private:
    mutable std::mutex mutex_;
    std::uint64_t now_ = 0;
    std::vector<DWORD> sleeps_;
    std::function<void(DWORD)> hook_;
};
