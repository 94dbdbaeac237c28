// Message targets ("windows") with their own queues, in the Windows vocabulary.
//
// A handle is an id in a locked table: every call looks it up, so an unknown or
// destroyed handle is refused (PostMessage returns FALSE) and never reaches
// freed memory. Each target is owned by the thread that created it; only that
// thread runs its handler. Posted messages wait in the target's queue until the
// owning thread pumps it (PumpMessages, GetMessage + DispatchMessage); a
// message sent from another thread waits until the owning thread serves it,
// one sent from the owning thread runs the handler at once.
//
// A posted message can carry an owned payload (for example a copy of a text).
// The payload is released after the handler returns, when the post fails, and
// when the target is destroyed with the message still queued.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/win_types.h"

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_USER = 0x0400;
// The system's own messages.
constexpr UINT WM_TRAY_CALLBACK = 0x0405;       // mouse events on the tray icon
constexpr UINT WM_SCAN_RESULT = 0x047B;         // wParam: text address, lParam: length
constexpr UINT WM_DEVICE_OPEN_FAILED = 0x047C;  // the box's camera was not found

// Owned data that travels with a posted message.
class MessagePayload {
public:
    virtual ~MessagePayload() = default;
};

// A private copy of a byte string: length bytes followed by a zero byte, so a
// handler may write text[length] = 0. PostTextMessage passes its address as
// wParam and the length as lParam.
class TextPayload : public MessagePayload {
public:
    TextPayload(const char* text, std::int32_t length);
    char* data() { return bytes_.get(); }
    std::int32_t length() const { return length_; }

private:
    std::unique_ptr<char[]> bytes_;
    std::int32_t length_;
};

struct MSG {
    HWND hwnd = nullptr;
    UINT message = WM_NULL;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    std::unique_ptr<MessagePayload> payload;  // released after dispatch
};

using WindowProc = std::function<LRESULT(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)>;

// Creates a target owned by the calling thread. Returns nullptr when proc is empty.
HWND CreateMessageTarget(WindowProc proc);
// Removes the target (any thread). Its queued messages are dropped and their
// payloads released; senders waiting on it get 0. FALSE for an unknown handle.
BOOL DestroyMessageTarget(HWND hwnd);
BOOL IsWindow(HWND hwnd);
// Thread id (platform/threads.h) of the owning thread, 0 for an unknown handle.
DWORD GetMessageTargetThreadId(HWND hwnd);

// Queues a message; any thread. FALSE (nothing queued) for an unknown handle.
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Queues a message that owns payload; the payload is released in every case.
BOOL PostMessageWithPayload(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                            std::unique_ptr<MessagePayload> payload);
// Queues a message carrying its own copy of text[0..length): wParam = the
// copy's address, lParam = length. FALSE for an unknown handle, a negative
// length or a null text with a nonzero length.
BOOL PostTextMessage(HWND hwnd, UINT message, const char* text, std::int32_t length);

// Runs the handler and returns its result: at once on the owning thread, else
// waits until the owning thread serves it. 0 for an unknown handle, when the
// target is destroyed before serving it, and when its owning thread has ended
// (then nobody ever would serve it).
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// The owning thread's side. Each serves messages sent from other threads first.
// PeekMessage: takes the next posted message without waiting; FALSE when none,
// for an unknown handle or when called from another thread.
BOOL PeekMessage(MSG* msg, HWND hwnd);
// GetMessage: waits for the next posted message. Returns 1, 0 for WM_QUIT, -1
// for an unknown handle, a destroyed target or a call from another thread.
int GetMessage(MSG* msg, HWND hwnd);
// Runs the handler of msg's target and then releases the payload.
LRESULT DispatchMessage(MSG* msg);
// Serves sent messages and dispatches every posted message queued so far.
// Returns the number dispatched, -1 for an unknown handle or another thread.
int PumpMessages(HWND hwnd);
// Waits up to timeoutMs for a message to become queued for hwnd. TRUE when one
// is waiting; FALSE on timeout or an unknown handle.
BOOL WaitForMessage(HWND hwnd, DWORD timeoutMs);
// Called (on the posting or sending thread) whenever a message is queued for
// hwnd, so an event loop can schedule PumpMessages on the owning thread.
BOOL SetMessageNotifier(HWND hwnd, std::function<void()> notify);
// Number of posted messages waiting; -1 for an unknown handle.
int QueuedMessageCount(HWND hwnd);
