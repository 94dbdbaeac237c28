/*
 * Serves one-line requests over a Unix stream socket and holds the client calls that send them. A
 * connection goes from OnReadable through Accept, which checks the peer, to OnClientReadable,
 * which gathers bytes until a line, the end of the stream or the size limit, and then to Finish,
 * which answers, closes and runs the handler. The map clients_, keyed by descriptor, carries a
 * connection across returns to the event loop. A timer compares the socket file with the one that
 * was bound and listens anew when they differ.
 */
#include "app/vellumapp/command_channel.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <utility>

#include "app/vellumapp/resource_ids.h"

namespace vellumapp {

namespace {

constexpr size_t kMaxRequest = 32;

// The terminating zero must fit as well, so a path as long as sun_path itself is refused; with the
// 108 bytes Linux gives it, 107 characters is the longest path.
bool FillAddress(const std::string& path, sockaddr_un* addr) {
  std::memset(addr, 0, sizeof(*addr));
  addr->sun_family = AF_UNIX;
  if (path.size() >= sizeof(addr->sun_path)) return false;
  std::memcpy(addr->sun_path, path.c_str(), path.size() + 1);
  return true;
}

// send() may take part of the data, so the loop goes on from off; an error, or a full buffer on a
// non-blocking socket, drops the rest. MSG_NOSIGNAL gives an error for a vanished peer in place of
// SIGPIPE, which would end the process.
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
  // Nine digits give at most 999999999, so v cannot overflow. "32777\n" loses its newline and
  // builds 3, 32, 327, 3277, 32777.
  if (s.empty() || s.size() > 9) return -1;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v;
}

// One connection being read: its bytes so far, the event loop's watch on it
// and its deadline (both children of the server, so none outlives it).
struct CommandServer::Client {
  std::string request;
  QSocketNotifier* notifier = nullptr;
  QTimer* deadline = nullptr;
  ~Client() {
    delete notifier;
    delete deadline;
  }
};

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
  // bind() fails while a file exists at the path, even one no process listens on.
  unlink(path_.c_str());
  // The mask takes 0177 from 0777, so the file has mode 0600 from its first moment. The umask
  // belongs to the whole process, hence the restore straight after bind().
  mode_t old = umask(0177);
  int rc = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
  umask(old);
  if (rc != 0 || listen(fd, 8) != 0) {
    *error = "cannot listen on " + path_ + ": " + std::strerror(errno);
    close(fd);
    return false;
  }
  fd_ = fd;
  struct stat st {};
  if (stat(path_.c_str(), &st) == 0) {
    socket_dev_ = st.st_dev;
    socket_ino_ = st.st_ino;
  }
  notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { OnReadable(); });
  // Made once and kept: CheckSocketFile() calls Listen() from this timer's own timeout, where
  // replacing the timer would destroy it during its signal.
  if (!watch_) {
    watch_ = std::make_unique<QTimer>();
    connect(watch_.get(), &QTimer::timeout, this, [this] { CheckSocketFile(); });
  }
  watch_->start(watch_interval_ms_);
  return true;
}

void CommandServer::set_watch_interval_ms(int ms) {
  watch_interval_ms_ = ms;
  if (watch_ && watch_->isActive()) watch_->start(ms);
}

void CommandServer::CheckSocketFile() {
  if (fd_ < 0) return;
  struct stat st {};
  if (lstat(path_.c_str(), &st) == 0 && st.st_dev == socket_dev_ && st.st_ino == socket_ino_) return;
  // Gone or replaced: listen again on a new socket at the same path, in a
  // private folder made again when it went too (only the last component).
  const size_t slash = path_.rfind('/');
  if (slash != std::string::npos && slash > 0) mkdir(path_.substr(0, slash).c_str(), 0700);
  notifier_.reset();
  close(fd_);
  fd_ = -1;
  Listen(nullptr);
}

void CommandServer::Close() {
  if (watch_) watch_->stop();
  notifier_.reset();
  for (auto& [fd, client] : clients_) close(fd);
  clients_.clear();
  // The file is unlinked only while listening, so closing a server that is not listening removes
  // nothing.
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
    unlink(path_.c_str());
  }
}

void CommandServer::OnReadable() {
  for (;;) {
    // Accept() may run the handler at once, and a handler that closes the server leaves fd_ at -1.
    if (fd_ < 0) return;
    int client = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (client < 0) return;
    Accept(client);
  }
}

