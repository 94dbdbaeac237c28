#include "platform/linux/x11/x11_client_barrier.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <thread>

namespace vellum::x11 {

namespace {

// Our ping answers carry this in the timestamp field's high bits, so answers
// to the window manager's own pings are never taken for ours.
constexpr unsigned long kPingTag = 0x5E000000ul;

bool HasPing(Display* dpy, Window w, Atom ping) {
  Atom* protocols = nullptr;
  int n = 0;
  bool found = false;
  if (XGetWMProtocols(dpy, w, &protocols, &n) != 0) {
    for (int i = 0; i < n; ++i) found = found || protocols[i] == ping;
    XFree(protocols);
  }
  return found;
}

}  // namespace

ClientBarrier::ClientBarrier(_XDisplay* display) : dpy_(display) {
  wm_protocols_ = XInternAtom(dpy_, "WM_PROTOCOLS", False);
  net_wm_ping_ = XInternAtom(dpy_, "_NET_WM_PING", False);
  // The answers are sent to the root window for its substructure listeners.
  XWindowAttributes root{};
  XGetWindowAttributes(dpy_, DefaultRootWindow(dpy_), &root);
  XSelectInput(dpy_, DefaultRootWindow(dpy_), root.your_event_mask | SubstructureNotifyMask);
}

void ClientBarrier::SetTarget(unsigned long focus) {
  if (focus == target_) return;
  target_ = focus;
  ping_window_ = 0;
  Window w = focus;
  const Window root_window = DefaultRootWindow(dpy_);
  for (int depth = 0; w != 0 && w != root_window && depth < 64; ++depth) {
    if (HasPing(dpy_, w, net_wm_ping_)) {
      ping_window_ = w;
      return;
    }
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(dpy_, w, &root, &parent, &children, &n)) return;
    if (children) XFree(children);
    w = parent;
  }
}

bool ClientBarrier::SendPingAndWait() {
  const unsigned long stamp = kPingTag | (++serial_ & 0xFFFFFFul);
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = ping_window_;
  ev.xclient.message_type = wm_protocols_;
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(net_wm_ping_);
  ev.xclient.data.l[1] = static_cast<long>(stamp);
  ev.xclient.data.l[2] = static_cast<long>(ping_window_);
  XSendEvent(dpy_, ping_window_, False, NoEventMask, &ev);
  XFlush(dpy_);
  const auto end = std::chrono::steady_clock::now() + limit_;
  while (true) {
    // This connection reads no other events: whatever else arrived (the
    // structure events of the root window, keymap notices) is dropped.
    while (XPending(dpy_) > 0) {
      XEvent reply;
      XNextEvent(dpy_, &reply);
      if (reply.type == ClientMessage && reply.xclient.message_type == wm_protocols_ &&
          static_cast<unsigned long>(reply.xclient.data.l[0]) == net_wm_ping_ &&
          static_cast<unsigned long>(reply.xclient.data.l[1]) == stamp) {
        ++answered_;
        return true;
      }
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= end) return false;
    pollfd p{ConnectionNumber(dpy_), POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count();
    poll(&p, 1, static_cast<int>(left < 20 ? left + 1 : 20));
  }
}

bool ClientBarrier::Ping() {
  XSync(dpy_, False);  // the server has sent everything asked for so far
  if (ping_window_ == 0) return false;
  if (SendPingAndWait()) return true;
  ping_window_ = 0;  // no answer in time: from now on, as a client without pings
  return false;
}

void ClientBarrier::Wait(std::chrono::steady_clock::time_point last_event) {
  if (Ping()) return;
  while (XPending(dpy_) > 0) {
    XEvent dropped;
    XNextEvent(dpy_, &dropped);
  }
  const auto until = last_event + fallback_;
  const auto now = std::chrono::steady_clock::now();
  if (until > now) std::this_thread::sleep_for(until - now);
}

}  // namespace vellum::x11
