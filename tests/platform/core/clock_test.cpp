/*
 * Checks that pauses and tick counts go through whichever clock is installed, and that the
 * critical section behaves as a recursive lock. A ScopedClock installs a VirtualClock for its
 * lifetime and puts the previous one back, so Sleep returns at once and the clock only records and
 * adds the time. The lock tests use real threads, because ownership can only be seen from a second
 * one.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/critical_section.h"
#include "platform/sim/virtual_clock.h"

namespace {

TEST(Clock, SleepGoesThroughTheInstalledClock) {
    VirtualClock clock;
    clock.Advance(500);
    {
        ScopedClock scoped(clock);
        EXPECT_EQ(&CurrentClock(), &clock);
        Sleep(2000);
        Sleep(50);
        Sleep(0);
        // 500 + 2000 + 50 + 0 = 2550: the time advanced before installation counts too, but
        // TotalSlept leaves it out. Sleep(0) adds nothing and is still recorded.
        EXPECT_EQ(GetTickCount(), 2550u);
    }
    EXPECT_EQ(&CurrentClock(), &RealClock());
    EXPECT_EQ(clock.Sleeps(), (std::vector<DWORD>{2000, 50, 0}));
    EXPECT_EQ(clock.TotalSlept(), 2050u);
    EXPECT_EQ(clock.NowMilliseconds(), 2550u);
}

TEST(Clock, ScopedClocksNest) {
    VirtualClock outer, inner;
    ScopedClock a(outer);
    {
        ScopedClock b(inner);
        Sleep(1);
    }
    Sleep(2);
    EXPECT_EQ(inner.Sleeps(), std::vector<DWORD>{1});
    EXPECT_EQ(outer.Sleeps(), std::vector<DWORD>{2});
}

TEST(Clock, SleepHookRunsDuringThePause) {
    VirtualClock clock;
    std::vector<std::uint64_t> seenAt;
    // The hook runs after the clock has moved on, so it sees 300 and 600 and not 0 and 300.
    clock.SetSleepHook([&](DWORD ms) {
        EXPECT_EQ(ms, 300u);
        seenAt.push_back(clock.NowMilliseconds());
    });
    ScopedClock scoped(clock);
    Sleep(300);
    Sleep(300);
    EXPECT_EQ(seenAt, (std::vector<std::uint64_t>{300, 600}));
}

TEST(Clock, RealClockReallySleeps) {
    const std::uint64_t before = RealClock().NowMilliseconds();
    Sleep(20);
    // Allows 19 for a sleep of 20, since both readings are cut to whole milliseconds.
    EXPECT_GE(RealClock().NowMilliseconds() - before, 19u);
}

TEST(CriticalSection, OwnerMayEnterAgain) {
    CRITICAL_SECTION cs;
    ASSERT_TRUE(InitializeCriticalSectionAndSpinCount(&cs, 0));
    EnterCriticalSection(&cs);
    EnterCriticalSection(&cs);
    bool otherGotIt = true;
    // Has to be tried from another thread, because the owner itself would get in again. That
    // thread also releases what it locked before it ends.
    std::thread([&] { otherGotIt = cs.mutex.try_lock(); if (otherGotIt) cs.mutex.unlock(); }).join();
    EXPECT_FALSE(otherGotIt);
    // Two entries need two leaves; only then can the other thread get the lock.
    LeaveCriticalSection(&cs);
    LeaveCriticalSection(&cs);
    std::thread([&] { otherGotIt = cs.mutex.try_lock(); if (otherGotIt) cs.mutex.unlock(); }).join();
    EXPECT_TRUE(otherGotIt);
    DeleteCriticalSection(&cs);
}

TEST(CriticalSection, SerializesThreads) {
    CRITICAL_SECTION cs;
    InitializeCriticalSectionAndSpinCount(&cs, 0);
    long counter = 0;
    auto work = [&] {
        for (int i = 0; i < 20000; ++i) {
            CriticalSectionLock lock(cs);
            // A plain read and write on purpose: without mutual exclusion, updates would be lost
            // and the total would fall short of 2 * 20000.
            counter = counter + 1;
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    EXPECT_EQ(counter, 40000);
}

}  // namespace
