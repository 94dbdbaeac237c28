// Incremental SHA-256 over the bytes of a download (OpenSSL's libcrypto).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace vellum::online {

using Sha256Value = std::array<std::uint8_t, 32>;

class Sha256Digest {
 public:
  Sha256Digest();
  ~Sha256Digest();
  Sha256Digest(const Sha256Digest&) = delete;
  Sha256Digest& operator=(const Sha256Digest&) = delete;

  void Update(const void* data, size_t length);
  // The digest of everything given so far; the object must not be updated after.
  Sha256Value Finish();

 private:
  void* context_;  // EVP_MD_CTX
};

// Reads 64 hexadecimal digits (either case, nothing else); nullopt otherwise.
std::optional<Sha256Value> ParseSha256Hex(const std::string& text);

}  // namespace vellum::online
