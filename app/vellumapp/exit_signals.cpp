/*
 * Turns signals into calls from the event loop: the handler writes the signal number into a pipe,
 * and a notifier on the read end reads it and calls on_signal_ outside signal context. The pipe is
 * shared by the whole process, so an object created while another owns it stays uninstalled.
 */
#include "app/vellumapp/exit_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>

namespace vellumapp {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
int g_pipe[2] = {-1, -1};

// Async-signal-safe: only the signal number travels through the pipe.
void OnSignal(int signal) {
  const int saved = errno;
  const unsigned char n = static_cast<unsigned char>(signal);
  // The pipe is non-blocking, so a full one cannot stall the interrupted thread.
  if (g_pipe[1] >= 0) (void)!write(g_pipe[1], &n, 1);
  errno = saved;
}

}  // namespace

ExitSignals::ExitSignals(std::function<void(int)> on_signal, QObject* parent)
    : QObject(parent), on_signal_(std::move(on_signal)) {
  if (g_pipe[0] >= 0) return;  // one owner per process
  if (pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    g_pipe[0] = g_pipe[1] = -1;
    return;
  }
  notifier_ = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] {
    unsigned char n = 0;
    while (read(g_pipe[0], &n, 1) == 1)
      if (on_signal_) on_signal_(n);
  });
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int s : kSignals) sigaction(s, &sa, nullptr);
}

ExitSignals::~ExitSignals() {
  if (notifier_ == nullptr) return;
  struct sigaction sa {};
  // Default handling returns before the pipe closes, so no handler writes to a closed descriptor.
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  for (int s : kSignals) sigaction(s, &sa, nullptr);
  delete notifier_;
  notifier_ = nullptr;
  close(g_pipe[0]);
  close(g_pipe[1]);
  g_pipe[0] = g_pipe[1] = -1;
}

}  // namespace vellumapp
