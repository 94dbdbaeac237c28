/*
 * Checks HttpPost of CHttpClient against loopback servers: which URLs it refuses, what it puts on
 * the wire, how it reads a reply and which result it returns. A test registers handlers, starts
 * the server, posts to its URL and compares the result code and the reply text. Handlers run on
 * server threads, so a body that changes between posts is kept under a mutex. Several failure
 * tests pass in a reply that already holds text, because a failed post must leave it empty.
 */
#include "online/http_client.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/online/loopback_server.h"

namespace vellum::online {
namespace {

using testing::LoopbackServer;

// Trusts the test authority, which signs the kHttps server's certificate. The timeouts of 2 and 3
// seconds keep a hanging test short; a test that needs other values changes its own copy.
HttpOptions TrustingTestCa() {
  HttpOptions options;
  options.ca_file = testing::TestCaFile();
  options.connect_timeout_ms = 2000;
  options.request_timeout_ms = 3000;
  return options;
}

// Plain http is allowed for a post, unlike for a download; it is the other schemes and malformed
// URLs that are refused here. Most of the URLs point at a live server with handlers for both GET
// and POST on any path, so a request sent by mistake would be counted.
TEST(HttpPost, RefusesOtherSchemesWithoutTraffic) {
  LoopbackServer server(LoopbackServer::Kind::kHttp);
  server.server().Post(".*", [&](const httplib::Request& req, httplib::Response& res) {
    server.Count(req);
    res.set_content("{}", "text/plain");
  });
  server.server().Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
    server.Count(req);
    res.set_content("{}", "text/plain");
  });
  server.Start();
  // Has to come after Start(), as the port is not known before.
  const std::string hp = server.HostAndPort();
  const std::string refused[] = {
      "ftp://" + hp + "/getDeviceConfig", "file:///etc/hostname", "gopher://" + hp + "/",
      hp + "/getDeviceConfig",            "ws://" + hp + "/getDeviceConfig",
      "http://",                          "",
      "http ://" + hp + "/",
  };
  CHttpClient client(TrustingTestCa());
  for (const std::string& url : refused) {
    std::string reply = "stale";
    EXPECT_EQ(client.HttpPost(url.c_str(), "ignored", reply), CHttpClient::kFailed) << url;
    EXPECT_EQ(reply, "") << url;
  }
  // A null URL and a null body must also end in a plain failure with the reply cleared.
  std::string reply = "stale";
  EXPECT_EQ(client.HttpPost(nullptr, nullptr, reply), CHttpClient::kFailed);
  EXPECT_EQ(reply, "");
  EXPECT_EQ(server.Total(), 0);
}

// What the configuration server sees of a post.
struct SeenRequest {
  std::string method, path, body, accept, language, type, encoding, agent, length;
};

// Runs over both HTTP and HTTPS. The second argument of HttpPost is given as "soft_version=1", yet
// the server must see an empty body and a Content-Length of 0: the argument is not sent.
TEST(HttpPost, SendsTheFourHeadersAndNoBody) {
  for (auto kind : {LoopbackServer::Kind::kHttp, LoopbackServer::Kind::kHttps}) {
    LoopbackServer server(kind);
    SeenRequest seen;
    // The handler fills seen before its reply goes out, so the test thread can read it once
    // HttpPost has returned.
    server.server().Post("/getDeviceConfig", [&](const httplib::Request& req, httplib::Response& res) {
      server.Count(req);
      seen = {req.method,
              req.path,
              req.body,
              req.get_header_value("Accept"),
              req.get_header_value("Accept-Language"),
              req.get_header_value("Content-Type"),
              req.get_header_value("Accept-Encoding"),
              req.get_header_value("User-Agent"),
              req.get_header_value("Content-Length")};
      res.set_content(R"({"new_version":"1.1.0.5"})", "application/json");
    });
    server.Start();
    CHttpClient client(TrustingTestCa());
    std::string reply;
    ASSERT_EQ(client.HttpPost(server.Url("/getDeviceConfig").c_str(), "soft_version=1", reply),
              CHttpClient::kOk);
    EXPECT_EQ(reply, R"({"new_version":"1.1.0.5"})");
    EXPECT_EQ(server.CountOf("POST", "/getDeviceConfig"), 1);
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.body, "");
    EXPECT_EQ(seen.length, "0");
    EXPECT_EQ(seen.accept, "*,*/*");
    EXPECT_EQ(seen.language, "zh-cn");
    EXPECT_EQ(seen.type, "application/x-www-form-urlencoded");
    EXPECT_EQ(seen.encoding, "gzip, deflate");
    EXPECT_EQ(seen.agent, CHttpClient::kAgent);
  }
}

