// Posts a request to the configuration server and returns the reply text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "online/http_options.h"

namespace vellum::online {

class CHttpClient {
 public:
  static constexpr const char* kAgent =
      "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; .NET CLR 2.0.50727)";
  // Replies are read in chunks of this many bytes; each chunk contributes its
  // bytes up to its first zero byte.
  static constexpr size_t kChunkSize = 1024;
  // A configuration reply is a few hundred bytes. Because compressed replies
  // are decoded, a reply is refused (kFailed) once it grows beyond this, so a
  // small compressed answer cannot fill the memory (the reader makes up to
  // one node per reply byte).
  static constexpr size_t kMaxReplyBytes = 64 * 1024;

  // Results of HttpPost.
  static constexpr int32_t kOk = 0;       // request made and reply read, whatever its status
  static constexpr int32_t kFailed = 1;   // bad URL, unsupported scheme or network error
  static constexpr int32_t kTimeout = 2;  // the server did not answer in time

  explicit CHttpClient(HttpOptions options = HttpOptions());
  virtual ~CHttpClient();
  CHttpClient(const CHttpClient&) = delete;
  CHttpClient& operator=(const CHttpClient&) = delete;

  // POSTs to `url` (http or https; anything else fails before any traffic)
  // with an empty body; `data` is not sent. `reply` receives the reply bytes
  // (a gzip or deflate encoded reply decoded, no character-set conversion);
  // it is empty unless the result is kOk.
  int32_t HttpPost(const char* url, const char* data, std::string& reply);

 private:
  struct Session;
  HttpOptions options_;
  std::unique_ptr<Session> session_;
};

}  // namespace vellum::online
