#include "online/http_client.h"

#include <algorithm>
#include <cstring>

#include "online/curl_support.h"

namespace vellum::online {

// The session keeps one libcurl handle for the client's life, so a second
// post to the same server may reuse the connection.
struct CHttpClient::Session {
  CURL* handle = nullptr;
  ~Session() {
    if (handle != nullptr) curl_easy_cleanup(handle);
  }
};

namespace {

// Cuts the reply stream into chunks of kChunkSize bytes, the way the reply is
// read, and appends each chunk's bytes up to its first zero byte.
class ChunkedReply {
 public:
  explicit ChunkedReply(std::string& reply) : reply_(reply) {}

  size_t received() const { return received_; }

  void Feed(const char* data, size_t length) {
    received_ += length;
    while (length > 0) {
      const size_t take = std::min(length, CHttpClient::kChunkSize - filled_);
      std::memcpy(chunk_ + filled_, data, take);
      filled_ += take;
      data += take;
      length -= take;
      if (filled_ == CHttpClient::kChunkSize) Flush();
    }
  }

  void Flush() {
    chunk_[filled_] = '\0';
    reply_.append(chunk_, std::strlen(chunk_));
    filled_ = 0;
  }

 private:
  std::string& reply_;
  char chunk_[CHttpClient::kChunkSize + 1] = {};
  size_t filled_ = 0;
  size_t received_ = 0;
};

size_t CollectReply(char* data, size_t size, size_t count, void* user) {
  auto* reply = static_cast<ChunkedReply*>(user);
  const size_t length = size * count;
  if (length > CHttpClient::kMaxReplyBytes - std::min(reply->received(), CHttpClient::kMaxReplyBytes)) {
    return 0;  // too long: ends the transfer with a write error
  }
  reply->Feed(data, length);
  return length;
}

}  // namespace

CHttpClient::CHttpClient(HttpOptions options)
    : options_(std::move(options)), session_(std::make_unique<Session>()) {
  EnsureCurlInitialized();
  session_->handle = curl_easy_init();
}

CHttpClient::~CHttpClient() = default;

int32_t CHttpClient::HttpPost(const char* url, const char* data, std::string& reply) {
  (void)data;  // the request carries no body
  reply.clear();
  const std::string scheme = UrlScheme(url);
  if (scheme != "http" && scheme != "https") return kFailed;
  CURL* h = session_->handle;
  if (h == nullptr) return kFailed;

  curl_easy_reset(h);
  ApplyCommonOptions(h, options_, kAgent, "http,https");
  curl_easy_setopt(h, CURLOPT_URL, url);
  curl_easy_setopt(h, CURLOPT_POST, 1L);
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, "");
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, 0L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, options_.request_timeout_ms);

  // The request declares that it accepts compressed replies, so a reply that
  // comes compressed is decoded before it is read; the server sees the same
  // "Accept-Encoding: gzip, deflate" header either way.
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
  curl_slist* headers = nullptr;
  for (const char* header : {"Accept: *,*/*", "Accept-Language: zh-cn",
                             "Content-Type: application/x-www-form-urlencoded"}) {
    curl_slist* longer = curl_slist_append(headers, header);
    if (longer == nullptr) {
      curl_slist_free_all(headers);
      return kFailed;
    }
    headers = longer;
  }
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);

  ChunkedReply collector(reply);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, CollectReply);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &collector);

  const CURLcode rc = curl_easy_perform(h);
  collector.Flush();
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
  curl_slist_free_all(headers);

  if (rc == CURLE_OK) return kOk;
  reply.clear();
  return rc == CURLE_OPERATION_TIMEDOUT ? kTimeout : kFailed;
}

}  // namespace vellum::online
