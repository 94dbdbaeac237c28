/*
 * Implements window-style messaging between threads without real windows. A table maps handles to
 * targets, each with an owning thread, a queue of posted messages and a queue of sent ones.
 * Posting returns at once, while sending from another thread blocks until the owner runs the
 * handler inside PeekMessage, GetMessage or PumpMessages. Handlers, notifiers and the release of
 * waiting senders run with no target lock held, so they can call back in. Destroying a target, or
 * the end of its owning thread, releases blocked senders with 0.
 */
#include "platform/window_messages.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/threads.h"

// A negative length counts as 0. One extra byte holds the terminator, so "abc" with length 3 takes
// 4 bytes.
TextPayload::TextPayload(const char* text, std::int32_t length)
    : bytes_(new char[static_cast<std::size_t>(length < 0 ? 0 : length) + 1]),
      length_(length < 0 ? 0 : length) {
    // Skipped for empty text, for which the pointer may be null.
    if (length_ > 0) std::memcpy(bytes_.get(), text, static_cast<std::size_t>(length_));
    bytes_[static_cast<std::size_t>(length_)] = 0;
}

namespace {

// A message sent from another thread; the sender waits until done.
struct SentMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    std::mutex mutex;
    std::condition_variable done_cv;
    bool done = false;
    LRESULT result = 0;

    void Finish(LRESULT value) {
        {
            // The result and the flag change under one lock, so a sender that sees done also sees
            // its result.
            std::lock_guard<std::mutex> lock(mutex);
            result = value;
            done = true;
        }
        done_cv.notify_all();
    }
};

// The mutex guards the queues, the notifier and the two flags. The handle, owner and handler are
// fixed before the target enters the table and are read without it.
struct Target {
    HWND hwnd = nullptr;
    DWORD ownerThread = 0;
    WindowProc proc;

    std::mutex mutex;
    std::condition_variable queued;
    std::deque<MSG> posted;
    std::deque<std::shared_ptr<SentMessage>> sent;
    std::function<void()> notify;
    bool destroyed = false;
    bool ownerGone = false;  // the owning thread has ended: nobody serves sends
};

class TargetTable {
public:
    HWND Add(std::shared_ptr<Target> target) {
        std::lock_guard<std::mutex> lock(mutex_);
        // Ids are never reused, so a stale handle cannot name a newer target.
        std::uintptr_t id = next_++;
        target->hwnd = reinterpret_cast<HWND>(id);
        targets_.emplace(id, std::move(target));
        return reinterpret_cast<HWND>(id);
    }

    // The shared pointer keeps the target alive even if another thread removes it meanwhile;
    // callers that then use its queues must check destroyed under its lock.
    std::shared_ptr<Target> Find(HWND hwnd) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = targets_.find(reinterpret_cast<std::uintptr_t>(hwnd));
        return it == targets_.end() ? nullptr : it->second;
    }

    std::shared_ptr<Target> Remove(HWND hwnd) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = targets_.find(reinterpret_cast<std::uintptr_t>(hwnd));
        if (it == targets_.end()) return nullptr;
        std::shared_ptr<Target> target = std::move(it->second);
        targets_.erase(it);
        return target;
    }

    // Marks the target destroyed, drops its queue (payloads released outside
    // the target's lock) and releases waiting senders.
    static void Shutdown(Target& target) {
        // Taking the queues into locals lets payload destructors and sender wake-ups run after the
        // lock is released.
        std::deque<MSG> posted;
        std::deque<std::shared_ptr<SentMessage>> sent;
        {
            std::lock_guard<std::mutex> lock(target.mutex);
            target.destroyed = true;
            posted.swap(target.posted);
            sent.swap(target.sent);
            target.notify = nullptr;
        }
        target.queued.notify_all();
        for (auto& s : sent) s->Finish(0);
        posted.clear();
    }

    // The owning thread has ended: senders waiting now get 0 and later sends
    // return 0 at once, since no thread will ever serve them.
    static void Orphan(Target& target) {
        std::deque<std::shared_ptr<SentMessage>> sent;
        {
            std::lock_guard<std::mutex> lock(target.mutex);
            target.ownerGone = true;
            // Posted messages stay, and so does the table entry: IsWindow still returns TRUE until
            // the target is destroyed.
            sent.swap(target.sent);
        }
        target.queued.notify_all();
        for (auto& s : sent) s->Finish(0);
    }

private:
    std::mutex mutex_;
    std::unordered_map<std::uintptr_t, std::shared_ptr<Target>> targets_;
    std::uintptr_t next_ = 1;
};

