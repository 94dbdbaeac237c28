/*
 * Drives CMyHttp::Download against real loopback servers and checks what ends up on disk and how
 * many requests it took. The fixture runs one HTTPS and one plain HTTP server, and its fields are
 * knobs that the HTTPS handler reads while answering, so a test sets them before it downloads.
 * Handlers run on server threads while the test thread waits in Download. Afterwards a test
 * compares the target file, the other files in the folder and the HEAD and GET counts; tests that
 * loop over a table reset those counts for each case.
 */
#include "online/my_http.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <set>
#include <string>

#include "online/sha256_digest.h"
#include "tests/online/download_folder.h"
#include "tests/online/loopback_server.h"

namespace vellum::online {
namespace {

namespace fs = std::filesystem;
using testing::LoopbackServer;
using testing::ReadFile;

// Replaces any earlier content. The temporary stream closes at the end of the statement, so the
// bytes are in the file before the caller goes on.
void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// High half of the byte first, so 0x3c becomes "3c"; the letters are lower case, which the
// upper-case digest test relies on.
std::string Hex(const Sha256Value& value) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (auto b : value) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

std::string Sha256Hex(const std::string& bytes) {
  Sha256Digest digest;
  digest.Update(bytes.data(), bytes.size());
  return Hex(digest.Finish());
}

// A download server on 127.0.0.1 and an update folder of our own. The file
// "/WQX.exe" answers HEAD and GET according to the fixture's knobs.
class DownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep test programs running at the same time out of each
    // other's folders.
    dir_ = fs::temp_directory_path() /
           ("vellum-download-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that died before TearDown may have left a folder of the same name, and its files would
    // be counted as leftovers.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // The fixed seed gives the same 100000 bytes on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (int i = 0; i < 100000; ++i) body_.push_back(static_cast<char>(rng()));
    // httplib sends HEAD requests to the Get handler too, so one handler serves both. The knobs
    // are tried in a fixed order: failures first, then declared length, stall, cut and chunked;
    // the first that applies decides the reply.
    server_.server().Get("/WQX.exe", [this](const httplib::Request& req, httplib::Response& res) {
      server_.Count(req);
      {
        std::lock_guard<std::mutex> lock(agents_mutex_);
        agents_.insert(req.method + " " + req.get_header_value("User-Agent"));
      }
      const bool head = req.method == "HEAD";
      // Count() has already run, so this includes the present request and starts at 1. With
      // head_failures_ at 3, HEADs 1 to 3 get a 404 and the fourth passes.
      const int seen = server_.CountOf(req.method, req.path);
      if (seen <= (head ? head_failures_.load() : get_failures_.load())) {
        res.status = 404;
        res.set_content("not here", "text/plain");
        return;
      }
      if (head && declared_length_ >= 0) {
        // Declares a length without producing the bytes (HEAD sends none).
        res.set_content_provider(static_cast<size_t>(declared_length_), "application/octet-stream",
                                 [](size_t, size_t, httplib::DataSink&) { return false; });
        return;
      }
      // HEAD is left out so that it gets a normal reply; otherwise the client would not reach the
      // GET that is meant to stall.
      if (stall_ && !head) {
        // Accepts the request, then sends nothing until the test ends.
        res.set_content_provider(body_.size(), "application/octet-stream",
                                 [this](size_t, size_t, httplib::DataSink&) {
                                   server_.Hold();
                                   // Hold() also returns when its 10 s run out. released_ is then
                                   // still false, which tells that case from a release by the
                                   // test; so the test has to set released_ before it calls
                                   // Release().
                                   if (!released_) server_gave_up_ = true;
                                   return false;
                                 });
        return;
      }
      if (cut_after_ > 0 && !head) {
        // Promises the whole body, then drops the connection part way.
        res.set_content_provider(body_.size(), "application/octet-stream",
                                 [this](size_t offset, size_t, httplib::DataSink& sink) {
                                   // httplib calls this again until the promised length is sent.
                                   // With cut_after_ at 30000 the first call writes bytes 0 to
                                   // 29999, and the next, at offset 30000, returns false and ends
                                   // the connection. Testing the offset first also keeps the
                                   // unsigned subtraction below from wrapping.
                                   if (offset >= cut_after_) return false;
                                   return sink.write(body_.data() + offset, cut_after_ - offset);
                                 });
        return;
      }
      // A chunked reply carries no Content-Length, for HEAD as well as GET.
      if (chunked_) {
        res.set_chunked_content_provider("application/octet-stream",
                                         [this](size_t offset, httplib::DataSink& sink) {
                                           if (offset >= body_.size()) {
                                             sink.done();
                                             return true;
                                           }
                                           // 100000 bytes go out as 14 pieces of 7000 and one of
                                           // 2000; the call after that sees offset 100000 and
                                           // closes the stream.
                                           const size_t n = std::min<size_t>(7000, body_.size() - offset);
                                           return sink.write(body_.data() + offset, n);
                                         });
        return;
      }
      res.set_content(body_, "application/octet-stream");
    });
    server_.server().Get("/to-plain", [this](const httplib::Request& req, httplib::Response& res) {
      server_.Count(req);
      // The URL is built when a request arrives, by which time plain_ has its port, although this
      // handler is registered before plain_ starts.
      res.set_redirect(plain_.Url("/WQX.exe"), 302);
    });
    server_.server().Get("/to-https", [this](const httplib::Request& req, httplib::Response& res) {
      server_.Count(req);
      res.set_redirect(server_.Url("/WQX.exe"), 302);
    });
    server_.Start();
    // Matches any path, so a GET or HEAD that reaches the plain server shows up in its total.
    plain_.server().Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
      plain_.Count(req);
      res.set_content(body_, "application/octet-stream");
    });
    plain_.Start();
  }

  void TearDown() override { fs::remove_all(dir_); }

  HttpOptions Options() const { return testing::DownloadTestOptions(); }

  fs::path Target() const { return dir_ / "WQX.exe"; }

  // Files in the update folder other than the target: leftovers of a download.
  int Leftovers() const { return testing::Leftovers(dir_, Target()); }

  int Heads() const { return server_.CountOf("HEAD", "/WQX.exe"); }
  int Gets() const { return server_.CountOf("GET", "/WQX.exe"); }

  // Makes a new client for each call, so the cases of a table do not share one. The path is taken
  // on the HTTPS server.
  bool Download(const std::string& path, const std::string& digest = "") {
    CMyHttp http(Options());
    return http.Download(server_.Url(path), Target().string(), digest);
  }

  fs::path dir_;
  std::string body_;
  LoopbackServer server_{LoopbackServer::Kind::kHttps};
  LoopbackServer plain_{LoopbackServer::Kind::kHttp};
  // How many requests of each method get a 404 before one is let through. They are compared with
  // the server's counts, so ResetCounts() also starts the failures over.
  std::atomic<int> head_failures_{0};
  std::atomic<int> get_failures_{0};
  // A negative value leaves the HEAD reply alone. GET ignores this knob, which lets a test declare
  // a length the body does not have.
  std::atomic<long long> declared_length_{-1};
  // Zero sends the whole body.
  size_t cut_after_ = 0;
  bool stall_ = false;
  std::atomic<bool> released_{false};        // the test let the stalled reply go
  std::atomic<bool> server_gave_up_{false};  // it stopped waiting before that
  std::mutex agents_mutex_;
  std::set<std::string> agents_;  // "METHOD user-agent" of every request
  bool chunked_ = false;
};

