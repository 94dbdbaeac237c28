// Tells when another X client has handled every event sent to it so far.
//
// X delivers events to a client in order, and a client handles them in order;
// a client only looks up what a keycode means when it handles the key press,
// with the keymap of that moment. Before a keycode is given a new keysym, the
// client that received earlier presses of it must have handled them.
//
// Toolkits (GTK, Qt, Electron, ...) answer the window manager's _NET_WM_PING:
// the answer comes back after every earlier event of that client, so it is an
// exact "caught up". For a client that does not take part, the barrier falls
// back to waiting a fixed time after the last event sent.
#pragma once

#include <chrono>

struct _XDisplay;

namespace vellum::x11 {

class ClientBarrier {
 public:
  explicit ClientBarrier(_XDisplay* display);

  // Sets the window whose client gets the strokes (the focus window); finds
  // the top-level window that carries its WM_PROTOCOLS.
  void SetTarget(unsigned long focus_window);
  // True when the target's client answers _NET_WM_PING.
  bool target_answers_ping() const { return ping_window_ != 0; }

  // True once the target's client has handled every event sent before this
  // call (it answered a ping within `limit`). False at once for a client that
  // does not answer pings; a client that misses the limit is taken for one
  // from then on.
  bool Ping();
  // Ping, and when that gives no answer, waits until `fallback` has passed
  // since `last_event` (a client that does not answer gets that long).
  void Wait(std::chrono::steady_clock::time_point last_event);

  void set_limit(std::chrono::milliseconds limit) { limit_ = limit; }
  void set_fallback(std::chrono::milliseconds fallback) { fallback_ = fallback; }
  std::chrono::milliseconds fallback() const { return fallback_; }
  // Pings sent and answered (for tests).
  int answered() const { return answered_; }

 private:
  bool SendPingAndWait();

  _XDisplay* dpy_;
  unsigned long target_ = 0;
  unsigned long ping_window_ = 0;
  unsigned long wm_protocols_ = 0;
  unsigned long net_wm_ping_ = 0;
  unsigned long serial_ = 0;
  int answered_ = 0;
  std::chrono::milliseconds limit_{5000};
  std::chrono::milliseconds fallback_{1000};
};

}  // namespace vellum::x11
