// A small X client for the keystroke tests: opens a window, takes the input
// focus, and writes one line per key event it receives to stdout:
//   READY <window id>          once it has the focus
//   KEY <keycode> <state> <keysym hex> <utf-8 character or ->
//   TEXT <utf-8 text>          on every Return: the characters since the last one
// It ends on SIGTERM or after its time limit (argv[1] seconds, default 60).
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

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
    if (ev.type != KeyPress) continue;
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
