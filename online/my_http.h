// Downloads a file (the new program version) to disk over HTTPS.
#pragma once

#include <string>

#include "online/http_options.h"

namespace vellum::online {

class CMyHttp {
 public:
  static constexpr const char* kAgent = "MyAppByTarkoB";
  // Each request (HEAD, then GET) is sent up to this many times until the
  // final reply's status is 200; there is no pause between sends.
  static constexpr int kMaxSends = 10;
  // The body is received and written in blocks of at most this many bytes.
  static constexpr long kBlockSize = 10240;

  explicit CMyHttp(HttpOptions options = HttpOptions());
  virtual ~CMyHttp();

  // Downloads `url` (https only: a plain-HTTP link is refused before any
  // traffic) into `file`. The body goes to a temporary file beside `file`
  // that is renamed onto `file` only when the whole body has arrived (and,
  // when `expected_sha256` is given as 64 hex digits, matches it); on any
  // failure the temporary file is removed and `file` is left as it was.
  // "Whole" means: not empty, exactly the length the HEAD declared and the
  // length the GET declared (each when declared), and ended by its declared
  // length or its chunked framing; a body that ends only with the connection
  // is refused. Bytes are counted while they are written, so a body is cut
  // off as soon as it outgrows the HEAD's length or the size limit.
  // A non-empty `expected_sha256` that is not 64 hex digits fails at once.
  bool Download(std::string url, std::string file, std::string expected_sha256 = "");

 private:
  HttpOptions options_;
};

}  // namespace vellum::online
