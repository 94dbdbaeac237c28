// What the download tests share: options that trust the test authority with
// timeouts short enough for a test, and a look at the update folder.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "online/http_options.h"
#include "tests/online/loopback_server.h"

namespace vellum::online::testing {

inline HttpOptions DownloadTestOptions() {
  HttpOptions options;
  options.ca_file = TestCaFile();
  options.connect_timeout_ms = 2000;
  options.request_timeout_ms = 3000;
  options.stall_timeout_ms = 3000;
  return options;
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Files in the update folder `dir` other than `target`: leftovers of a download.
inline int Leftovers(const std::filesystem::path& dir, const std::filesystem::path& target) {
  int n = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) n += entry.path() != target;
  return n;
}

}  // namespace vellum::online::testing
