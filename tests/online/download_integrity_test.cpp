// A downloaded program replaces the old one only when it is whole. Replies
// that a library server will not produce (a body ended only by the
// connection, a TCP close without the TLS closing message) come from a
// hand-written TLS server; streamed and oversized bodies from cpp-httplib.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string>

#include "online/my_http.h"
#include "online/update_check.h"
#include "platform/shell.h"
#include "platform/sim/shell_sim.h"
#include "platform/window_messages.h"
#include "tests/online/download_folder.h"
#include "tests/online/loopback_server.h"
#include "tests/online/raw_tls_server.h"

namespace vellum::online {
namespace {

namespace fs = std::filesystem;
using testing::LoopbackServer;
using testing::OkHead;
using testing::RawTlsServer;
using testing::ReadFile;

constexpr size_t kBodySize = 100000;

std::string Body() {
  std::mt19937 rng(11);
  std::string body;
  for (size_t i = 0; i < kBodySize; ++i) body.push_back(static_cast<char>(rng()));
  return body;
}

// `bytes` in chunked transfer coding, in chunks of 7000 bytes; `terminated`
// adds the last (zero) chunk that marks the end.
std::string Chunked(const std::string& bytes, bool terminated = true) {
  std::string out;
  char size[32];
  for (size_t at = 0; at < bytes.size(); at += 7000) {
    const size_t n = std::min<size_t>(7000, bytes.size() - at);
    std::snprintf(size, sizeof size, "%zx\r\n", n);
    out += size + bytes.substr(at, n) + "\r\n";
  }
  if (terminated) out += "0\r\n\r\n";
  return out;
}

class DownloadIntegrityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("vellum-integrity-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  HttpOptions Options() const { return testing::DownloadTestOptions(); }
  fs::path Target() const { return dir_ / "WQX.exe"; }
  void WriteOld() const { std::ofstream(Target(), std::ios::binary) << "old program"; }
  int Leftovers() const { return testing::Leftovers(dir_, Target()); }

  fs::path dir_;
  const std::string body_ = Body();
};

TEST_F(DownloadIntegrityTest, BodyMustBeWholeAndEndedByItsFraming) {
  const std::string half = body_.substr(0, kBodySize / 2);
  const std::string longer = body_ + body_.substr(0, kBodySize / 2);
  const std::string declared = "Content-Length: " + std::to_string(kBodySize) + "\r\n";
  struct Case {
    const char* name;
    std::string head_headers;  // of the HEAD reply
    RawTlsServer::Reply get;
    bool ok;
  };
  const Case cases[] = {
      // The attack: the GET has no length and the connection is cut without
      // the TLS closing message after half the body.
      {"CutWithoutCloseNotify", declared + "Connection: close\r\n",
       {OkHead("Connection: close\r\n"), half, false}, false},
      // Even a whole body is refused when only the closing connection ends it.
      {"WholeButEndedByTheConnection", declared + "Connection: close\r\n",
       {OkHead("Connection: close\r\n"), body_, true}, false},
      {"NoLengthAnywhere", "Connection: close\r\n", {OkHead("Connection: close\r\n"), body_, true}, false},
      {"GetDeclaresLessThanHead", declared,
       {OkHead("Content-Length: " + std::to_string(half.size()) + "\r\nConnection: close\r\n"), half, true},
       false},
      {"GetDeclaresMoreThanHead", declared,
       {OkHead("Content-Length: " + std::to_string(longer.size()) + "\r\nConnection: close\r\n"), longer, true},
       false},
      {"ChunkedCutWithoutCloseNotify", declared,
       {OkHead("Transfer-Encoding: chunked\r\nConnection: close\r\n"), Chunked(half, false), false}, false},
      {"ChunkedLongerThanHead", declared,
       {OkHead("Transfer-Encoding: chunked\r\nConnection: close\r\n"), Chunked(longer), true}, false},
      {"EmptyWithLengthZero", "Content-Length: 0\r\n", {OkHead("Content-Length: 0\r\nConnection: close\r\n"), "", true},
       false},
      {"EmptyChunked", "Connection: close\r\n",
       {OkHead("Transfer-Encoding: chunked\r\nConnection: close\r\n"), Chunked(""), true}, false},
      // What a sound server sends is taken.
      {"DeclaredLength", declared, {OkHead(declared + "Connection: close\r\n"), body_, false}, true},
      {"ChunkedWithoutHeadLength", "Connection: close\r\n",
       {OkHead("Transfer-Encoding: chunked\r\nConnection: close\r\n"), Chunked(body_), true}, true},
      {"ChunkedMatchingHead", declared,
       {OkHead("Transfer-Encoding: chunked\r\nConnection: close\r\n"), Chunked(body_), true}, true},
  };
  for (const Case& test : cases) {
    RawTlsServer server([&](const std::string& method, const std::string&) {
      if (method == "HEAD") return RawTlsServer::Reply{OkHead(test.head_headers), "", true};
      return test.get;
    });
    WriteOld();
    CMyHttp http(Options());
    EXPECT_EQ(http.Download(server.Url("/WQX.exe"), Target().string()), test.ok) << test.name;
    // Compared as a flag: a failure prints no 100 kB of bytes.
    EXPECT_TRUE(ReadFile(Target()) == (test.ok ? body_ : "old program")) << test.name;
    EXPECT_EQ(Leftovers(), 0) << test.name;
    EXPECT_EQ(server.CountOf("HEAD", "/WQX.exe"), 1) << test.name;
    EXPECT_EQ(server.CountOf("GET", "/WQX.exe"), 1) << test.name;
  }
}

// A cpp-httplib server whose HEAD declares `head_length` (-1: no length) and
// whose GET streams `stream_bytes` in chunks, counting what it could send.
class StreamingServer {
 public:
  StreamingServer(long long head_length, size_t stream_bytes) {
    server_.server().Get("/WQX.exe", [this, head_length, stream_bytes](const httplib::Request& req,
                                                                       httplib::Response& res) {
      server_.Count(req);
      if (req.method == "HEAD" && head_length >= 0) {
        res.set_content_provider(static_cast<size_t>(head_length), "application/octet-stream",
                                 [](size_t, size_t, httplib::DataSink&) { return false; });
        return;
      }
      res.set_chunked_content_provider("application/octet-stream",
                                       [this, stream_bytes](size_t offset, httplib::DataSink& sink) {
                                         if (offset >= stream_bytes) {
                                           sink.done();
                                           return true;
                                         }
                                         static const std::string block(65536, 'x');
                                         const size_t n = std::min(block.size(), stream_bytes - offset);
                                         if (!sink.write(block.data(), n)) return false;
                                         sent_ += n;
                                         return true;
                                       });
    });
    server_.Start();
  }
  std::string Url() const { return server_.Url("/WQX.exe"); }
  size_t sent() const { return sent_.load(); }