// The targets a thread created; when the thread ends they are orphaned.
class OwnedTargets {
public:
    ~OwnedTargets() {
        for (auto& weak : targets_) {
            if (std::shared_ptr<Target> target = weak.lock()) TargetTable::Orphan(*target);
        }
    }
    void Add(const std::shared_ptr<Target>& target) {
        // Prunes destroyed targets, so a long-lived thread that creates and destroys many does not
        // pile up dead entries.
        std::erase_if(targets_, [](const std::weak_ptr<Target>& w) { return w.expired(); });
        targets_.push_back(target);
    }

private:
    std::vector<std::weak_ptr<Target>> targets_;
};

thread_local OwnedTargets t_ownedTargets;

// Never destroyed, so threads still posting while the process exits find it.
// Messages queued at exit stay reachable from it; they are released when
// their target is destroyed.
TargetTable& Table() {
    static TargetTable* table = new TargetTable;
    return *table;
}

// Limits retrieval and dispatch to the thread that created the target; others get null, just as
// for an unknown handle.
std::shared_ptr<Target> FindOwned(HWND hwnd) {
    std::shared_ptr<Target> target = Table().Find(hwnd);
    if (target && target->ownerThread != GetCurrentThreadId()) return nullptr;
    return target;
}

// Runs every message sent from other threads that is waiting now.
void ServeSent(Target& target) {
    for (;;) {
        std::shared_ptr<SentMessage> s;
        {
            std::lock_guard<std::mutex> lock(target.mutex);
            // Checked anew each round, because the handler may destroy the target and more sends
            // may arrive while it runs.
            if (target.sent.empty() || target.destroyed) return;
            s = std::move(target.sent.front());
            target.sent.pop_front();
        }
        // The lock is already released, so the handler can post, send or destroy. Finish then
        // wakes the blocked sender with the handler's result.
        s->Finish(target.proc(target.hwnd, s->message, s->wParam, s->lParam));
    }
}

// Must be called without the target's lock. The callback is a copy taken under that lock, so it
// may run once more after being replaced or cleared.
void Notify(Target& target, std::function<void()> notify) {
    target.queued.notify_all();
    if (notify) notify();
}

}  // namespace

HWND CreateMessageTarget(WindowProc proc) {
    // An empty handler is refused here, since calling it later would throw.
    if (!proc) return nullptr;
    auto target = std::make_shared<Target>();
    target->ownerThread = GetCurrentThreadId();
    target->proc = std::move(proc);
    t_ownedTargets.Add(target);
    return Table().Add(std::move(target));
}

BOOL DestroyMessageTarget(HWND hwnd) {
    // Removal from the table comes first, so new lookups fail; Shutdown then deals with threads
    // that already hold the target. Any thread may do this, not just the owner.
    std::shared_ptr<Target> target = Table().Remove(hwnd);
    if (!target) return FALSE;
    TargetTable::Shutdown(*target);
    return TRUE;
}

BOOL IsWindow(HWND hwnd) { return Table().Find(hwnd) ? TRUE : FALSE; }

DWORD GetMessageTargetThreadId(HWND hwnd) {
    std::shared_ptr<Target> target = Table().Find(hwnd);
    return target ? target->ownerThread : 0;
}

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return PostMessageWithPayload(hwnd, message, wParam, lParam, nullptr);
}

BOOL PostMessageWithPayload(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                            std::unique_ptr<MessagePayload> payload) {
    std::shared_ptr<Target> target = Table().Find(hwnd);
    if (!target) return FALSE;  // payload released here
    std::function<void()> notify;
    {
        std::lock_guard<std::mutex> lock(target->mutex);
        // The target may have been destroyed after the lookup; queueing now would strand the
        // message. The payload is freed on return.
        if (target->destroyed) return FALSE;
        MSG msg;
        msg.hwnd = hwnd;
        msg.message = message;
        msg.wParam = wParam;
        msg.lParam = lParam;
        msg.payload = std::move(payload);
        target->posted.push_back(std::move(msg));
        notify = target->notify;
    }
    Notify(*target, std::move(notify));
    return TRUE;
}

BOOL PostTextMessage(HWND hwnd, UINT message, const char* text, std::int32_t length) {
    if (length < 0 || (text == nullptr && length > 0)) return FALSE;
    if (!IsWindow(hwnd)) return FALSE;  // no copy made for a missing window
    auto copy = std::make_unique<TextPayload>(text, length);
    // The address is taken before ownership moves into the message. Moving the pointer does not
    // move the text, so wParam stays valid until the payload is released.
    auto wParam = reinterpret_cast<WPARAM>(copy->data());
    return PostMessageWithPayload(hwnd, message, wParam, static_cast<LPARAM>(length), std::move(copy));
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    std::shared_ptr<Target> target = Table().Find(hwnd);
    if (!target) return 0;
    // A send to the thread's own target calls the handler directly; queueing it would make the
    // thread wait for itself.
    if (target->ownerThread == GetCurrentThreadId()) return target->proc(hwnd, message, wParam, lParam);
    auto s = std::make_shared<SentMessage>();
    s->message = message;
    s->wParam = wParam;
    s->lParam = lParam;
    std::function<void()> notify;
    {
        std::lock_guard<std::mutex> lock(target->mutex);
        // Tested under the same lock that Shutdown and Orphan use to empty the queue, so a send is
        // either refused here or released by them, and cannot be left waiting.
        if (target->destroyed || target->ownerGone) return 0;
        target->sent.push_back(s);
        notify = target->notify;
    }
    Notify(*target, std::move(notify));
    std::unique_lock<std::mutex> lock(s->mutex);
    // The predicate covers a reply that arrives before the wait begins. There is no timeout, and a
    // blocked sender does not serve sends to its own targets, so two threads must not send to each
    // other at once.
    s->done_cv.wait(lock, [&] { return s->done; });
    return s->result;
}

