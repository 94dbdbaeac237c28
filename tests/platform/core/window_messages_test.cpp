/*
 * Checks the message-target layer through the handles it gives out. A post only queues a message
 * until the target's owning thread pumps or fetches it, while a send either runs the handler at
 * once on the owner or blocks its caller until the owner serves it. Other tests follow a message
 * that is never handled, because its target is missing or destroyed or its owner thread has ended,
 * and check that senders are let go and payloads and copied texts are released. The live-payload
 * counter is shared by all payload cases, so each has to bring it back to zero.
 */
#include "platform/window_messages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <future>
#include <thread>
#include <vector>

#include "platform/threads.h"

namespace {

// The thread id is taken inside the handler, so a test can tell that dispatch ran on the owner and
// not on the thread that posted or sent.
struct Seen {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD thread;
};

// A target on the test thread that records what its handler saw.
class RecordingTarget {
public:
    // The handler captures this, so the object must stay where it was built. The member seen is
    // declared before hwnd_, so it already exists when the target is created.
    RecordingTarget()
        : hwnd_(CreateMessageTarget([this](HWND, UINT m, WPARAM w, LPARAM l) -> LRESULT {
              seen.push_back({m, w, l, GetCurrentThreadId()});
              // The offset ties each result to its message, so a reply from this handler cannot be
              // mistaken for the 0 that a failed send returns.
              return static_cast<LRESULT>(m) + 1000;
          })) {}
    // The destructor body runs before the members are destroyed, so the target is gone before the
    // vector its handler writes to.
    ~RecordingTarget() { DestroyMessageTarget(hwnd_); }
    HWND hwnd() const { return hwnd_; }
    std::vector<Seen> seen;

private:
    HWND hwnd_;
};

// Counts live payloads so each release path can be checked exactly.
std::atomic<int> g_livePayloads{0};
// The destructor overrides a virtual one, so releasing the object through a MessagePayload pointer
// still lowers the count.
class CountingPayload : public MessagePayload {
public:
    CountingPayload() { ++g_livePayloads; }
    ~CountingPayload() override { --g_livePayloads; }
};

TEST(MessageTargets, PostToMissingTargetFails) {
    HWND destroyed = CreateMessageTarget([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    ASSERT_NE(destroyed, nullptr);
    ASSERT_TRUE(DestroyMessageTarget(destroyed));
    // Three kinds of missing target: null, a handle that was valid until just now, and a number
    // taken as never handed out.
    const HWND missing[] = {nullptr, destroyed, reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x7fffffff))};
    for (HWND hwnd : missing) {
        SCOPED_TRACE(reinterpret_cast<std::uintptr_t>(hwnd));
        EXPECT_FALSE(IsWindow(hwnd));
        EXPECT_FALSE(PostMessage(hwnd, WM_USER, 1, 2));
        EXPECT_FALSE(PostTextMessage(hwnd, WM_SCAN_RESULT, "abc", 3));
        // A send to a missing target gives 0, the same as a handler that returns 0, so the release
        // tests below use handlers that return 42.
        EXPECT_EQ(SendMessage(hwnd, WM_USER, 1, 2), 0);
        // -1 keeps a missing target apart from 0, which means that no posted message was
        // dispatched.
        EXPECT_EQ(PumpMessages(hwnd), -1);
        EXPECT_EQ(QueuedMessageCount(hwnd), -1);
        EXPECT_FALSE(DestroyMessageTarget(hwnd));
    }
}

TEST(MessageTargets, EmptyHandlerIsRefused) { EXPECT_EQ(CreateMessageTarget(WindowProc{}), nullptr); }

TEST(MessageTargets, HandlesAreNotReused) {
    HWND first = CreateMessageTarget([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    DestroyMessageTarget(first);
    // Created right after the first is destroyed, when a recycled handle would be most likely.
    // With reuse, a stale handle would deliver into the second target.
    HWND second = CreateMessageTarget([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    EXPECT_NE(first, second);
    EXPECT_FALSE(PostMessage(first, WM_USER, 0, 0));
    DestroyMessageTarget(second);
}

TEST(MessageTargets, PostedMessagesWaitForThePumpAndKeepOrder) {
    RecordingTarget t;
    ASSERT_TRUE(PostMessage(t.hwnd(), WM_TIMER, 1, 10));
    ASSERT_TRUE(PostMessage(t.hwnd(), WM_COMMAND, 2, 20));
    ASSERT_TRUE(PostMessage(t.hwnd(), WM_CLOSE, 3, 30));
    // Posting does not run the handler, even when the poster is the owning thread.
    EXPECT_TRUE(t.seen.empty());
    EXPECT_EQ(QueuedMessageCount(t.hwnd()), 3);
    EXPECT_EQ(PumpMessages(t.hwnd()), 3);
    ASSERT_EQ(t.seen.size(), 3u);
    const UINT order[] = {WM_TIMER, WM_COMMAND, WM_CLOSE};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(t.seen[i].message, order[i]);
        // The parameters follow the index: at i = 2 the entry must be WM_CLOSE with 3 and 30.
        EXPECT_EQ(t.seen[i].wParam, i + 1);
        EXPECT_EQ(t.seen[i].lParam, static_cast<LPARAM>(10 * (i + 1)));
    }
    EXPECT_EQ(QueuedMessageCount(t.hwnd()), 0);
}

TEST(MessageTargets, PostsFromOtherThreadsAreServedByTheOwner) {
    RecordingTarget t;
    std::thread poster([&] {
        for (int i = 0; i < 50; ++i) EXPECT_TRUE(PostMessage(t.hwnd(), WM_USER, static_cast<WPARAM>(i), 0));
        // Only the owning thread may pump.
        EXPECT_EQ(PumpMessages(t.hwnd()), -1);
        MSG msg;
        EXPECT_FALSE(PeekMessage(&msg, t.hwnd()));
    });
    // Joining first means all 50 posts are queued, so a single pump has to return exactly 50.
    poster.join();
    EXPECT_EQ(PumpMessages(t.hwnd()), 50);
    ASSERT_EQ(t.seen.size(), 50u);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(t.seen[static_cast<std::size_t>(i)].wParam, static_cast<WPARAM>(i));
        EXPECT_EQ(t.seen[static_cast<std::size_t>(i)].thread, GetCurrentThreadId());
    }
}

TEST(MessageTargets, MessagePostedByAHandlerWaitsForTheNextPump) {
    HWND hwnd = nullptr;
    int calls = 0;
    hwnd = CreateMessageTarget([&](HWND self, UINT, WPARAM, LPARAM) -> LRESULT {
        // Only the first call posts again. The first pump returns 1 and leaves that new message
        // queued, and the second pump returns 1 and leaves nothing, so calls ends at 2. A handler
        // that reposts to itself therefore cannot keep one pump running for ever.
        if (++calls == 1) PostMessage(self, WM_USER, 0, 0);
        return 0;
    });
    PostMessage(hwnd, WM_USER, 0, 0);
    EXPECT_EQ(PumpMessages(hwnd), 1);
    EXPECT_EQ(PumpMessages(hwnd), 1);
    EXPECT_EQ(calls, 2);
    DestroyMessageTarget(hwnd);
}

TEST(MessageTargets, SendOnTheOwningThreadRunsAtOnce) {
    RecordingTarget t;
    PostMessage(t.hwnd(), WM_TIMER, 0, 0);
    // The send overtakes the WM_TIMER already in the queue, because on the owning thread the
    // handler is called directly.
    EXPECT_EQ(SendMessage(t.hwnd(), WM_COMMAND, 7, 8), static_cast<LRESULT>(WM_COMMAND) + 1000);
    ASSERT_EQ(t.seen.size(), 1u);  // the posted one is still queued
    EXPECT_EQ(t.seen[0].message, WM_COMMAND);
    EXPECT_EQ(QueuedMessageCount(t.hwnd()), 1);
}

TEST(MessageTargets, SendFromAnotherThreadWaitsForTheOwner) {
    RecordingTarget t;
    std::atomic<bool> returned{false};
    // A plain variable is enough, since it is read only after join, which orders the sender's
    // write before the read.
    LRESULT result = 0;
    std::thread sender([&] {
        result = SendMessage(t.hwnd(), WM_DEVICE_OPEN_FAILED, 5, 6);
        returned = true;
    });
    // The sender blocks until this thread serves the target.
    ASSERT_TRUE(WaitForMessage(t.hwnd(), 5000));
    // The message has arrived, but only the pump below can run the handler, so the sender must
    // still be blocked.
    EXPECT_FALSE(returned.load());
    EXPECT_EQ(PumpMessages(t.hwnd()), 0);  // sent messages are not counted as dispatched posts
    sender.join();
    EXPECT_TRUE(returned.load());
    EXPECT_EQ(result, static_cast<LRESULT>(WM_DEVICE_OPEN_FAILED) + 1000);
    ASSERT_EQ(t.seen.size(), 1u);
    EXPECT_EQ(t.seen[0].thread, GetCurrentThreadId());
}

TEST(MessageTargets, SenderIsReleasedWhenTheTargetIsDestroyed) {
    HWND hwnd = CreateMessageTarget([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 42; });
    // Starts at -1 while the handler would return 42, so a final 0 shows both that the send
    // returned and that the handler did not run.
    LRESULT result = -1;
    std::thread sender([&] { result = SendMessage(hwnd, WM_USER, 0, 0); });
    // Destroying earlier could make the sender find no target at all, which is a different path
    // from releasing one that waits.
    ASSERT_TRUE(WaitForMessage(hwnd, 5000));
    DestroyMessageTarget(hwnd);
    sender.join();
    EXPECT_EQ(result, 0);
}

TEST(MessageTargets, SendToATargetWhoseThreadHasEndedReturnsAtOnce) {
    HWND hwnd = nullptr;
    std::thread owner([&] { hwnd = CreateMessageTarget([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 42; }); });
    owner.join();
    // The end of the owner thread does not destroy its target; the handle stays valid with nobody
    // left to serve it.
    ASSERT_TRUE(IsWindow(hwnd));
    // A sender is run on a thread of its own, so a wait that never ends shows
    // as a failure (the target is then destroyed to let it go).
    std::atomic<bool> returned{false};
    LRESULT result = -1;
    std::thread sender([&] {
        result = SendMessage(hwnd, WM_USER, 0, 0);
        returned = true;
    });
    // Polls up to 2000 times with 1 ms sleeps, so a stuck sender costs about two seconds or a
    // little more and not a hung test.
    for (int i = 0; i < 2000 && !returned.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(returned.load());
    DestroyMessageTarget(hwnd);
    sender.join();
    EXPECT_EQ(result, 0);
}

TEST(MessageTargets, SenderWaitingWhenTheOwnerEndsIsReleased) {
    // The first promise hands the handle out while the owner is still alive; the second keeps the
    // owner alive until the sender is known to be waiting.
    std::promise<HWND> made;
    std::promise<void> sending;
    std::thread owner([&] {
        made.set_value(CreateMessageTarget([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 42; }));
        sending.get_future().wait();
        // Ends without serving the message that is waiting.
    });
    HWND hwnd = made.get_future().get();
    LRESULT result = -1;
    std::atomic<bool> returned{false};
    std::thread sender([&] {
        result = SendMessage(hwnd, WM_USER, 0, 0);
        returned = true;
    });
    // A failure must not leave the test here: the owner would never be signalled, and destroying
    // joinable threads ends the process.
    EXPECT_TRUE(WaitForMessage(hwnd, 5000));
    sending.set_value();
    owner.join();
    for (int i = 0; i < 2000 && !returned.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(returned.load());
    DestroyMessageTarget(hwnd);  // lets a sender that still waits go
    sender.join();
    EXPECT_EQ(result, 0);
}

TEST(MessageTargets, GetMessageEndsOnQuit) {
    RecordingTarget t;
    PostMessage(t.hwnd(), WM_TIMER, 1, 0);
    PostMessage(t.hwnd(), WM_QUIT, 0, 0);
    MSG msg;
    ASSERT_EQ(GetMessage(&msg, t.hwnd()), 1);
    EXPECT_EQ(msg.message, WM_TIMER);
    DispatchMessage(&msg);
    // The three results are 1 for a message, 0 for WM_QUIT and -1 for a missing target, so a loop
    // that only tests for non-zero would run on after an error.
    EXPECT_EQ(GetMessage(&msg, t.hwnd()), 0);
    // Only the dispatched WM_TIMER reached the handler; WM_QUIT ends the loop without being
    // delivered.
    EXPECT_EQ(t.seen.size(), 1u);
    EXPECT_EQ(GetMessage(&msg, nullptr), -1);
}

TEST(MessageTargets, NotifierRunsForEveryQueuedMessage) {
    RecordingTarget t;
    std::atomic<int> notified{0};
    ASSERT_TRUE(SetMessageNotifier(t.hwnd(), [&] { ++notified; }));
    PostMessage(t.hwnd(), WM_USER, 0, 0);
    std::thread([&] { PostTextMessage(t.hwnd(), WM_SCAN_RESULT, "x", 1); }).join();
    // Read before any pump, so the notifier is tied to queuing and not to dispatch, and it covers
    // posts from both threads.
    EXPECT_EQ(notified.load(), 2);
    PumpMessages(t.hwnd());
}

// Every way a posted message can end releases its payload exactly once.
enum class MessageEnd { Dispatched, PostFailed, QueueDestroyed, Peeked };

class PayloadRelease : public ::testing::TestWithParam<MessageEnd> {};

TEST_P(PayloadRelease, PayloadIsReleasedOnce) {
    // The counter is process-wide, so a payload left over from an earlier case is caught here.
    ASSERT_EQ(g_livePayloads.load(), 0);
    int handled = 0;
    HWND hwnd = CreateMessageTarget([&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
        // The first call sees 2 live payloads and the second sees 1, so each payload is released
        // right after its own handler and not when the pump ends.
        EXPECT_EQ(g_livePayloads.load(), 2 - handled);  // alive while its handler runs
        ++handled;
        return 0;
    });
    HWND target = hwnd;
    if (GetParam() == MessageEnd::PostFailed) {
        // Destroyed before the posts, so both must fail. Ownership has been passed in by then, and
        // the failing call has to release the payload.
        DestroyMessageTarget(hwnd);
    }
    const BOOL posted1 = PostMessageWithPayload(target, WM_USER, 0, 0, std::make_unique<CountingPayload>());
    const BOOL posted2 = PostMessageWithPayload(target, WM_USER, 0, 0, std::make_unique<CountingPayload>());
    switch (GetParam()) {
        case MessageEnd::Dispatched:
            ASSERT_TRUE(posted1 && posted2);
            EXPECT_EQ(g_livePayloads.load(), 2);
            EXPECT_EQ(PumpMessages(hwnd), 2);
            EXPECT_EQ(handled, 2);
            DestroyMessageTarget(hwnd);
            break;
        case MessageEnd::PostFailed:
            EXPECT_FALSE(posted1);
            EXPECT_FALSE(posted2);
            break;
        case MessageEnd::QueueDestroyed:
            ASSERT_TRUE(posted1 && posted2);
            EXPECT_EQ(g_livePayloads.load(), 2);
            DestroyMessageTarget(hwnd);
            // Destroying the target discards what is queued; it does not dispatch it.
            EXPECT_EQ(handled, 0);
            break;
        case MessageEnd::Peeked: {
            MSG msg;
            ASSERT_TRUE(PeekMessage(&msg, hwnd));
            // Peeking moves the first payload into msg while the second stays queued, so both are
            // alive.
            EXPECT_EQ(g_livePayloads.load(), 2);
            EXPECT_EQ(DispatchMessage(&msg), 0);
            EXPECT_EQ(msg.payload, nullptr);
            // Dispatch releases the payload and clears the pointer, without waiting for msg to go
            // out of scope. The other one goes with the target.
            EXPECT_EQ(g_livePayloads.load(), 1);
            DestroyMessageTarget(hwnd);
            break;
        }
    }
    EXPECT_EQ(g_livePayloads.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(AllEnds, PayloadRelease,
                         ::testing::Values(MessageEnd::Dispatched, MessageEnd::PostFailed,
                                           MessageEnd::QueueDestroyed, MessageEnd::Peeked));

TEST(TextMessages, EachMessageCarriesItsOwnCopy) {
    std::vector<std::string> texts;
    HWND hwnd = CreateMessageTarget([&](HWND, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        EXPECT_EQ(m, WM_SCAN_RESULT);
        // A text message carries a pointer to its characters in wParam and their length in lParam.
        const char* p = reinterpret_cast<const char*>(w);
        EXPECT_EQ(p[l], '\0');  // room for the terminator the handler writes
        texts.emplace_back(p, static_cast<std::size_t>(l));
        return 0;
    });
    char shared[16] = "first";
    ASSERT_TRUE(PostTextMessage(hwnd, WM_SCAN_RESULT, shared, 5));
    // Copies 8 bytes, six letters, the 0xB0 byte and the terminator, but posts a length of 7. The
    // high byte must arrive unchanged.
    std::memcpy(shared, "second\xB0", 8);
    ASSERT_TRUE(PostTextMessage(hwnd, WM_SCAN_RESULT, shared, 7));
    ASSERT_TRUE(PostTextMessage(hwnd, WM_SCAN_RESULT, "", 0));
    // Null is accepted with length 0 and still reaches the handler as a readable, terminated empty
    // text.
    ASSERT_TRUE(PostTextMessage(hwnd, WM_SCAN_RESULT, nullptr, 0));
    // Overwrites the buffer before the pump, so a message that merely kept the pointer would show
    // x characters.
    std::memset(shared, 'x', sizeof shared);
    EXPECT_EQ(PumpMessages(hwnd), 4);
    EXPECT_EQ(texts, (std::vector<std::string>{"first", "second\xB0", "", ""}));
    DestroyMessageTarget(hwnd);
}

TEST(TextMessages, BadArgumentsAreRefused) {
    RecordingTarget t;
    EXPECT_FALSE(PostTextMessage(t.hwnd(), WM_SCAN_RESULT, "abc", -1));
    // Null is refused only because the length is not 0.
    EXPECT_FALSE(PostTextMessage(t.hwnd(), WM_SCAN_RESULT, nullptr, 3));
    EXPECT_EQ(QueuedMessageCount(t.hwnd()), 0);
}

TEST(TextMessages, QueueDestroyedWithTextsStillQueued) {
    // Under LeakSanitizer a copy left behind would be reported at exit.
    HWND hwnd = CreateMessageTarget([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    std::string big(100000, 'q');
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(PostTextMessage(hwnd, WM_SCAN_RESULT, big.data(), static_cast<std::int32_t>(big.size())));
    EXPECT_EQ(QueuedMessageCount(hwnd), 3);
    // Nothing was pumped, so destroying the target has to release all three texts of 100000 bytes.
    EXPECT_TRUE(DestroyMessageTarget(hwnd));
}

}  // namespace
