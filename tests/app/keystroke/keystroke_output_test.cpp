/*
 * Runs KeystrokeOutput against a simulated keyboard and a virtual clock, then compares the
 * recorded strokes, thread attachments, pauses and decoder flags with what is expected. A text
 * gets there either by a direct call to OnScanResult or through StoreAndPost, which queues a copy
 * for the scanner target, whose handler passes it to OnScanResultMessage. The test thread creates
 * that target and so must pump it itself, which lets a test decide when a queued text is typed.
 * DeviceState is shared: the grabber finds the target's handle there, and the output switches its
 * decoder flags.
 */
#include "app/keystroke/keystroke_output.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "device/sample_grabber.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/sim/sim_keyboard.h"
#include "platform/sim/virtual_clock.h"
#include "platform/threads.h"
#include "platform/window_messages.h"

namespace {

using R = KeyboardRecord;

// Makes a handle from a plain number instead of CreateMessageTarget, so it names a window that is
// not one of the program's own targets.
HWND Foreign(std::uintptr_t id) { return reinterpret_cast<HWND>(id); }
const HWND kForeground = Foreign(0x5001);
const HWND kFocus = Foreign(0x5002);
constexpr DWORD kForegroundThread = 4242;

R Down(BYTE vk) { return R::Stroke(vk, 0); }
R Up(BYTE vk) { return R::Stroke(vk, KEYEVENTF_KEYUP); }
// The parameter is a BYTE so that 0xB0 is recorded as 176; passed on as a signed char it would
// turn negative and widen to a different wParam.
R Char(BYTE c) { return R::Message(kFocus, WM_CHAR, c, 0); }
// On the character-message path Enter is a single key-down message, with no key-up record to match
// it.
R EnterMessage() { return R::Message(kFocus, WM_KEYDOWN, VK_RETURN, 0); }

// Joins groups of records into one flat list: Keys({Plain('A'), kEnter}) gives four records, A
// down, A up, Enter down, Enter up.
std::vector<R> Keys(std::initializer_list<std::vector<R>> groups) {
    std::vector<R> all;
    for (const auto& g : groups) all.insert(all.end(), g.begin(), g.end());
    return all;
}
std::vector<R> Plain(BYTE vk) { return {Down(vk), Up(vk)}; }
// Shift encloses each single key, so "AB" presses and releases it twice rather than holding it
// across both letters.
std::vector<R> Shifted(BYTE vk) { return {Down(VK_SHIFT), Down(vk), Up(vk), Up(VK_SHIFT)}; }
const std::vector<R> kEnter = {Down(VK_RETURN), Up(VK_RETURN)};

class Keystrokes : public ::testing::Test {
protected:
    void SetUp() override {
        // The handler captures the fixture, so the target has to be destroyed before the fixture
        // is; TearDown does that.
        scanner = CreateMessageTarget([this](HWND, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            return m == WM_SCAN_RESULT ? output.OnScanResultMessage(w, l) : 0;
        });
        // Both need the handle: the output to recognise its own window in front, the state to tell
        // the grabber where to post.
        output.SetScannerWindow(scanner);
        state.SetScannerWindow(scanner);
        keyboard.SetForeground(kForeground, kForegroundThread, kFocus);
    }
    void TearDown() override { DestroyMessageTarget(scanner); }

