// Settings shared by the configuration post and the update download.
#pragma once

#include <string>

namespace vellum::online {

// The largest download taken unless the options say otherwise.
inline constexpr long long kDefaultMaxDownloadBytes = 1048576000;

struct HttpOptions {
  // Certificate authorities trusted for HTTPS, as a PEM bundle file. Empty:
  // the system's store. When set, only this bundle is trusted.
  std::string ca_file;
  // Time allowed to set up a connection (TCP and TLS).
  long connect_timeout_ms = 5000;
  // Time allowed for a whole configuration post or download HEAD request,
  // connection included. The check runs during start-up, so it is kept short.
  long request_timeout_ms = 15000;
  // A download GET is abandoned when no data arrives for this long (rounded
  // up to whole seconds). A large file may take minutes, so there is no limit
  // on the whole transfer.
  long stall_timeout_ms = 30000;
  // A download larger than this is refused: a HEAD that declares more stops
  // before the GET, and a body that grows past it while it is written is cut
  // off and removed.
  long long max_download_bytes = kDefaultMaxDownloadBytes;
};

}  // namespace vellum::online
