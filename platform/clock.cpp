/*
 * Routes the global Sleep and GetTickCount to the installed clock, or to the steady clock when
 * none is installed.
 */
#include "platform/clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

class SteadyClock : public Clock {
public:
    void Sleep(DWORD milliseconds) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
    std::uint64_t NowMilliseconds() override {
        using namespace std::chrono;
        return static_cast<std::uint64_t>(
            duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }
};

std::atomic<Clock*> g_clock{nullptr};

}  // namespace

Clock& RealClock() {
    static SteadyClock clock;
    return clock;
}

Clock* InstallClock(Clock* clock) {
    // The real clock is stored as null, so it has one representation and a saved null restores it.
    Clock* previous = g_clock.exchange(clock == &RealClock() ? nullptr : clock);
    return previous;
}

Clock& CurrentClock() {
    Clock* clock = g_clock.load();
    return clock != nullptr ? *clock : RealClock();
}

void Sleep(DWORD milliseconds) { CurrentClock().Sleep(milliseconds); }

// The cast keeps the low 32 bits: 4294967296 ms reads as 0, after about 49.7 days.
DWORD GetTickCount() { return static_cast<DWORD>(CurrentClock().NowMilliseconds()); }