    // The order of these members matters. Each scoped object refers to the one declared just above
    // it, and output refers to state, so each is built after what it uses and destroyed before it.
    VirtualClock clock;
    ScopedClock scopedClock{clock};
    SimKeyboard keyboard;
    ScopedKeyboardBackend scopedKeyboard{keyboard};
    DeviceState state;
    HWND scanner = nullptr;
    KeystrokeOutput output{nullptr, state};
};

// name becomes part of the test's name, so it must be unique and use only letters, digits and
// underscores.
struct TypingCase {
    const char* name;
    std::string text;
    std::vector<R> expected;
};

class TypedSequences : public Keystrokes, public ::testing::WithParamInterface<TypingCase> {};

TEST_P(TypedSequences, RecordedStrokes) {
    const TypingCase& c = GetParam();
    std::vector<char> buffer(c.text.begin(), c.text.end());
    buffer.push_back('#');  // OnScanResult ends the text at the given length
    // The buffer is one byte longer than the text because the call writes a zero at
    // buffer[length]. For the empty text that extra byte is the whole buffer, and Enter alone is
    // typed.
    EXPECT_EQ(output.OnScanResult(buffer.data(), static_cast<std::int32_t>(c.text.size())), 0);
    EXPECT_EQ(keyboard.Records(), c.expected);
    EXPECT_EQ(buffer[c.text.size()], '\0');
}

// In the last case the literal is split after \x01 because a hex escape takes in every hex digit
// that follows: "\x01b" would be the single byte 0x1B. That case also shows that a control byte
// goes out alone as a character while its neighbours stay key strokes, unlike a byte above 0x7F,
// which switches the whole text.
INSTANTIATE_TEST_SUITE_P(
    Texts, TypedSequences,
    ::testing::Values(
        TypingCase{"upper", "ABC", Keys({Shifted('A'), Shifted('B'), Shifted('C'), kEnter})},
        TypingCase{"lower", "abc", Keys({Plain('A'), Plain('B'), Plain('C'), kEnter})},
        TypingCase{"empty", "", kEnter},
        TypingCase{"digits_and_punctuation", "1!/ ", Keys({Plain('1'), Shifted('1'), Plain(0xBF), Plain(VK_SPACE), kEnter})},
        // One byte above 0x7F anywhere: the whole text goes as character messages.
        TypingCase{"byte_b0", "A\xB0z", {Char('A'), Char(0xB0), Char('z'), EnterMessage()}},
        TypingCase{"gb2312", "\xD6\xD0\xCE\xC4", {Char(0xD6), Char(0xD0), Char(0xCE), Char(0xC4), EnterMessage()}},
        // A byte the layout has no key for is sent as a character, not Shift + key 0.
        TypingCase{"unmapped_control_byte", "a\x01" "b", Keys({Plain('A'), {Char(0x01)}, Plain('B'), kEnter})}),
    [](const ::testing::TestParamInfo<TypingCase>& info) { return std::string(info.param.name); });

TEST_F(Keystrokes, TextEndsAtTheGivenLength) {
    char buffer[] = "abcXYZ";
    output.OnScanResult(buffer, 2);
    EXPECT_EQ(keyboard.Records(), Keys({Plain('A'), Plain('B'), kEnter}));
}

TEST_F(Keystrokes, FocusIsLookedUpThroughTheForegroundThread) {
    char text[] = "a";
    output.OnScanResult(text, 1);
    const DWORD me = GetCurrentThreadId();
    // The attachment must be undone after the lookup, so exactly one TRUE call and one FALSE call
    // for the same pair of threads are expected.
    EXPECT_EQ(keyboard.AttachCalls(), (std::vector<AttachCall>{{kForegroundThread, me, TRUE}, {kForegroundThread, me, FALSE}}));
    EXPECT_FALSE(keyboard.IsAttached(kForegroundThread, me));
}

TEST_F(Keystrokes, NothingIsTypedWithoutATarget) {
    struct Case {
        const char* name;
        HWND foreground;
        HWND focus;
    };
    const Case cases[] = {{"scanner window in front", nullptr, kFocus},
                          {"no focus window", kForeground, nullptr},
                          {"no foreground window", nullptr, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        keyboard.ClearRecords();
        clock.ClearSleeps();
        // A null foreground together with kFocus stands for the scanner window, as in the first
        // row. The third row has both null, so its foreground stays null.
        keyboard.SetForeground(c.foreground == nullptr && c.focus == kFocus ? scanner : c.foreground,
                               kForegroundThread, c.focus);
        DeviceState::Set(state.qrFlag, 1);
        DeviceState::Set(state.linearFlag, 1);
        char text[] = "ABC";
        // The result is 0 even though nothing is typed, so callers cannot tell the two outcomes
        // apart by it.
        EXPECT_EQ(output.OnScanResult(text, 3), 0);
        EXPECT_TRUE(keyboard.Records().empty());
        // Still the pause, and both decoders on afterwards.
        EXPECT_EQ(clock.Sleeps(), std::vector<DWORD>{2000});
        EXPECT_EQ(DeviceState::Get(state.qrFlag), 1);
        EXPECT_EQ(DeviceState::Get(state.linearFlag), 1);
    }
}

TEST_F(Keystrokes, ScannerWindowInFrontTypesNothing) {
    // Here the front window belongs to the calling thread, and the output has to stop before
    // attaching to any thread, not merely before typing.
    keyboard.SetForeground(scanner, GetCurrentThreadId(), kFocus);
    char text[] = "abc";
    EXPECT_EQ(output.OnScanResult(text, 3), 0);
    EXPECT_TRUE(keyboard.Records().empty());
    EXPECT_TRUE(keyboard.AttachCalls().empty());
    EXPECT_EQ(DeviceState::Get(state.qrFlag), 1);
    EXPECT_EQ(DeviceState::Get(state.linearFlag), 1);
}

TEST_F(Keystrokes, DecodersPausedWhileTypingThenForcedOn) {
    // A host had switched both off; the handler switches them on afterwards.
    DeviceState::Set(state.qrFlag, 0);
    DeviceState::Set(state.linearFlag, 0);
    DeviceState::Set(state.hanXinFlag, 1);
    std::vector<std::pair<int, int>> duringPause;
    // The hook runs inside the pause, the one moment at which the test can see the flags switched
    // off. A single recorded pair also shows that there was only one pause.
    clock.SetSleepHook([&](DWORD) {
        duringPause.emplace_back(DeviceState::Get(state.qrFlag), DeviceState::Get(state.linearFlag));
    });
    char text[] = "x";
    output.OnScanResult(text, 1);
    EXPECT_EQ(duringPause, (std::vector<std::pair<int, int>>{{0, 0}}));
    EXPECT_EQ(clock.Sleeps(), std::vector<DWORD>{2000});
    EXPECT_EQ(DeviceState::Get(state.qrFlag), 1);
    EXPECT_EQ(DeviceState::Get(state.linearFlag), 1);
    EXPECT_EQ(DeviceState::Get(state.hanXinFlag), 1);  // untouched
}

// The frame pipeline posts two texts before the scanner window handles the
// first: each message types its own text, although the slot holds only the last.
TEST_F(Keystrokes, TwoTextsPostedBeforeTheFirstIsHandled) {
    ResultSlot slot;
    CSampleGrabberCB grabber(state, slot);
    // The decoder's text buffer is reused for the second text, as the shared
    // result buffer would be.
    char decoded[4] = "ab";
    grabber.StoreAndPost(decoded, 2);
    // Three bytes are copied so that the closing zero comes along with the two characters.
    std::memcpy(decoded, "\xB0Z", 3);
    grabber.StoreAndPost(decoded, 2);
    std::memcpy(decoded, "??", 3);
    EXPECT_EQ(slot.StoredText(), "\xB0Z");
    EXPECT_EQ(QueuedMessageCount(scanner), 2);
    EXPECT_EQ(PumpMessages(scanner), 2);
    // The path is chosen for each text separately: "ab" goes out as strokes, while the second,
    // with its byte 0xB0, goes out as character messages including Enter.
    EXPECT_EQ(keyboard.Records(), Keys({Plain('A'), Plain('B'), kEnter, {Char(0xB0), Char('Z'), EnterMessage()}}));
    EXPECT_EQ(clock.Sleeps(), (std::vector<DWORD>{2000, 2000}));
    // The slot keeps its own behaviour: the host still gets the last text once.
    char buffer[8];
    std::int32_t length = 8;
    EXPECT_EQ(slot.Take(buffer, &length), 0);
    EXPECT_EQ(std::string(buffer, 2), "\xB0Z");
}

TEST_F(Keystrokes, TextPostedDuringThePauseWaitsItsTurn) {
    ResultSlot slot;
    CSampleGrabberCB grabber(state, slot);
    int pauses = 0;
    // While the first text's pause runs, the pipeline finds two more and
    // overwrites the slot.
    clock.SetSleepHook([&](DWORD) {
        // Only the first pause posts. Without this guard the pauses of "cd" and "ef" would queue
        // further texts as well.
        if (++pauses == 1) {
            grabber.StoreAndPost("cd", 2);
            grabber.StoreAndPost("ef", 2);
        }
    });
    grabber.StoreAndPost("ab", 2);
    // Returns 1 because a pump dispatches only what was queued when it began; the two texts posted
    // from inside the handler are left for the next call. "cd" is then typed even though the slot
    // already holds "ef".
    EXPECT_EQ(PumpMessages(scanner), 1);
    EXPECT_EQ(keyboard.Records(), Keys({Plain('A'), Plain('B'), kEnter}));
    EXPECT_EQ(PumpMessages(scanner), 2);
    EXPECT_EQ(keyboard.Records(), Keys({Plain('A'), Plain('B'), kEnter, Plain('C'), Plain('D'), kEnter,
                                        Plain('E'), Plain('F'), kEnter}));
}

// The three ways a text copy is released; LeakSanitizer reports a copy that is not.
TEST_F(Keystrokes, TextCopiesAreReleased) {
    ResultSlot slot;
    CSampleGrabberCB grabber(state, slot);
    const std::string big(50000, 'k');
    // After dispatch.
    grabber.StoreAndPost(big.data(), static_cast<std::int32_t>(big.size()));
    EXPECT_EQ(PumpMessages(scanner), 1);
    // Each letter gives a down and an up record and Enter adds two: 2 * 50000 + 2 = 100002.
    EXPECT_EQ(keyboard.Records().size(), 2 * big.size() + 2);
    // The post fails: no scanner window registered (the host case), or a stale one.
    HWND stale = CreateMessageTarget([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    DestroyMessageTarget(stale);
    // With either handle the post is refused, yet the slot must still store the text, since a host
    // reads it from there.
    for (HWND window : {static_cast<HWND>(nullptr), stale}) {
        state.SetScannerWindow(window);
        grabber.StoreAndPost(big.data(), static_cast<std::int32_t>(big.size()));
        EXPECT_EQ(slot.StoredLength(), static_cast<std::int32_t>(big.size()));
    }
    // The queue is destroyed with texts still in it.
    HWND doomed = CreateMessageTarget([](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
        // Destroying the target has to drop both messages without running the handler, so any call
        // to it is a failure.
        ADD_FAILURE() << "never dispatched";
        return 0;
    });
    state.SetScannerWindow(doomed);
    grabber.StoreAndPost(big.data(), static_cast<std::int32_t>(big.size()));
    grabber.StoreAndPost("x", 1);
    EXPECT_EQ(QueuedMessageCount(doomed), 2);
    EXPECT_TRUE(DestroyMessageTarget(doomed));
}

}  // namespace
