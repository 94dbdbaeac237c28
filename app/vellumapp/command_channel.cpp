#include "app/vellumapp/command_channel.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <cstring>

#include "app/vellumapp/resource_ids.h"

namespace vellumapp {

namespace {

constexpr size_t kMaxRequest = 32;
constexpr int kIoTimeoutMs = 500;

bool FillAddress(const std::string& path, sockaddr_un* addr) {
  std::memset(addr, 0, sizeof(*addr));
  addr->sun_family = AF_UNIX;
  if (path.size() >= sizeof(addr->sun_path)) return false;
  std::memcpy(addr->sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Reads up to a newline or kMaxRequest bytes, waiting at most kIoTimeoutMs.
std::string ReadLine(int fd) {
  std::string out;
  char buf[kMaxRequest];
  while (out.size() < kMaxRequest) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, kIoTimeoutMs) <= 0) break;
    ssize_t n = read(fd, buf, kMaxRequest - out.size());
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
    if (out.find('\n') != std::string::npos) break;
  }
  return out;
}

void WriteAll(int fd, const std::string& s) {
  size_t off = 0;
  while (off < s.size()) {
    ssize_t n = send(fd, s.data() + off, s.size() - off, MSG_NOSIGNAL);
    if (n <= 0) return;
    off += static_cast<size_t>(n);
  }
}

}  // namespace

bool IsRemoteCommand(int id) {
  switch (id) {
    case ID_TOGGLE_QR:
    case ID_TOGGLE_SPARE:
    case ID_TOGGLE_LINEAR:
    case ID_TOGGLE_PDF417:
    case ID_MENU_EXIT:
    case ID_MENU_RESTART:
    case ID_MENU_HELP:
      return true;
    default:
      return false;
  }
}

int ParseCommandLine(const std::string& line) {
  std::string s = line;
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  if (s.empty() || s.size() > 9) return -1;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v;
}

CommandServer::CommandServer(std::string socket_path, std::function<void(int)> handler,
                             QObject* parent)
    : QObject(parent), path_(std::move(socket_path)), handler_(std::move(handler)),
      allowed_uid_(getuid()) {}

CommandServer::~CommandServer() { Close(); }

bool CommandServer::Listen(std::string* error) {
  std::string scratch;
  if (error == nullptr) error = &scratch;
  if (fd_ >= 0) return true;
  sockaddr_un addr;
  if (!FillAddress(path_, &addr)) {
    *error = "socket path too long: " + path_;
    return false;
  }
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    *error = std::string("socket: ") + std::strerror(errno);
    return false;
  }
  unlink(path_.c_str());
  mode_t old = umask(0177);
  int rc = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
  umask(old);
  if (rc != 0 || listen(fd, 8) != 0) {
    *error = "cannot listen on " + path_ + ": " + std::strerror(errno);
    close(fd);
    return false;
  }
  fd_ = fd;
  notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { OnReadable(); });
  return true;
}

void CommandServer::Close() {
  notifier_.reset();
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
    unlink(path_.c_str());
  }
}

void CommandServer::OnReadable() {
  for (;;) {
    int client = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return;
    Serve(client);
    // The handler may have closed the server (exit, restart).
    if (fd_ < 0) return;
  }
}

void CommandServer::Serve(int client) {
  ucred cred{};
  socklen_t len = sizeof(cred);
  if (getsockopt(client, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 ||
      cred.uid != allowed_uid_) {
    WriteAll(client, "refused: other user\n");
    close(client);
    return;
  }
  int id = ParseCommandLine(ReadLine(client));
  if (!IsRemoteCommand(id)) {
    WriteAll(client, "refused: unknown command\n");
    close(client);
    return;
  }
  WriteAll(client, "ok\n");
  close(client);
  if (handler_) handler_(id);
}

int SendCommand(const std::string& socket_path, int id, std::string* message) {
  std::string scratch;
  if (message == nullptr) message = &scratch;
  sockaddr_un addr;
  if (!FillAddress(socket_path, &addr)) {
    *message = "socket path too long";
    return 2;
  }
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *message = std::string("socket: ") + std::strerror(errno);
    return 2;
  }
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    *message = "no running vellumapp instance (" + socket_path + ")";
    close(fd);
    return 2;
  }
  WriteAll(fd, std::to_string(id) + "\n");
  std::string reply;
  char buf[64];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 3000) <= 0) break;
    ssize_t n = read(fd, buf, sizeof(buf));
    if (n <= 0) break;
    reply.append(buf, static_cast<size_t>(n));
    if (reply.size() > 256) break;
  }
  close(fd);
  while (!reply.empty() && reply.back() == '\n') reply.pop_back();
  *message = reply;
  if (reply == "ok") return 0;
  if (reply.empty()) {
    *message = "the running instance did not answer";
    return 2;
  }
  return 1;
}

}  // namespace vellumapp
