// A small X client for the keystroke tests: opens a window, takes the input
// focus, and writes one line per key event it receives to stdout:
//   READY <window id>          once it has the focus
//   KEY <keycode> <state> <keysym hex> <utf-8 character or ->
//   TEXT <utf-8 text>          on every Return: the characters since the last one
// It ends on SIGTERM or after its time limit (argv[1] seconds, default 60).
// argv[2], when given, makes it a slow client: it spends that many
// milliseconds on every key press before it looks the key up, so the strokes
// pile up unread in its queue as they do in a busy program. Like the usual
// toolkits it answers _NET_WM_PING (in order with the other events), unless
// argv[3] is "noping".
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>

namespace {

volatile sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

void AppendUtf8(std::string& out, unsigned long cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Unicode of a character keysym; 0 for function keys.
unsigned long CodepointOf(KeySym sym) {
  if (sym >= 0x20 && sym <= 0x7E) return sym;
  if (sym >= 0xA0 && sym <= 0xFF) return sym;
  if ((sym & 0xFF000000ul) == 0x01000000ul) return sym & 0x00FFFFFFul;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int limit = argc > 1 ? std::atoi(argv[1]) : 60;
  const int press_ms = argc > 2 ? std::atoi(argv[2]) : 0;
  const bool answer_ping = !(argc > 3 && std::string(argv[3]) == "noping");
  signal(SIGTERM, OnSignal);
  signal(SIGINT, OnSignal);
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) {
    std::fprintf(stderr, "x11_recorder: no display\n");
    return 2;
  }
  int screen = DefaultScreen(dpy);
  Window win = XCreateSimpleWindow(dpy, RootWindow(dpy, screen), 100, 100, 320, 120, 1,
                                   BlackPixel(dpy, screen), WhitePixel(dpy, screen));
  XStoreName(dpy, win, "vellum keystroke recorder");
  XSelectInput(dpy, win, KeyPressMask | KeyReleaseMask | StructureNotifyMask | FocusChangeMask);
  const Atom wm_protocols = XInternAtom(dpy, "WM_PROTOCOLS", False);
  Atom ping = XInternAtom(dpy, "_NET_WM_PING", False);
  if (answer_ping) XSetWMProtocols(dpy, win, &ping, 1);
  XMapRaised(dpy, win);
  XEvent ev;
  do XNextEvent(dpy, &ev);
  while (ev.type != MapNotify);
  XSetInputFocus(dpy, win, RevertToParent, CurrentTime);
  XSync(dpy, False);
  std::printf("READY 0x%lx\n", win);
  std::fflush(stdout);

  std::string line;
  time_t end = time(nullptr) + limit;
  int fd = ConnectionNumber(dpy);
  while (!g_stop && time(nullptr) < end) {
    if (XPending(dpy) == 0) {
      pollfd p{fd, POLLIN, 0};
      poll(&p, 1, 100);
      continue;
    }
    XNextEvent(dpy, &ev);
    if (ev.type == MappingNotify) {
      XRefreshKeyboardMapping(&ev.xmapping);
      continue;
    }
    if (ev.type == ClientMessage && ev.xclient.message_type == wm_protocols &&
        static_cast<Atom>(ev.xclient.data.l[0]) == ping) {
      ev.xclient.window = RootWindow(dpy, screen);
      XSendEvent(dpy, ev.xclient.window, False, SubstructureNotifyMask | SubstructureRedirectMask, &ev);
      XFlush(dpy);
      continue;
    }
    if (ev.type != KeyPress) continue;
    if (press_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(press_ms));
    char buf[16];
    KeySym sym = NoSymbol;
    XLookupString(&ev.xkey, buf, sizeof(buf), &sym, nullptr);
    unsigned long cp = CodepointOf(sym);
    std::string ch;
    if (cp) AppendUtf8(ch, cp);
    std::printf("KEY %u %u %lx %s\n", ev.xkey.keycode, ev.xkey.state, sym, ch.empty() ? "-" : ch.c_str());
    if (sym == XK_Return || sym == XK_KP_Enter) {
      std::printf("TEXT %s\n", line.c_str());
      line.clear();
    } else {
      line += ch;
    }
    std::fflush(stdout);
  }
  XDestroyWindow(dpy, win);
  XCloseDisplay(dpy);
  return 0;
}