void CommandServer::Accept(int client) {
  ucred cred{};
  socklen_t len = sizeof(cred);
  if (getsockopt(client, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 ||
      cred.uid != allowed_uid_) {
    WriteAll(client, "refused: other user\n");
    close(client);
    return;
  }
  if (clients_.size() >= kMaxPendingClients) {
    WriteAll(client, "refused: busy\n");
    close(client);
    return;
  }
  auto c = std::make_unique<Client>();
  c->notifier = new QSocketNotifier(client, QSocketNotifier::Read, this);
  connect(c->notifier, &QSocketNotifier::activated, this, [this, client] { OnClientReadable(client); });
  c->deadline = new QTimer(this);
  c->deadline->setSingleShot(true);
  connect(c->deadline, &QTimer::timeout, this, [this, client] { Finish(client); });
  // Arriving bytes do not restart it. When it fires, Finish() works on what has come, so "32777"
  // without a newline still counts as that command.
  c->deadline->start(kRequestDeadlineMs);
  clients_[client] = std::move(c);
  OnClientReadable(client);  // the line may be there already
}

void CommandServer::OnClientReadable(int client) {
  auto it = clients_.find(client);
  if (it == clients_.end()) return;
  std::string& request = it->second->request;
  char buf[kMaxRequest];
  for (;;) {
    if (request.size() >= kMaxRequest || request.find('\n') != std::string::npos) break;
    // Asks for no more than the room left, so request stays within kMaxRequest; the test above
    // keeps that room above zero, so a result of 0 means the end of the stream.
    const ssize_t n = read(client, buf, kMaxRequest - request.size());
    if (n > 0) {
      request.append(buf, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;  // more later, or the deadline
    if (n < 0 && errno == EINTR) continue;
    break;  // end of stream or an error: answer what came
  }
  Finish(client);
}

void CommandServer::Finish(int client) {
  auto it = clients_.find(client);
  if (it == clients_.end()) return;
  // Called from the client's own notifier or timer: they are released once
  // control is back in the event loop.
  std::unique_ptr<Client> c = std::move(it->second);
  // Out of the map before the handler runs, so a handler that calls Close() does not close this
  // descriptor a second time.
  clients_.erase(it);
  c->notifier->setEnabled(false);
  c->deadline->stop();
  // Set to null so that ~Client leaves them to deleteLater(); deleting one here could destroy the
  // object whose signal is being delivered.
  std::exchange(c->notifier, nullptr)->deleteLater();
  std::exchange(c->deadline, nullptr)->deleteLater();
  std::string request = c->request;
  while (!request.empty() && (request.back() == '\n' || request.back() == '\r')) request.pop_back();
  if (request == "last-text") {
    const std::string text = text_source_ ? text_source_() : std::string();
    WriteAll(client, text.empty() ? std::string("none\n") : "ok\n" + text);
    close(client);
    return;
  }
  // Bytes after the newline make the line invalid: "32777\nx" still holds a non-digit and gives
  // -1.
  const int id = ParseCommandLine(c->request);
  if (!IsRemoteCommand(id)) {
    WriteAll(client, "refused: unknown command\n");
    close(client);
    return;
  }
  // Answered and closed first, so the client does not wait while the command runs: "ok" means
  // accepted, not done.
  WriteAll(client, "ok\n");
  close(client);
  if (handler_) handler_(id);
}

namespace {

// Writes one request line and reads the whole reply (at most `limit` bytes).
// Returns false with *message set when no instance answers.
bool Exchange(const std::string& socket_path, const std::string& request, size_t limit, std::string* reply,
              std::string* message) {
  sockaddr_un addr;
  if (!FillAddress(socket_path, &addr)) {
    *message = "socket path too long";
    return false;
  }
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *message = std::string("socket: ") + std::strerror(errno);
    return false;
  }
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    *message = "no running vellumapp instance (" + socket_path + ")";
    close(fd);
    return false;
  }
  WriteAll(fd, request + "\n");
  char buf[512];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 3000) <= 0) break;
    ssize_t n = read(fd, buf, sizeof(buf));
    if (n <= 0) break;
    reply->append(buf, static_cast<size_t>(n));
    if (reply->size() > limit) break;
  }
  close(fd);
  if (reply->empty()) {
    *message = "the running instance did not answer";
    return false;
  }
  return true;
}

}  // namespace

// Trailing newlines are dropped before the comparison: "ok\n" gives 0, while "refused: busy\n"
// gives 1 with the text in *message.
int SendCommand(const std::string& socket_path, int id, std::string* message) {
  std::string scratch;
  if (message == nullptr) message = &scratch;
  std::string reply;
  if (!Exchange(socket_path, std::to_string(id), 256, &reply, message)) return 2;
  while (!reply.empty() && reply.back() == '\n') reply.pop_back();
  *message = reply;
  return reply == "ok" ? 0 : 1;
}

// The text starts after the three bytes of "ok\n" and is passed on with its own newlines. A
// refusal from the instance gives 2, like no answer; 1 is kept for "none".
int RequestLastText(const std::string& socket_path, std::string* text, std::string* message) {
  std::string reply;
  // Texts are at most 2000 bytes (the result slot's size).
  if (!Exchange(socket_path, "last-text", 4096, &reply, message)) return 2;
  if (reply.rfind("ok\n", 0) == 0) {
    *text = reply.substr(3);
    return 0;
  }
  while (!reply.empty() && reply.back() == '\n') reply.pop_back();
  *message = reply == "none" ? "no text read yet" : reply;
  return reply == "none" ? 1 : 2;
}

}  // namespace vellumapp
