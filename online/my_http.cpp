#include "online/my_http.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "online/curl_support.h"
#include "online/sha256_digest.h"

namespace vellum::online {
namespace {

struct CurlHandle {
  CURL* h = curl_easy_init();
  ~CurlHandle() {
    if (h != nullptr) curl_easy_cleanup(h);
  }
};

// The file being written: a temporary file beside the target, removed unless
// it is committed (renamed onto the target).
class PendingFile {
 public:
  explicit PendingFile(std::string target) : target_(std::move(target)) {}
  ~PendingFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) ::unlink(path_.c_str());
  }

  bool IsOpen() const { return fd_ >= 0; }

  bool Open() {
    std::vector<char> pattern(target_.begin(), target_.end());
    const std::string suffix = ".part-XXXXXX";
    pattern.insert(pattern.end(), suffix.begin(), suffix.end());
    pattern.push_back('\0');
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) return false;
    path_ = pattern.data();
    return true;
  }

  bool Write(const char* data, size_t length) {
    digest_.Update(data, length);
    while (length > 0) {
      const ssize_t n = ::write(fd_, data, length);
      if (n < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      data += n;
      length -= static_cast<size_t>(n);
    }
    return true;
  }

  Sha256Digest& digest() { return digest_; }

  // Makes the file complete on disk and moves it onto the target.
  bool Commit() {
    if (::fchmod(fd_, 0644) != 0 || ::fsync(fd_) != 0) return false;
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return false;
    if (::rename(path_.c_str(), target_.c_str()) != 0) return false;
    path_.clear();
    return true;
  }

 private:
  std::string target_;
  std::string path_;
  int fd_ = -1;
  Sha256Digest digest_;
};

// State of one GET attempt, seen by the header and write callbacks.
struct GetAttempt {
  CURL* h = nullptr;
  PendingFile* file = nullptr;
  // The HEAD's Content-Length, -1 when it declared none.
  curl_off_t head_length = -1;
  curl_off_t limit = 0;
  bool status_checked = false;
  bool status_ok = false;
  bool write_failed = false;
  // The body would grow past the limit or the declared length.
  bool too_long = false;
  // The final reply announced "Transfer-Encoding: chunked", so its end is
  // marked in the stream rather than by the connection closing.
  bool chunked = false;
  curl_off_t written = 0;

  void StartSend() {
    status_checked = false;
    status_ok = false;
    chunked = false;
  }
};

bool HeaderNameIs(const char* line, size_t length, const char* name) {
  const size_t n = std::strlen(name);
  if (length <= n || line[n] != ':') return false;
  for (size_t i = 0; i < n; ++i) {
    if (std::tolower(static_cast<unsigned char>(line[i])) != name[i]) return false;
  }
  return true;
}

bool ContainsChunked(const char* text, size_t length) {
  static const char kWord[] = "chunked";
  const size_t n = sizeof(kWord) - 1;
  for (size_t i = 0; i + n <= length; ++i) {
    size_t j = 0;
    while (j < n && std::tolower(static_cast<unsigned char>(text[i + j])) == kWord[j]) ++j;
    if (j == n) return true;
  }
  return false;
}

// Watches each reply's header for its framing; a status line starts a new
// reply (a redirect's or an error's headers do not count for the final one).
size_t ReadHeader(char* line, size_t size, size_t count, void* user) {
  auto* a = static_cast<GetAttempt*>(user);
  const size_t length = size * count;
  if (length >= 5 && std::memcmp(line, "HTTP/", 5) == 0) {
    a->chunked = false;
  } else if (HeaderNameIs(line, length, "transfer-encoding")) {
    a->chunked = ContainsChunked(line, length);
  }
  return length;
}

