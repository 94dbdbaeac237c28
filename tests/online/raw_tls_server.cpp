/*
 * Runs a TLS server on a loopback port and lets a test's script decide the exact bytes of each
 * reply. The constructor loads the certificate, binds and listens, then starts one thread that
 * polls for connections and serves them one after another until the destructor raises the stop
 * flag. A connection carries one request, which is read up to the blank line, counted, handed to
 * the script and answered. The counts are shared with the test's thread, so both sides take the
 * mutex.
 */
#include "tests/online/raw_tls_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <stdexcept>

#include "tests/online/loopback_server.h"

namespace vellum::online::testing {

RawTlsServer::RawTlsServer(Script script) : script_(std::move(script)) {
  // A client that gives up on a reply closes the connection while the server
  // still writes: a failed write, not a signal that ends the test program.
  ::signal(SIGPIPE, SIG_IGN);
  ::setenv("no_proxy", "127.0.0.1,localhost", 1);
  ::setenv("NO_PROXY", "127.0.0.1,localhost", 1);
  ctx_ = SSL_CTX_new(TLS_server_method());
  if (ctx_ == nullptr ||
      SSL_CTX_use_certificate_chain_file(ctx_, FixturePath("server.pem").c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(ctx_, FixturePath("server.key").c_str(), SSL_FILETYPE_PEM) != 1) {
    throw std::runtime_error("raw TLS server could not load its certificate");
  }
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The port stays zero, so bind lets the kernel pick a free one; getsockname then reports the
  // number that Url needs.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      ::listen(listen_fd_, 16) != 0 ||
      ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("raw TLS server could not listen on 127.0.0.1");
  }
  port_ = ntohs(address.sin_port);
  // Started last, because Run uses listen_fd_ and ctx_ without a lock.
  thread_ = std::thread([this] { Run(); });
}

RawTlsServer::~RawTlsServer() {
  stop_ = true;
  // Waits for a connection still being served, so the socket and the context are released only
  // after their last use.
  if (thread_.joinable()) thread_.join();
  ::close(listen_fd_);
  SSL_CTX_free(ctx_);
}

std::string RawTlsServer::Url(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + path;
}

int RawTlsServer::CountOf(const std::string& method, const std::string& path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = counts_.find(method + " " + path);
  return it == counts_.end() ? 0 : it->second;
}

void RawTlsServer::Run() {
  while (!stop_) {
    pollfd p{listen_fd_, POLLIN, 0};
    // The 50 ms limit bounds how long an idle loop goes without looking at stop_.
    if (::poll(&p, 1, 50) <= 0) continue;
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    Serve(fd);
    ::close(fd);
  }
}

void RawTlsServer::Serve(int fd) {
  // Five seconds per socket read or write, so a silent client cannot block the only thread for
  // good.
  timeval timeout{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
  SSL* ssl = SSL_new(ctx_);
  SSL_set_fd(ssl, fd);
  if (SSL_accept(ssl) != 1) {
    SSL_free(ssl);
    return;
  }
  std::string request;
  char buffer[4096];
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
    const int n = SSL_read(ssl, buffer, sizeof(buffer));
    if (n <= 0) break;
    request.append(buffer, static_cast<size_t>(n));
  }
  const size_t space = request.find(' ');
  // For "GET /WQX.exe HTTP/1.1" the blanks are at 3 and 12, so the path is the 8 characters from
  // 4.
  const size_t second = space == std::string::npos ? space : request.find(' ', space + 1);
  if (second == std::string::npos) {
    SSL_free(ssl);
    return;
  }
  const std::string method = request.substr(0, space);
  const std::string path = request.substr(space + 1, second - space - 1);
  {
    // Counted before the reply goes out: a client that holds its reply is already in the count.
    std::lock_guard<std::mutex> lock(mutex_);
    ++counts_[method + " " + path];
  }
  const Reply reply = script_(method, path);
  std::string out = reply.head;
  if (method != "HEAD") out += reply.body;
  size_t offset = 0;
  while (offset < out.size()) {
    const int n = SSL_write(ssl, out.data() + offset, static_cast<int>(std::min<size_t>(out.size() - offset, 16384)));
    if (n <= 0) break;
    offset += static_cast<size_t>(n);
  }
  if (reply.close_notify) SSL_shutdown(ssl);
  SSL_free(ssl);  // the caller closes the TCP connection
}

std::string OkHead(const std::string& headers) {
  return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n" + headers + "\r\n";
}

}  // namespace vellum::online::testing
