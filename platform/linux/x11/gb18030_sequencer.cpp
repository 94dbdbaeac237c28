/*
 * Gathers bytes until they have the shape of a complete character, then lets iconv decide whether
 * that shape maps to one. The number of bytes already pending selects the range the next byte must
 * fall in, and ASCII bypasses iconv.
 */
#include "platform/linux/x11/gb18030_sequencer.h"

#include <iconv.h>

#include <cerrno>

namespace vellum::x11 {

bool DecodeGb18030(const std::string& bytes, char32_t* codepoint) {
  iconv_t cd = iconv_open("UTF-32LE", "GB18030");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string in = bytes;
  char* inp = in.data();
  size_t inleft = in.size();
  unsigned char out[8] = {};
  char* outp = reinterpret_cast<char*>(out);
  size_t outleft = sizeof(out);
  size_t rc = iconv(cd, &inp, &inleft, &outp, &outleft);
  iconv_close(cd);
  // Exactly one code point, four bytes, must come out. For D6 D0 these are 2D 4E 00 00, joined low
  // byte first to U+4E2D.
  if (rc == static_cast<size_t>(-1) || inleft != 0 || sizeof(out) - outleft != 4) return false;
  *codepoint = static_cast<char32_t>(out[0] | (out[1] << 8) | (out[2] << 16) |
                                     (static_cast<uint32_t>(out[3]) << 24));
  return true;
}

Gb18030Sequencer::Step Gb18030Sequencer::Feed(uint8_t b, char32_t* codepoint) {
  const size_t n = pending_.size();
  bool ok = false;
  bool complete = false;
  if (n == 0) {
    if (b < 0x80) {
      *codepoint = b;
      return Step::kCharacter;
    }
    ok = b >= 0x81 && b <= 0xFE;
  } else if (n == 1) {
    if ((b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFE)) {
      ok = complete = true;
    } else {
      ok = b >= 0x30 && b <= 0x39;
    }
  } else if (n == 2) {
    ok = b >= 0x81 && b <= 0xFE;
  } else {
    ok = complete = b >= 0x30 && b <= 0x39;
  }
  if (!ok) {
    // The offending byte is dropped with the pending ones; it is not tried as the start of a new
    // character.
    pending_.clear();
    return Step::kInvalid;
  }
  pending_.push_back(static_cast<char>(b));
  if (!complete) return Step::kNeedMore;
  std::string seq;
  // Empties pending_ before decoding, so the next byte starts a new character even when the
  // conversion fails.
  seq.swap(pending_);
  return DecodeGb18030(seq, codepoint) ? Step::kCharacter : Step::kInvalid;
}

bool Gb18030Sequencer::Reset() {
  bool had = !pending_.empty();
  pending_.clear();
  return had;
}

}  // namespace vellum::x11
