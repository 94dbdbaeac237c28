// A small Wayland client for the keystroke tests: opens a window (xdg-shell),
// and once the compositor gives it the keyboard focus writes one line per
// event to stdout:
//   READY                      on the first keyboard focus
//   KEYMAP <n>                 for every keymap it receives (n counts them)
//   KEY <keycode> <keysym hex> <utf-8 character or ->
//   TEXT <utf-8 text>          on every Return: the characters since the last one
// argv[1]: time limit in seconds (default 60); argv[2]: milliseconds it spends
// on every key press before reading on (a slow receiver; default 0).
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "xdg-shell-client-protocol.h"

namespace {

// Set by the signal handler and by closing the window; the main loop sees it within about 100 ms,
// its poll timeout.
volatile sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

// The state shared by the callbacks, which receive it as their data pointer. It lives in main for
// the whole run. keymap and state are replaced together, and line gathers the characters since the
// last Return.
struct Client {
  wl_compositor* compositor = nullptr;
  wl_shm* shm = nullptr;
  xdg_wm_base* wm = nullptr;
  wl_seat* seat = nullptr;
  wl_keyboard* keyboard = nullptr;
  wl_surface* surface = nullptr;
  wl_buffer* buffer = nullptr;
  xkb_context* xkb = nullptr;
  xkb_keymap* keymap = nullptr;
  xkb_state* state = nullptr;
  bool configured = false;
  bool ready = false;
  int keymaps = 0;
  int delay_ms = 0;
  std::string line;
};

// Flushes at once, because stdout into a pipe is buffered in blocks and a reader waiting for READY
// would get nothing.
void Print(const char* fmt, const char* a = "", const char* b = "") {
  std::printf(fmt, a, b);
  std::fflush(stdout);
}

// The descriptor belongs to the client, so each path closes it. A keymap that does not compile
// leaves the previous one in use.
void KeymapEvent(void* data, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size) {
  auto* c = static_cast<Client*>(data);
  if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) {
    close(fd);
    return;
  }
  void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  // The mapping stays valid without the descriptor.
  close(fd);
  if (map == MAP_FAILED) return;
  xkb_keymap* km = xkb_keymap_new_from_string(c->xkb, static_cast<const char*>(map), XKB_KEYMAP_FORMAT_TEXT_V1,
                                              XKB_KEYMAP_COMPILE_NO_FLAGS);
  munmap(map, size);
  if (km == nullptr) {
    Print("KEYMAP invalid\n");
    return;
  }
  if (c->state) xkb_state_unref(c->state);
  if (c->keymap) xkb_keymap_unref(c->keymap);
  c->keymap = km;
  c->state = xkb_state_new(km);
  std::printf("KEYMAP %d\n", ++c->keymaps);
  std::fflush(stdout);
}