TEST(HttpPost, ErrorStatusIsReadLikeAnyReply) {
  LoopbackServer server(LoopbackServer::Kind::kHttps);
  server.server().Post("/getDeviceConfig", [](const httplib::Request&, httplib::Response& res) {
    res.status = 500;
    res.set_content("server trouble", "text/plain");
  });
  server.Start();
  CHttpClient client(TrustingTestCa());
  std::string reply;
  EXPECT_EQ(client.HttpPost(server.Url("/getDeviceConfig").c_str(), "", reply), CHttpClient::kOk);
  EXPECT_EQ(reply, "server trouble");
}

// What the server sends, and what HttpPost must make of it.
struct ZeroByteCase {
  const char* name;
  std::string body;
  std::string reply;
};

// The reply is read in 1024-byte chunks; each chunk keeps its bytes up to its
// first zero byte.
TEST(HttpPost, ZeroByteEndsOnlyItsChunk) {
  using std::string;
  // The lengths are chosen to meet the chunk borders. In the first case 10 + 1 + 1013 bytes fill
  // chunk one exactly: the zero cuts off the B's, while the C's in chunk two and the D's in chunk
  // three are kept. In the second, chunk two opens with a zero and adds nothing. The 3000 zeros
  // span three chunks that all come out empty, and the post still counts as a success.
  const string a(10, 'A'), b(1013, 'B'), c(1024, 'C'), d(5, 'D');
  const ZeroByteCase cases[] = {
      {"ZeroInFirstChunk", a + string(1, '\0') + b + c + d, a + c + d},
      {"ZeroOpensAChunk", c + string(1, '\0') + string(1023, 'x') + "tail", c + "tail"},
      {"ZeroInLastShortChunk", c + "ab" + string(1, '\0') + "cd", c + "ab"},
      {"NoZero", c + c + d, c + c + d},
      {"OnlyZeros", string(3000, '\0'), ""},
  };
  LoopbackServer server(LoopbackServer::Kind::kHttp);
  std::mutex mutex;
  std::string body;
  server.server().Post("/getDeviceConfig", [&](const httplib::Request&, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(mutex);
    res.set_content(body, "application/octet-stream");
  });
  server.Start();
  CHttpClient client(TrustingTestCa());
  for (const ZeroByteCase& test : cases) {
    {
      // The lock must be given up before the post. The handler takes the same mutex, and holding
      // it here would block the reply until the request timed out.
      std::lock_guard<std::mutex> lock(mutex);
      body = test.body;
    }
    std::string reply;
    ASSERT_EQ(client.HttpPost(server.Url("/getDeviceConfig").c_str(), "", reply), CHttpClient::kOk)
        << test.name;
    EXPECT_EQ(reply, test.reply) << test.name;
  }
}

// The handler holds its reply far longer than the 300 ms the client allows. A timeout has its own
// result code, apart from kFailed. When the test ends, the server's destructor releases the
// handler, so the full hold time is not waited out.
TEST(HttpPost, SlowServerGivesTimeout) {
  LoopbackServer server(LoopbackServer::Kind::kHttps);
  server.server().Post("/getDeviceConfig", [&](const httplib::Request&, httplib::Response& res) {
    server.Hold();
    res.set_content("{}", "text/plain");
  });
  server.Start();
  HttpOptions options = TrustingTestCa();
  options.request_timeout_ms = 300;
  CHttpClient client(options);
  std::string reply = "stale";
  EXPECT_EQ(client.HttpPost(server.Url("/getDeviceConfig").c_str(), "", reply), CHttpClient::kTimeout);
  EXPECT_EQ(reply, "");
}

