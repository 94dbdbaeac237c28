/*
 * Runs an httplib server on a thread of its own and tallies requests by method and path. Url() and
 * HostAndPort() give a usable port only after Start(). One mutex guards both the counts and the
 * release flag, as handlers on server threads and the test thread use them. A release is final:
 * later calls to Hold() return at once.
 */
#include "tests/online/loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace vellum::online::testing {

std::string FixturePath(const std::string& name) {
  return std::string(VELLUM_ONLINE_FIXTURES) + "/" + name;
}

LoopbackServer::LoopbackServer(Kind kind) : kind_(kind) {
  // A proxy from the environment must not carry the tests' loopback traffic.
  ::setenv("no_proxy", "127.0.0.1,localhost", 1);
  ::setenv("NO_PROXY", "127.0.0.1,localhost", 1);
  switch (kind) {
    case Kind::kHttp:
      server_ = std::make_unique<httplib::Server>();
      break;
    case Kind::kHttps:
      server_ = std::make_unique<httplib::SSLServer>(FixturePath("server.pem").c_str(),
                                                     FixturePath("server.key").c_str());
      break;
    case Kind::kHttpsUntrusted:
      server_ = std::make_unique<httplib::SSLServer>(FixturePath("stranger.pem").c_str(),
                                                     FixturePath("stranger.key").c_str());
      break;
  }
  // An SSLServer is not valid when its certificate or key cannot be loaded, for instance when the
  // fixtures have not been made.
  if (!server_->is_valid()) throw std::runtime_error("test server could not load its certificate");
}

LoopbackServer::~LoopbackServer() {
  // Comes first, because a handler still in Hold() would keep the join below waiting for up to 10
  // s.
  Release();
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

void LoopbackServer::Start() {
  // Binding here and not on the thread means that port_ is set when Start() returns.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("test server could not bind 127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // Waits until the thread is listening, for at most 500 steps of 2 ms, about one second.
  for (int i = 0; i < 500 && !server_->is_running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

std::string LoopbackServer::Url(const std::string& path) const {
  return std::string(kind_ == Kind::kHttp ? "http://" : "https://") + HostAndPort() + path;
}

std::string LoopbackServer::HostAndPort() const { return "127.0.0.1:" + std::to_string(port_); }

void LoopbackServer::Count(const httplib::Request& request) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++counts_[request.method + " " + request.path];
}

int LoopbackServer::CountOf(const std::string& method, const std::string& path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = counts_.find(method + " " + path);
  return it == counts_.end() ? 0 : it->second;
}

int LoopbackServer::Total() const {
  std::lock_guard<std::mutex> lock(mutex_);
  int total = 0;
  for (const auto& [key, count] : counts_) total += count;
  return total;
}

void LoopbackServer::ResetCounts() {
  std::lock_guard<std::mutex> lock(mutex_);
  counts_.clear();
}

void LoopbackServer::Hold() {
  std::unique_lock<std::mutex> lock(mutex_);
  // The wait gives up the mutex, so other requests can still be counted. The predicate covers
  // stray wake-ups and a Release() that came before the wait.
  released_cv_.wait_for(lock, std::chrono::seconds(10), [this] { return released_; });
}

void LoopbackServer::Release() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
  }
  released_cv_.notify_all();
}

// Binding to port 0 makes the system choose a free port, and getsockname reads which one. If a
// call fails, the result is port 1.
int UnusedLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof(address);
  int port = 1;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(fd);
  return port;
}

}  // namespace vellum::online::testing