void EnterEvent(void* data, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {
  auto* c = static_cast<Client*>(data);
  // Printed once, even if the focus leaves and comes back.
  if (!c->ready) Print("READY\n");
  c->ready = true;
}
void LeaveEvent(void*, wl_keyboard*, uint32_t, wl_surface*) { Print("LEAVE\n"); }

void KeyEvent(void* data, wl_keyboard*, uint32_t, uint32_t, uint32_t key, uint32_t pressed) {
  auto* c = static_cast<Client*>(data);
  // Only presses count, so a stroke gives one character and not two. Without a keymap a key code
  // has no meaning yet.
  if (pressed != WL_KEYBOARD_KEY_STATE_PRESSED || c->state == nullptr) return;
  // Sleeping inside the callback holds up the whole event loop, so later events queue up as they
  // do for a busy program.
  if (c->delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(c->delay_ms));
  // XKB key codes are the kernel's plus 8: Enter is 28 there and 36 here.
  const xkb_keycode_t code = key + 8;
  const xkb_keysym_t sym = xkb_state_key_get_one_sym(c->state, code);
  char utf8[16] = {};
  xkb_state_key_get_utf8(c->state, code, utf8, sizeof(utf8));
  // Space, control characters and keys without text print as "-". The high bit is tested
  // separately because char may be signed: the first byte of 中, 0xE4, would then be -28 and fail
  // the comparison with 0x20.
  std::printf("KEY %u %x %s\n", code, sym, utf8[0] > 0x20 || (utf8[0] & 0x80) ? utf8 : "-");
  // Return ends the line and is not added to it. Two in a row give a TEXT line with nothing after
  // the space.
  if (sym == XKB_KEY_Return || sym == XKB_KEY_KP_Enter) {
    std::printf("TEXT %s\n", c->line.c_str());
    c->line.clear();
  } else {
    c->line += utf8;
  }
  std::fflush(stdout);
}

void ModifiersEvent(void* data, wl_keyboard*, uint32_t, uint32_t dep, uint32_t lat, uint32_t lock, uint32_t group) {
  auto* c = static_cast<Client*>(data);
  // The group from the event is passed as the locked layout; the depressed and latched layouts
  // stay 0.
  if (c->state) xkb_state_update_mask(c->state, dep, lat, lock, 0, 0, group);
}
// Empty, but its slot must be filled: libwayland aborts when an event arrives for a null listener
// entry.
void RepeatEvent(void*, wl_keyboard*, int32_t, int32_t) {}

// libwayland calls these by position, so the order must stay that of the protocol: keymap, enter,
// leave, key, modifiers, repeat info.
const wl_keyboard_listener kKeyboardListener = {KeymapEvent, EnterEvent,     LeaveEvent,
                                                KeyEvent,    ModifiersEvent, RepeatEvent};

void SeatCapabilities(void* data, wl_seat* seat, uint32_t caps) {
  auto* c = static_cast<Client*>(data);
  // Capabilities can be announced again, and may lack a keyboard at first; the null check keeps it
  // to one keyboard object.
  if ((caps & WL_SEAT_CAPABILITY_KEYBOARD) && c->keyboard == nullptr) {
    c->keyboard = wl_seat_get_keyboard(seat);
    wl_keyboard_add_listener(c->keyboard, &kKeyboardListener, c);
  }
}
void SeatName(void*, wl_seat*, const char*) {}
const wl_seat_listener kSeatListener = {SeatCapabilities, SeatName};

// A client that leaves pings unanswered may be treated as hung.
void WmPing(void*, xdg_wm_base* wm, uint32_t serial) { xdg_wm_base_pong(wm, serial); }
const xdg_wm_base_listener kWmListener = {WmPing};

void Global(void* data, wl_registry* reg, uint32_t name, const char* iface, uint32_t) {
  auto* c = static_cast<Client*>(data);
  if (std::strcmp(iface, wl_compositor_interface.name) == 0)
    c->compositor = static_cast<wl_compositor*>(wl_registry_bind(reg, name, &wl_compositor_interface, 4));
  else if (std::strcmp(iface, wl_shm_interface.name) == 0)
    c->shm = static_cast<wl_shm*>(wl_registry_bind(reg, name, &wl_shm_interface, 1));
  else if (std::strcmp(iface, xdg_wm_base_interface.name) == 0) {
    c->wm = static_cast<xdg_wm_base*>(wl_registry_bind(reg, name, &xdg_wm_base_interface, 1));
    xdg_wm_base_add_listener(c->wm, &kWmListener, c);
  } else if (std::strcmp(iface, wl_seat_interface.name) == 0 && c->seat == nullptr) {
    // The version bound here also decides which keyboard events can arrive; version 5 includes
    // repeat info. Further seats are ignored.
    c->seat = static_cast<wl_seat*>(wl_registry_bind(reg, name, &wl_seat_interface, 5));
    wl_seat_add_listener(c->seat, &kSeatListener, c);
  }
}
void GlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener = {Global, GlobalRemove};

wl_buffer* WhiteBuffer(wl_shm* shm, int w, int h) {
  // Four bytes per pixel: 320 by 120 gives a stride of 1280 and a size of 153600 bytes.
  const int stride = w * 4, size = stride * h;
  int fd = memfd_create("recorder", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, size) != 0) return nullptr;
  void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (data != MAP_FAILED) {
    std::memset(data, 0xFF, size);
    munmap(data, size);
  }
  wl_shm_pool* pool = wl_shm_create_pool(shm, fd, size);
  wl_buffer* b = wl_shm_pool_create_buffer(pool, 0, w, h, stride, WL_SHM_FORMAT_XRGB8888);
  // The buffer keeps the pool's memory alive, so pool and descriptor can go at once.
  wl_shm_pool_destroy(pool);
  close(fd);
  return b;
}

