// A real HTTP or HTTPS server on 127.0.0.1 for the online tests, on a port the
// system picks. It counts the requests it sees and can hold a handler until
// the test lets it go.
#pragma once

#include <httplib.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace vellum::online::testing {

// Folder of the test certificates (made by fixtures/make_test_ca.sh).
std::string FixturePath(const std::string& name);

// The trusted test authority's bundle.
inline std::string TestCaFile() { return FixturePath("test_ca.pem"); }

class LoopbackServer {
 public:
  enum class Kind { kHttp, kHttps, kHttpsUntrusted };

  explicit LoopbackServer(Kind kind = Kind::kHttps);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // Register handlers before Start().
  httplib::Server& server() { return *server_; }
  void Start();

  int port() const { return port_; }
  // "http(s)://127.0.0.1:PORT" + path.
  std::string Url(const std::string& path) const;
  // "127.0.0.1:PORT", the form of a server setting.
  std::string HostAndPort() const;

  // Counts a request; handlers call it. Key: method and path, e.g. "HEAD /f".
  void Count(const httplib::Request& request);
  int CountOf(const std::string& method, const std::string& path) const;
  int Total() const;
  void ResetCounts();

  // Blocks the calling handler until Release() or the server's end.
  void Hold();
  void Release();

 private:
  Kind kind_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable released_cv_;
  bool released_ = false;
  std::map<std::string, int> counts_;
};

// A port on 127.0.0.1 that nothing listens on (bound, then closed).
int UnusedLoopbackPort();

}  // namespace vellum::online::testing