 private:
  std::atomic<size_t> sent_{0};
  LoopbackServer server_{LoopbackServer::Kind::kHttps};
};

TEST_F(DownloadIntegrityTest, BodyLongerThanTheHeadDeclaredIsCutOff) {
  StreamingServer server(1000, 200000);
  WriteOld();
  CMyHttp http(Options());
  EXPECT_FALSE(http.Download(server.Url(), Target().string()));
  EXPECT_EQ(ReadFile(Target()), "old program");
  EXPECT_EQ(Leftovers(), 0);
}

TEST_F(DownloadIntegrityTest, BodyGrowingPastTheLimitIsStoppedWhileItIsWritten) {
  // No length anywhere and a body far above the limit: the transfer must stop
  // at the limit, not run to its end and be judged afterwards.
  constexpr size_t kStream = 48u << 20;
  StreamingServer server(-1, kStream);
  HttpOptions options = Options();
  options.max_download_bytes = 256 * 1024;
  WriteOld();
  CMyHttp http(options);
  EXPECT_FALSE(http.Download(server.Url(), Target().string()));
  EXPECT_EQ(ReadFile(Target()), "old program");
  EXPECT_EQ(Leftovers(), 0);
  // What the server got out is the limit plus what the connection buffers.
  EXPECT_LT(server.sent(), kStream / 2);
}

TEST_F(DownloadIntegrityTest, LimitIsInclusive) {
  StreamingServer server(-1, 256 * 1024);
  HttpOptions options = Options();
  options.max_download_bytes = 256 * 1024;
  CMyHttp http(options);
  EXPECT_TRUE(http.Download(server.Url(), Target().string()));
  EXPECT_EQ(fs::file_size(Target()), 256u * 1024u);
  options.max_download_bytes = 256 * 1024 - 1;
  CMyHttp smaller(options);
  EXPECT_FALSE(smaller.Download(server.Url(), Target().string()));
  EXPECT_EQ(fs::file_size(Target()), 256u * 1024u);
  EXPECT_EQ(Leftovers(), 0);
}

// The whole update path: the truncated download is reported as a failure and
// the updater is not started.
TEST_F(DownloadIntegrityTest, TruncatedUpdateNeverStartsTheUpdater) {
  const std::string half = body_.substr(0, kBodySize / 2);
  RawTlsServer download([&](const std::string& method, const std::string&) {
    if (method == "HEAD") return RawTlsServer::Reply{OkHead("Content-Length: 100000\r\n"), "", true};
    return RawTlsServer::Reply{OkHead("Connection: close\r\n"), half, false};
  });
  LoopbackServer config(LoopbackServer::Kind::kHttps);
  config.server().Post("/getDeviceConfig", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"new_version":"1.1.0.5","download_link":")" + download.Url("/WQX.exe") + "\"}",
                    "application/json");
  });
  config.Start();
  sim::SimShellBackend shell;
  ScopedShellBackend scoped(shell);
  shell.SetExecutablePath((dir_ / "vellumapp").string());
  shell.SetProductVersion("1.1.0.4");
  shell.QueueAnswer(IDOK);
  HWND owner = CreateMessageTarget([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
  OnlineSettings settings;
  settings.primary_server = config.HostAndPort();
  settings.http = Options();
  CUpdateCheck check(owner, settings);
  check.CheckForUpdate();
  EXPECT_EQ(check.outcome(), CUpdateCheck::Outcome::kDownloadFailed);
  EXPECT_TRUE(shell.Executions().empty());
  EXPECT_FALSE(fs::exists(dir_ / "update" / "WQX.exe"));
  EXPECT_EQ(download.CountOf("GET", "/WQX.exe"), 1);
  MSG msg;
  int quits = 0;
  while (PeekMessage(&msg, owner)) quits += msg.message == WM_QUIT;
  EXPECT_EQ(quits, 0);
  DestroyMessageTarget(owner);
}

}  // namespace
}  // namespace vellum::online