BOOL PeekMessage(MSG* msg, HWND hwnd) {
    if (msg == nullptr) return FALSE;
    std::shared_ptr<Target> target = FindOwned(hwnd);
    if (!target) return FALSE;
    // Sent messages run before a posted one is taken. If a handler destroys the target, the posted
    // queue is empty and the result is FALSE.
    ServeSent(*target);
    std::lock_guard<std::mutex> lock(target->mutex);
    if (target->posted.empty()) return FALSE;
    *msg = std::move(target->posted.front());
    target->posted.pop_front();
    return TRUE;
}

// Returns 1 for a message, 0 for WM_QUIT, which is still stored in *msg, and -1 for a null
// pointer, a target not owned by this thread or one destroyed during the wait. A loop must
// therefore test for greater than 0.
int GetMessage(MSG* msg, HWND hwnd) {
    if (msg == nullptr) return -1;
    std::shared_ptr<Target> target = FindOwned(hwnd);
    if (!target) return -1;
    for (;;) {
        ServeSent(*target);
        std::unique_lock<std::mutex> lock(target->mutex);
        target->queued.wait(lock, [&] {
            return target->destroyed || !target->posted.empty() || !target->sent.empty();
        });
        if (target->destroyed) return -1;
        // Going round again releases the lock and serves the send first, so sends overtake posted
        // messages.
        if (!target->sent.empty()) continue;
        *msg = std::move(target->posted.front());
        target->posted.pop_front();
        return msg->message == WM_QUIT ? 0 : 1;
    }
}

LRESULT DispatchMessage(MSG* msg) {
    if (msg == nullptr) return 0;
    std::shared_ptr<Target> target = FindOwned(msg->hwnd);
    LRESULT result = 0;
    if (target) result = target->proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
    // Freed after the handler returns, and also when the target is gone, so a handler must copy
    // text it wants to keep.
    msg->payload.reset();
    return result;
}

int PumpMessages(HWND hwnd) {
    std::shared_ptr<Target> target = FindOwned(hwnd);
    if (!target) return -1;
    ServeSent(*target);
    std::size_t waiting;
    {
        std::lock_guard<std::mutex> lock(target->mutex);
        // The count is fixed up front, so messages posted by handlers wait for the next call. With
        // 3 waiting and each handler posting one more, 3 are dispatched and 3 remain.
        waiting = target->posted.size();
    }
    int dispatched = 0;
    MSG msg;
    // PeekMessage ends the loop early if a handler destroys the target or drains the queue.
    // WM_QUIT is dispatched like other messages here.
    while (waiting-- > 0 && PeekMessage(&msg, hwnd)) {
        DispatchMessage(&msg);
        ++dispatched;
    }
    return dispatched;
}

BOOL WaitForMessage(HWND hwnd, DWORD timeoutMs) {
    std::shared_ptr<Target> target = Table().Find(hwnd);
    if (!target) return FALSE;
    std::unique_lock<std::mutex> lock(target->mutex);
    // Waits without removing or running anything, and any thread may call it. A timeout of 0 just
    // tests the queues; destruction ends the wait early with FALSE.
    bool ready = target->queued.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        return target->destroyed || !target->posted.empty() || !target->sent.empty();
    });
    return ready && !target->destroyed ? TRUE : FALSE;
}

BOOL SetMessageNotifier(HWND hwnd, std::function<void()> notify) {
    std::shared_ptr<Target> target = Table().Find(hwnd);
    if (!target) return FALSE;
    std::lock_guard<std::mutex> lock(target->mutex);
    if (target->destroyed) return FALSE;
    // Replaces the previous notifier, and an empty function turns it off. It is not called for
    // messages already queued, and it later runs on the thread that posts or sends.
    target->notify = std::move(notify);
    return TRUE;
}

int QueuedMessageCount(HWND hwnd) {
    std::shared_ptr<Target> target = Table().Find(hwnd);
    if (!target) return -1;
    std::lock_guard<std::mutex> lock(target->mutex);
    // Counts posted messages only; sends waiting for the owner are left out.
    return static_cast<int>(target->posted.size());
}