void SurfaceConfigure(void* data, xdg_surface* xs, uint32_t serial) {
  auto* c = static_cast<Client*>(data);
  xdg_surface_ack_configure(xs, serial);
  // A surface may get its first buffer only after a configure event, so it is attached here and
  // not in main. Later configures just acknowledge and commit.
  if (!c->configured) {
    c->buffer = WhiteBuffer(c->shm, 320, 120);
    wl_surface_attach(c->surface, c->buffer, 0, 0);
  }
  wl_surface_commit(c->surface);
  c->configured = true;
}
const xdg_surface_listener kSurfaceListener = {SurfaceConfigure};

void ToplevelConfigure(void*, xdg_toplevel*, int32_t, int32_t, wl_array*) {}
void ToplevelClose(void*, xdg_toplevel*) { g_stop = 1; }
void ToplevelBounds(void*, xdg_toplevel*, int32_t, int32_t) {}
void ToplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}
const xdg_toplevel_listener kToplevelListener = {ToplevelConfigure, ToplevelClose, ToplevelBounds,
                                                 ToplevelCapabilities};

}  // namespace

int main(int argc, char** argv) {
  const int limit = argc > 1 ? std::atoi(argv[1]) : 60;
  Client c;
  c.delay_ms = argc > 2 ? std::atoi(argv[2]) : 0;
  signal(SIGTERM, OnSignal);
  signal(SIGINT, OnSignal);
  wl_display* dpy = wl_display_connect(nullptr);
  if (dpy == nullptr) {
    std::fprintf(stderr, "wayland_recorder: no compositor\n");
    return 2;
  }
  c.xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  wl_registry* reg = wl_display_get_registry(dpy);
  wl_registry_add_listener(reg, &kRegistryListener, &c);
  // Waits until the registry has announced its globals, so the check below sees the pointers
  // filled in.
  wl_display_roundtrip(dpy);
  if (!c.compositor || !c.shm || !c.wm || !c.seat) {
    std::fprintf(stderr, "wayland_recorder: the compositor lacks a global it needs\n");
    return 2;
  }
  c.surface = wl_compositor_create_surface(c.compositor);
  xdg_surface* xs = xdg_wm_base_get_xdg_surface(c.wm, c.surface);
  xdg_surface_add_listener(xs, &kSurfaceListener, &c);
  xdg_toplevel* top = xdg_surface_get_toplevel(xs);
  xdg_toplevel_add_listener(top, &kToplevelListener, &c);
  xdg_toplevel_set_title(top, "vellum keystroke recorder");
  // This commit without a buffer asks for the first configure event, from which SurfaceConfigure
  // goes on to show the window.
  wl_surface_commit(c.surface);

  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(limit);
  const int fd = wl_display_get_fd(dpy);
  while (!g_stop && std::chrono::steady_clock::now() < end) {
    while (wl_display_prepare_read(dpy) != 0) wl_display_dispatch_pending(dpy);
    // Sends queued requests, such as a pong or commit, before waiting; otherwise both sides could
    // wait for each other.
    wl_display_flush(dpy);
    pollfd p{fd, POLLIN, 0};
    // The timeout lets the loop check g_stop and the time limit even when no events come.
    if (poll(&p, 1, 100) > 0) {
      if (wl_display_read_events(dpy) < 0) break;
    } else {
      // A prepared read must end in a read or a cancel, also when a signal interrupts poll.
      wl_display_cancel_read(dpy);
    }
    if (wl_display_dispatch_pending(dpy) < 0) break;
  }
  wl_display_disconnect(dpy);
  return 0;
}