TEST_F(DownloadTest, WritesTheWholeBodyReplacingTheOldFile) {
  WriteFile(Target(), "old program");
  ASSERT_TRUE(Download("/WQX.exe"));
  EXPECT_EQ(ReadFile(Target()), body_);
  EXPECT_EQ(Heads(), 1);
  EXPECT_EQ(Gets(), 1);
  EXPECT_EQ(Leftovers(), 0);
  // Server threads insert into the set under this mutex. Being a set, it would hold a third entry
  // if any request had used another agent.
  std::lock_guard<std::mutex> lock(agents_mutex_);
  EXPECT_EQ(agents_, (std::set<std::string>{"GET MyAppByTarkoB", "HEAD MyAppByTarkoB"}));
}

// With no declared length there is nothing to hold the body against, and the download must still
// succeed.
TEST_F(DownloadTest, HeadWithoutContentLengthDoesNotStopIt) {
  chunked_ = true;
  ASSERT_TRUE(Download("/WQX.exe"));
  EXPECT_EQ(ReadFile(Target()), body_);
}

TEST_F(DownloadTest, SendsAreRetriedUpToTenTimesEach) {
  struct Case {
    int head_failures, get_failures;
    bool ok;
    int heads, gets;
  };
  // HEAD and GET have separate allowances of ten sends. In {9, 0} the tenth HEAD passes and one
  // GET follows; in {10, 0} the HEADs are used up and no GET is sent; in {2, 4} the third HEAD and
  // the fifth GET pass.
  const Case cases[] = {
      {3, 0, true, 4, 1},   {9, 0, true, 10, 1},  {10, 0, false, 10, 0},
      {0, 9, true, 1, 10},  {0, 10, false, 1, 10}, {2, 4, true, 3, 5},
  };
  for (const Case& test : cases) {
    server_.ResetCounts();
    fs::remove(Target());
    head_failures_ = test.head_failures;
    get_failures_ = test.get_failures;
    const std::string label = std::to_string(test.head_failures) + "/" + std::to_string(test.get_failures);
    EXPECT_EQ(Download("/WQX.exe"), test.ok) << label;
    EXPECT_EQ(Heads(), test.heads) << label;
    EXPECT_EQ(Gets(), test.gets) << label;
    EXPECT_EQ(fs::exists(Target()), test.ok) << label;
    EXPECT_EQ(Leftovers(), 0) << label;
  }
}

