/*
 * Runs the child processes the keyboard tests depend on: a private X server and programs whose
 * stdout the tests read. Each start is a fork and exec with a pipe back to the parent: the server
 * sends its display number through it, other children their output. Waiting is done by polling
 * against steady-clock deadlines, so a silent child cannot block a test forever. Stopping begins
 * with SIGTERM and turns to SIGKILL after three seconds. The keysym count opens its own short
 * connection to a display.
 */
#include "tests/platform/x11/xvfb_session.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace vellum::testing {

namespace {

// Polls every 10 ms. True also when waitpid fails, since there is then no child left to wait for;
// `status` may be unwritten in that case, so callers preset it to 0.
bool WaitExit(pid_t pid, int timeout_ms, int* status) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < end) {
    pid_t r = waitpid(pid, status, WNOHANG);
    if (r == pid) return true;
    if (r < 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace

bool XvfbInstalled() { return access("/usr/bin/Xvfb", X_OK) == 0; }

XvfbSession::~XvfbSession() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int st = 0;
    if (!WaitExit(pid_, 3000, &st)) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &st, 0);
    }
  }
}

bool XvfbSession::Start(std::string* error) {
  if (!XvfbInstalled()) {
    *error = "Xvfb is not installed";
    return false;
  }
  int fds[2];
  if (pipe(fds) != 0) {
    *error = "pipe failed";
    return false;
  }
  pid_ = fork();
  if (pid_ == 0) {
    close(fds[0]);
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 2);
    std::string fd = std::to_string(fds[1]);
    // With -displayfd the server picks a free display and writes its number and a newline to the
    // inherited pipe end. -noreset keeps its state, such as key bindings, when the last client
    // disconnects.
    execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten",
          "tcp", "-noreset", static_cast<char*>(nullptr));
    _exit(127);
  }
  // While the parent held this write end, a server that died early would never show up as end of
  // file below.
  close(fds[1]);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < end) {
    if (poll(&p, 1, 100) <= 0) continue;
    char c;
    ssize_t n = read(fds[0], &c, 1);
    if (n <= 0) break;
    if (c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (number.empty()) {
    *error = "Xvfb did not report a display";
    return false;
  }
  display_ = ":" + number;
  return true;
}

ChildProcess::~ChildProcess() {
  Terminate();
  if (out_ >= 0) close(out_);
}

bool ChildProcess::Start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                         bool merge_stderr) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  pid_ = fork();
  if (pid_ < 0) return false;
  if (pid_ == 0) {
    close(fds[0]);
    dup2(fds[1], 1);
    if (merge_stderr) dup2(fds[1], 2);
    for (const std::string& e : env) {
      // "DISPLAY=" unsets DISPLAY. putenv keeps the pointer itself, which stays valid here because
      // `env` outlives the exec.
      if (!e.empty() && e.back() == '=') unsetenv(e.substr(0, e.size() - 1).c_str());
      else putenv(const_cast<char*>(e.c_str()));
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(fds[1]);
  out_ = fds[0];
  return true;
}

// Bytes past the newline stay in `buffer_`: after reading "A\nB\nC", two calls return "A" and "B",
// and "C" waits for its newline or the end of output.
bool ChildProcess::ReadLine(std::string* line, int timeout_ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    size_t nl = buffer_.find('\n');
    if (nl != std::string::npos) {
      *line = buffer_.substr(0, nl);
      buffer_.erase(0, nl + 1);
      return true;
    }
    int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
    if (left <= 0 || out_ < 0) return false;
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, left) <= 0) return false;
    char buf[4096];
    ssize_t n = read(out_, buf, sizeof(buf));
    if (n <= 0) {
      // An unterminated last line is still delivered, once.
      if (!buffer_.empty()) {
        *line = buffer_;
        buffer_.clear();
        return true;
      }
      return false;
    }
    buffer_.append(buf, static_cast<size_t>(n));
  }
}

std::vector<std::string> ChildProcess::ReadAll(int timeout_ms) {
  std::vector<std::string> lines;
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  std::string line;
  for (;;) {
    int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
    // All lines share one deadline, so each read gets only the time left.
    if (left <= 0 || !ReadLine(&line, left)) break;
    lines.push_back(line);
  }
  return lines;
}

int ChildProcess::Wait(int timeout_ms) {
  if (pid_ <= 0) return -1;
  int st = 0;
  if (!WaitExit(pid_, timeout_ms, &st)) {
    Terminate();
    return -1;
  }
  // The pid is reaped and may be reused; clearing it keeps Terminate from signalling a stranger.
  pid_ = -1;
  // Death by signal follows the shell convention: SIGTERM (15) gives 143.
  return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

void ChildProcess::Terminate() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int st = 0;
  if (!WaitExit(pid_, 3000, &st)) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &st, 0);
  }
  pid_ = -1;
}

int ForeignKeysymCount(const std::string& display) {
  Display* dpy = XOpenDisplay(display.c_str());
  if (dpy == nullptr) return -1;
  int min = 0, max = 0, per = 0;
  XDisplayKeycodes(dpy, &min, &max);
  KeySym* syms = XGetKeyboardMapping(dpy, static_cast<KeyCode>(min), max - min + 1, &per);
  int n = 0;
  // Counts table slots, not distinct keysyms. Unicode keysyms are 0x01000000 plus the code point,
  // so U+4E2D is 0x01004E2D.
  for (int i = 0; syms != nullptr && i < (max - min + 1) * per; ++i)
    if ((syms[i] & 0xFF000000ul) == 0x01000000ul || syms[i] == XK_VoidSymbol) ++n;
  if (syms) XFree(syms);
  XCloseDisplay(dpy);
  return n;
}

}  // namespace vellum::testing
