/*
 * Tests the simulated keyboard, both directly and through the free functions that forward to an
 * installed backend. It keeps a key layout, a foreground window with its thread and focus, and one
 * ordered record of strokes and posted messages. A ScopedKeyboardBackend must be alive for the
 * free functions to reach it; outside that scope they do nothing or return an empty result. Thread
 * attachment is tracked too, because it decides who may see the focus.
 */
#include "platform/sim/sim_keyboard.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/threads.h"
#include "platform/window_messages.h"

namespace {

// The handle is only a number to compare and must not be dereferenced.
HWND FakeWindow(std::uintptr_t id) { return reinterpret_cast<HWND>(id); }

struct LayoutCase {
    WORD ch;
    DWORD scan;  // OemKeyScan result
    UINT vk;     // MapVirtualKeyA(scan, VSC_TO_VK); 0 when unmapped
};

TEST(SimKeyboard, UsLayout) {
    SimKeyboard kb;
    // The high word of a scan result holds the shift state: 'a' gives 0x1E and 'A' gives 0x1001E,
    // the same key with Shift. Both therefore lead to the virtual key 'A', just as ')' leads to
    // '0'.
    const LayoutCase cases[] = {
        {'a', 0x1E, 'A'},          {'A', 0x1001E, 'A'},   {'z', 0x2C, 'Z'},
        {'0', 0x0B, '0'},          {')', 0x1000B, '0'},   {' ', 0x39, VK_SPACE},
        {'~', 0x10029, 0xC0},      {'/', 0x35, 0xBF},     {'"', 0x10028, 0xDE},
        {0xB0, OEM_KEY_SCAN_UNMAPPED, 0}, {0x01, OEM_KEY_SCAN_UNMAPPED, 0},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.ch);
        EXPECT_EQ(kb.OemKeyScan(c.ch), c.scan);
        if (c.scan != OEM_KEY_SCAN_UNMAPPED) {
            // The mask drops the shift state, as the mapping takes the bare scan code: 0x1000B
            // becomes 0x0B.
            EXPECT_EQ(kb.MapVirtualKeyA(c.scan & 0xFFFF, MAPVK_VSC_TO_VK), c.vk);
        }
    }
    EXPECT_EQ(kb.MapVirtualKeyA('A', MAPVK_VK_TO_VSC), 0x1Eu);
    EXPECT_EQ(kb.MapVirtualKeyA(0x7F, MAPVK_VSC_TO_VK), 0u);
}

TEST(SimKeyboard, FreeFunctionsReachTheInstalledBackend) {
    SimKeyboard kb;
    EXPECT_EQ(GetForegroundWindow(), nullptr);  // no backend: nothing
    EXPECT_EQ(OemKeyScan('a'), OEM_KEY_SCAN_UNMAPPED);
    {
        ScopedKeyboardBackend scoped(kb);
        kb.SetForeground(FakeWindow(10), 77, FakeWindow(11));
        keybd_event('A', 0, 0, 0);
        keybd_event('A', 0, KEYEVENTF_KEYUP, 0);
        EXPECT_TRUE(PostKeyboardMessage(FakeWindow(11), WM_CHAR, 0xB0, 0));
        // A null window is refused and leaves no trace: the expected records below hold one
        // message only.
        EXPECT_FALSE(PostKeyboardMessage(nullptr, WM_CHAR, 0xB0, 0));
        EXPECT_EQ(GetForegroundWindow(), FakeWindow(10));
        DWORD pid = 0;
        EXPECT_EQ(GetWindowThreadProcessId(FakeWindow(10), &pid), 77u);
        EXPECT_NE(pid, 0u);
        EXPECT_EQ(OemKeyScan('a'), 0x1Eu);
    }
    EXPECT_EQ(CurrentKeyboardBackend(), nullptr);
    keybd_event('B', 0, 0, 0);  // no backend: goes nowhere
    // Strokes and messages share one list, so their relative order is checked as well. The 'B'
    // sent after the scope ended is missing from it.
    const std::vector<KeyboardRecord> expected = {
        KeyboardRecord::Stroke('A', 0), KeyboardRecord::Stroke('A', KEYEVENTF_KEYUP),
        KeyboardRecord::Message(FakeWindow(11), WM_CHAR, 0xB0, 0)};
    EXPECT_EQ(kb.Records(), expected);
}

TEST(SimKeyboard, FocusIsVisibleOnlyToAttachedThreads) {
    SimKeyboard kb;
    const DWORD foregroundThread = 9999;
    kb.SetForeground(FakeWindow(20), foregroundThread, FakeWindow(21));
    const DWORD me = GetCurrentThreadId();
    EXPECT_EQ(kb.GetFocus(), nullptr);
    EXPECT_TRUE(kb.AttachThreadInput(foregroundThread, me, TRUE));
    EXPECT_EQ(kb.GetFocus(), FakeWindow(21));
    // Attachment belongs to the thread that was named, so another thread still sees no focus while
    // this one is attached.
    std::thread([&] { EXPECT_EQ(kb.GetFocus(), nullptr); }).join();
    EXPECT_TRUE(kb.AttachThreadInput(foregroundThread, me, FALSE));
    EXPECT_EQ(kb.GetFocus(), nullptr);
    // Failed calls are recorded like successful ones, which is why four entries are expected
    // although only two calls succeeded.
    EXPECT_FALSE(kb.AttachThreadInput(foregroundThread, me, FALSE));  // not attached any more
    EXPECT_FALSE(kb.AttachThreadInput(0, me, TRUE));
    const std::vector<AttachCall> calls = {{foregroundThread, me, TRUE}, {foregroundThread, me, FALSE},
                                           {foregroundThread, me, FALSE}, {0, me, TRUE}};
    EXPECT_EQ(kb.AttachCalls(), calls);
}

TEST(SimKeyboard, LayoutEntriesCanBeReplaced) {
    SimKeyboard kb;
    kb.SetKeyScan('q', OEM_KEY_SCAN_UNMAPPED);
    EXPECT_EQ(kb.OemKeyScan('q'), OEM_KEY_SCAN_UNMAPPED);
    kb.SetKeyScan(0xB0, 0x20010);  // Ctrl + scan 0x10
    EXPECT_EQ(kb.OemKeyScan(0xB0), 0x20010u);
}

}  // namespace
