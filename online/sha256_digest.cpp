/*
 * Wraps one OpenSSL digest context for the lifetime of the object: the constructor starts SHA-256,
 * Update feeds in data in pieces of any size, and Finish reads out the 32 bytes. ParseSha256Hex
 * turns a written digest into the same array type, so the two can be compared directly.
 */
#include "online/sha256_digest.h"

#include <openssl/evp.h>

#include <new>

namespace vellum::online {

Sha256Digest::Sha256Digest() : context_(EVP_MD_CTX_new()) {
  if (context_ == nullptr || EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(context_), EVP_sha256(), nullptr) != 1) {
    // A constructor that throws gets no destructor call, so the context is released here;
    // EVP_MD_CTX_free accepts null.
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(context_));
    throw std::bad_alloc();
  }
}

Sha256Digest::~Sha256Digest() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(context_)); }

void Sha256Digest::Update(const void* data, size_t length) {
  EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(context_), data, length);
}

Sha256Value Sha256Digest::Finish() {
  Sha256Value value{};
  unsigned int length = 0;
  EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(context_), value.data(), &length);
  return value;
}

std::optional<Sha256Value> ParseSha256Hex(const std::string& text) {
  if (text.size() != 64) return std::nullopt;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  Sha256Value value{};
  for (size_t i = 0; i < value.size(); ++i) {
    const int high = nibble(text[2 * i]);
    const int low = nibble(text[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // The first digit of a pair is the high half: "af" gives 10 * 16 + 15 = 175.
    value[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return value;
}

}  // namespace vellum::online