TEST_F(DownloadTest, DeclaredSizeAboveTheLimitStopsBeforeGet) {
  struct Case {
    long long declared;
    bool ok;
    int gets;
  };
  // The limit is inclusive: one byte more is refused on the HEAD alone, without a GET.
  const Case cases[] = {{kDefaultMaxDownloadBytes + 1, false, 0},
                        // Allowed, so the GET is sent; its 100000 bytes are
                        // not the length the HEAD declared and are refused.
                        {kDefaultMaxDownloadBytes, false, 1}};
  for (const Case& test : cases) {
    server_.ResetCounts();
    fs::remove(Target());
    declared_length_ = test.declared;
    EXPECT_EQ(Download("/WQX.exe"), test.ok) << test.declared;
    EXPECT_EQ(Heads(), 1) << test.declared;
    EXPECT_EQ(Gets(), test.gets) << test.declared;
  }
}

TEST_F(DownloadTest, BrokenBodyLeavesTheOldFileAndNoPartialFile) {
  WriteFile(Target(), "old program");
  // 30000 of the promised 100000 bytes arrive. The old file must survive, so the new bytes may not
  // go straight into the target.
  cut_after_ = 30000;
  EXPECT_FALSE(Download("/WQX.exe"));
  EXPECT_EQ(Gets(), 1);  // an accepted reply that breaks is not sent again
  EXPECT_EQ(ReadFile(Target()), "old program");
  EXPECT_EQ(Leftovers(), 0);
}

TEST_F(DownloadTest, StalledBodyIsAbandoned) {
  WriteFile(Target(), "old program");
  stall_ = true;
  HttpOptions options = Options();
  options.stall_timeout_ms = 1000;  // the shortest stall libcurl can detect
  CMyHttp http(options);
  EXPECT_FALSE(http.Download(server_.Url("/WQX.exe"), Target().string()));
  // The client gave up on its own while the server still held the reply back
  // (it waits for the release, or 10 s: ten times the stall time).
  EXPECT_FALSE(server_gave_up_.load()) << "the download ended only because the server stopped waiting";
  released_ = true;
  server_.Release();
  EXPECT_EQ(Gets(), 1);
  EXPECT_EQ(ReadFile(Target()), "old program");
  EXPECT_EQ(Leftovers(), 0);
}