TEST(HttpPost, NetworkFailuresGiveOne) {
  LoopbackServer untrusted(LoopbackServer::Kind::kHttpsUntrusted);
  LoopbackServer trusted(LoopbackServer::Kind::kHttps);
  for (LoopbackServer* s : {&untrusted, &trusted}) {
    // Captures the pointer by value, because the loop variable is gone by the time a request could
    // arrive.
    s->server().Post(".*", [s](const httplib::Request& req, httplib::Response& res) {
      s->Count(req);
      res.set_content("{}", "text/plain");
    });
    s->Start();
  }
  struct Case {
    const char* name;
    std::string url;
    HttpOptions options;
  };
  // With no CA file the client falls back on the system's certificate store, which does not know
  // the test authority.
  HttpOptions system_store = TrustingTestCa();
  system_store.ca_file.clear();
  const Case cases[] = {
      {"NothingListens",
       "https://127.0.0.1:" + std::to_string(testing::UnusedLoopbackPort()) + "/getDeviceConfig",
       TrustingTestCa()},
      {"CertificateFromUnknownAuthority", untrusted.Url("/getDeviceConfig"), TrustingTestCa()},
      {"TestAuthorityNotTrustedBySystem", trusted.Url("/getDeviceConfig"), system_store},
      {"PlainHttpToTlsPort", "http://" + trusted.HostAndPort() + "/getDeviceConfig", TrustingTestCa()},
  };
  for (const Case& test : cases) {
    CHttpClient client(test.options);
    std::string reply = "stale";
    EXPECT_EQ(client.HttpPost(test.url.c_str(), "", reply), CHttpClient::kFailed) << test.name;
    EXPECT_EQ(reply, "") << test.name;
  }
  // In the TLS cases the connection breaks during the handshake, and plain HTTP sent to a TLS port
  // is not understood, so no handler runs on either server.
  EXPECT_EQ(untrusted.Total(), 0);
  EXPECT_EQ(trusted.Total(), 0);
}

// A 302 answer to a POST is followed with a GET, which is why "/moved" has only a Get handler. A
// redirect from HTTPS to plain HTTP must fail before the plain server sees anything.
TEST(HttpPost, RedirectsAreFollowedOnlyToHttps) {
  // Declared before tls and so destroyed after it, since a handler of tls refers to it.
  LoopbackServer plain(LoopbackServer::Kind::kHttp);
  plain.server().Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
    plain.Count(req);
    res.set_content("{\"from\":\"plain\"}", "text/plain");
  });
  plain.Start();
  LoopbackServer tls(LoopbackServer::Kind::kHttps);
  tls.server().Post("/getDeviceConfig", [&](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(tls.Url("/moved"), 302);
  });
  tls.server().Post("/downgrade", [&](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(plain.Url("/x"), 302);
  });
  tls.server().Get("/moved", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("{\"from\":\"moved\"}", "text/plain");
  });
  tls.Start();
  CHttpClient client(TrustingTestCa());
  std::string reply;
  EXPECT_EQ(client.HttpPost(tls.Url("/getDeviceConfig").c_str(), "", reply), CHttpClient::kOk);
  EXPECT_EQ(reply, "{\"from\":\"moved\"}");
  // The reply still holds the text of the post before, so the empty check below proves that it was
  // cleared.
  EXPECT_EQ(client.HttpPost(tls.Url("/downgrade").c_str(), "", reply), CHttpClient::kFailed);
  EXPECT_EQ(reply, "");
  EXPECT_EQ(plain.Total(), 0);
}

// The server compresses text replies when the request accepts gzip, which
// the request always declares; the reply must arrive decoded, and a decoded
// reply may not grow beyond the limit however small it was on the wire.
TEST(HttpPost, CompressedRepliesAreDecodedWithinTheLimit) {
  struct Case {
    const char* name;
    size_t length;
    int32_t result;
  };
  // The limit applies to the decoded size and is inclusive: kMaxReplyBytes passes and one byte
  // more fails. The last case is 64 MiB of nearly one repeated letter, which is small once
  // compressed.
  const Case cases[] = {
      {"Small", 20000, CHttpClient::kOk},
      {"AtTheLimit", CHttpClient::kMaxReplyBytes, CHttpClient::kOk},
      {"OneByteOver", CHttpClient::kMaxReplyBytes + 1, CHttpClient::kFailed},
      {"Huge", 64u << 20, CHttpClient::kFailed},
  };
  LoopbackServer server(LoopbackServer::Kind::kHttps);
  std::mutex mutex;
  std::string body;
  std::string encoding_asked;
  server.server().Post("/getDeviceConfig", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(mutex);
    encoding_asked = req.get_header_value("Accept-Encoding");
    res.set_content(body, "text/plain");
  });
  server.Start();
  CHttpClient client(TrustingTestCa());
  for (const Case& test : cases) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      body.assign(test.length, 'v');
      // A first byte unlike the rest lets the "{vv" check show that the start of the reply was
      // kept.
      body.front() = '{';
    }
    std::string reply;
    EXPECT_EQ(client.HttpPost(server.Url("/getDeviceConfig").c_str(), "", reply), test.result) << test.name;
    if (test.result == CHttpClient::kOk) {
      EXPECT_EQ(reply.size(), test.length) << test.name;
      EXPECT_EQ(reply.substr(0, 3), "{vv") << test.name;
    } else {
      EXPECT_EQ(reply, "") << test.name;
    }
  }
  EXPECT_EQ(encoding_asked, "gzip, deflate");
}

}  // namespace
}  // namespace vellum::online
