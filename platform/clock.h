// Time in the Windows vocabulary, through a clock that can be replaced at run
// time: tests install a virtual clock (platform/sim/virtual_clock.h) so that a
// 2000 ms pause costs no real time.
#pragma once

#include "platform/win_types.h"

class Clock {
public:
    virtual ~Clock() = default;
    virtual void Sleep(DWORD milliseconds) = 0;
    virtual std::uint64_t NowMilliseconds() = 0;
};

// The clock of the running system (steady time, real sleeping).
Clock& RealClock();
// Installs clock (nullptr: the real clock) and returns the previous one
// (nullptr when it was the real clock). The caller keeps ownership and must
// keep it alive while installed.
Clock* InstallClock(Clock* clock);
Clock& CurrentClock();

void Sleep(DWORD milliseconds);
DWORD GetTickCount();

// Installs a clock for the life of a scope.
class ScopedClock {
public:
    explicit ScopedClock(Clock& clock) : previous_(InstallClock(&clock)) {}
    ~ScopedClock() { InstallClock(previous_); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    Clock* previous_;
};