TEST_F(DownloadTest, DigestMustMatchWhenGiven) {
  struct Case {
    const char* name;
    std::string digest;
    bool ok;
    int requests;
  };
  std::string upper = Sha256Hex(body_);
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  std::string wrong = Sha256Hex(body_);
  // Swaps one digit for another valid one, so the digest keeps its length and form and can fail
  // only on comparison.
  wrong[10] = wrong[10] == '0' ? '1' : '0';
  const Case cases[] = {
      {"Matching", Sha256Hex(body_), true, 2},
      {"MatchingUpperCase", upper, true, 2},
      {"Mismatching", wrong, false, 2},
      {"TooShort", Sha256Hex(body_).substr(1), false, 0},
      {"NotHex", std::string(64, 'g'), false, 0},
  };
  // A well-formed digest costs two requests, the HEAD and the GET, because it can be judged only
  // once the body is there. A malformed one is refused before anything is sent.
  for (const Case& test : cases) {
    server_.ResetCounts();
    // Written again for each case, since a matching case has replaced it with the body.
    WriteFile(Target(), "old program");
    EXPECT_EQ(Download("/WQX.exe", test.digest), test.ok) << test.name;
    EXPECT_EQ(ReadFile(Target()), test.ok ? body_ : "old program") << test.name;
    EXPECT_EQ(server_.Total(), test.requests) << test.name;
    EXPECT_EQ(Leftovers(), 0) << test.name;
  }
}

TEST_F(DownloadTest, RefusedLinksMakeNoFile) {
  LoopbackServer untrusted(LoopbackServer::Kind::kHttpsUntrusted);
  untrusted.server().Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
    untrusted.Count(req);
    res.set_content("x", "text/plain");
  });
  untrusted.Start();
  struct Case {
    const char* name;
    std::string url;
    std::string file;
    int requests;  // seen by the HTTPS download server
  };
  // A redirect to plain HTTP counts as a failed send, so the HEAD is repeated up to kMaxSends and
  // no GET follows. Links refused for their scheme or form, and an empty path, cause no request at
  // all.
  const Case cases[] = {
      {"PlainHttpLink", plain_.Url("/WQX.exe"), Target().string(), 0},
      {"UpperCasePlainHttp", "HTTP://" + plain_.HostAndPort() + "/WQX.exe", Target().string(), 0},
      {"UntrustedCertificate", untrusted.Url("/WQX.exe"), Target().string(), 0},
      {"RedirectToPlainHttp", server_.Url("/to-plain"), Target().string(), CMyHttp::kMaxSends},
      {"EmptyLink", "", Target().string(), 0},
      {"EmptyPath", server_.Url("/WQX.exe"), "", 0},
      {"NotAUrl", "WQX.exe", Target().string(), 0},
      // The file is made once the GET is accepted, as the folder is the caller's.
      {"MissingFolder", server_.Url("/WQX.exe"), (dir_ / "no-such-folder" / "WQX.exe").string(), 2},
  };
  for (const Case& test : cases) {
    server_.ResetCounts();
    CMyHttp http(Options());
    EXPECT_FALSE(http.Download(test.url, test.file)) << test.name;
    EXPECT_FALSE(fs::exists(Target())) << test.name;
    EXPECT_EQ(Leftovers(), 0) << test.name;
    EXPECT_EQ(server_.Total(), test.requests) << test.name;
  }
  // Neither the direct links nor the redirect reached the plain server, and the untrusted one got
  // no request because the TLS handshake fails before one is sent.
  EXPECT_EQ(plain_.Total(), 0);
  EXPECT_EQ(untrusted.Total(), 0);
}

// Requests for "/to-https" are counted under their own path, so the counts below cover only those
// that arrived at the redirect's target.
TEST_F(DownloadTest, RedirectToHttpsIsFollowed) {
  ASSERT_TRUE(Download("/to-https"));
  EXPECT_EQ(ReadFile(Target()), body_);
  EXPECT_EQ(Heads(), 1);
  EXPECT_EQ(Gets(), 1);
}

TEST_F(DownloadTest, EmptyBodyIsAFailedDownload) {
  WriteFile(Target(), "old program");
  // The handler reads body_ when it answers, so clearing it after the server has started is
  // enough. The GET is accepted and its empty result refused, without a second try.
  body_.clear();
  EXPECT_FALSE(Download("/WQX.exe"));
  EXPECT_EQ(Gets(), 1);
  EXPECT_EQ(ReadFile(Target()), "old program");
  EXPECT_EQ(Leftovers(), 0);
}

}  // namespace
}  // namespace vellum::online