size_t WriteBlock(char* data, size_t size, size_t count, void* user) {
  auto* a = static_cast<GetAttempt*>(user);
  const size_t length = size * count;
  if (!a->status_checked) {
    long code = 0;
    curl_easy_getinfo(a->h, CURLINFO_RESPONSE_CODE, &code);
    a->status_ok = code == 200;
    a->status_checked = true;
    if (a->status_ok) {
      // A GET that declares another length than the HEAD, or more than the
      // limit, is refused before anything is written.
      curl_off_t declared = -1;
      if (curl_easy_getinfo(a->h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared) == CURLE_OK &&
          declared >= 0 &&
          (declared > a->limit || (a->head_length >= 0 && declared != a->head_length))) {
        a->too_long = true;
        return 0;
      }
    }
  }
  // The body of a refused reply is drained, not written.
  if (!a->status_ok) return length;
  // Bytes are counted as they arrive: the body may not outgrow the limit or
  // the length the HEAD declared, whatever the GET claims.
  const curl_off_t allowed = a->head_length >= 0 ? std::min(a->head_length, a->limit) : a->limit;
  if (static_cast<curl_off_t>(length) > allowed - a->written) {
    a->too_long = true;
    return 0;
  }
  if (!a->file->IsOpen() && !a->file->Open()) {
    a->write_failed = true;
    return 0;
  }
  if (!a->file->Write(data, length)) {
    a->write_failed = true;
    return 0;
  }
  a->written += static_cast<curl_off_t>(length);
  return length;
}

size_t DiscardBody(char*, size_t size, size_t count, void*) { return size * count; }

long ResponseCode(CURL* h) {
  long code = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
  return code;
}

}  // namespace

CMyHttp::CMyHttp(HttpOptions options) : options_(std::move(options)) { EnsureCurlInitialized(); }

CMyHttp::~CMyHttp() = default;

bool CMyHttp::Download(std::string url, std::string file, std::string expected_sha256) {
  if (url.empty() || file.empty()) return false;
  std::optional<Sha256Value> expected;
  if (!expected_sha256.empty()) {
    expected = ParseSha256Hex(expected_sha256);
    if (!expected) return false;
  }
  // The downloaded program is run by the updater, so it is only taken over a
  // connection whose server certificate has been checked.
  if (UrlScheme(url.c_str()) != "https") return false;

  CurlHandle handle;
  CURL* h = handle.h;
  if (h == nullptr) return false;
  ApplyCommonOptions(h, options_, kAgent, "https");
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());

  // HEAD: up to kMaxSends sends until the final status is 200.
  curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, options_.request_timeout_ms);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, DiscardBody);
  bool sent = false;
  for (int attempt = 0; attempt < kMaxSends && !sent; ++attempt) {
    sent = curl_easy_perform(h) == CURLE_OK && ResponseCode(h) == 200;
  }
  if (!sent) return false;
  const curl_off_t limit = static_cast<curl_off_t>(options_.max_download_bytes);
  curl_off_t head_length = -1;
  if (curl_easy_getinfo(h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &head_length) != CURLE_OK) head_length = -1;
  if (head_length > limit) return false;

  // GET: the same sends; the body of the accepted reply goes to the file.
  PendingFile pending(file);
  GetAttempt attempt_state;
  attempt_state.h = h;
  attempt_state.file = &pending;
  attempt_state.head_length = head_length;
  attempt_state.limit = limit;
  curl_easy_setopt(h, CURLOPT_NOBODY, 0L);
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, 0L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, (options_.stall_timeout_ms + 999) / 1000);
  curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kBlockSize);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, ReadHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &attempt_state);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, WriteBlock);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &attempt_state);
  bool complete = false;
  for (int attempt = 0; attempt < kMaxSends; ++attempt) {
    attempt_state.StartSend();
    const CURLcode rc = curl_easy_perform(h);
    if (attempt_state.write_failed || attempt_state.too_long) return false;
    if (ResponseCode(h) == 200) {
      // The request was accepted: a broken body now is a failed read.
      if (rc != CURLE_OK) return false;
      complete = true;
      break;
    }
  }
  if (!complete) return false;
  // The body must be known to be whole before it replaces the program: its
  // end marked by a declared length or by the chunked framing, never just by
  // the connection closing (a close can be injected on the way), and exactly
  // as long as both replies declared. An empty body is no program.
  curl_off_t get_length = -1;
  if (curl_easy_getinfo(h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &get_length) != CURLE_OK) get_length = -1;
  if (get_length < 0 && !attempt_state.chunked) return false;
  if (get_length >= 0 && attempt_state.written != get_length) return false;
  if (head_length >= 0 && attempt_state.written != head_length) return false;
  if (attempt_state.written == 0 || !pending.IsOpen()) return false;
  if (expected && pending.digest().Finish() != *expected) return false;
  return pending.Commit();
}

}  // namespace vellum::online
