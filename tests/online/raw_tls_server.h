// A bare TLS server on 127.0.0.1 whose replies are written byte for byte by
// the test, for the replies a library server will not produce: a body that
// ends only with the connection, and a connection dropped without the TLS
// closing message. One request per connection; the reply decides how the
// connection ends.
#pragma once

#include <openssl/ssl.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace vellum::online::testing {

class RawTlsServer {
 public:
  struct Reply {
    std::string head;  // status line and headers, "\r\n\r\n" included
    std::string body;  // sent after the head (nothing for a HEAD request)
    // true: SSL_shutdown (close_notify) before the TCP close; false: the TCP
    // connection is closed under the TLS session, as an injected close would.
    bool close_notify = true;
  };
  // Called on the server's thread for each request ("GET", "/WQX.exe").
  using Script = std::function<Reply(const std::string& method, const std::string& path)>;

  explicit RawTlsServer(Script script);
  ~RawTlsServer();
  RawTlsServer(const RawTlsServer&) = delete;
  RawTlsServer& operator=(const RawTlsServer&) = delete;

  std::string Url(const std::string& path) const;
  // Requests seen, by "METHOD path".
  int CountOf(const std::string& method, const std::string& path) const;

 private:
  void Run();
  void Serve(int fd);

  Script script_;
  SSL_CTX* ctx_ = nullptr;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::map<std::string, int> counts_;
};

// The reply head of a 200 with the given extra header lines ("Name: value\r\n"...).
std::string OkHead(const std::string& headers);

}  // namespace vellum::online::testing
