// Test support: texts as the scan box delivers them (GB 18030 bytes) from
// UTF-8 literals, and Unicode strings to compare with.
#pragma once

#include <iconv.h>

#include <string>

namespace vellum::testing {

// Converts the whole text in one iconv call. An unknown encoding name, malformed input and a
// character cut off at the end all give an empty string, just as empty input does, so a caller
// that must tell them apart checks its input.
inline std::string Convert(const std::string& in, const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  // Four output bytes per input byte cover the widest growth here, ASCII to UTF-32LE: "A" needs 4
  // bytes and gets 1 * 4 + 8 = 12.
  std::string src = in, out(in.size() * 4 + 8, '\0');
  char* ip = src.data();
  char* op = out.data();
  size_t il = src.size(), ol = out.size();
  size_t rc = iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  if (rc == static_cast<size_t>(-1)) return {};
  // ol is now the unused space: for "A", 12 - 8 leaves 4.
  out.resize(out.size() - ol);
  return out;
}

inline std::string Gb18030(const std::string& utf8) { return Convert(utf8, "GB18030", "UTF-8"); }

inline std::u32string Utf32(const std::string& utf8) {
  std::string le = Convert(utf8, "UTF-32LE", "UTF-8");
  std::u32string s;
  // Bytes go through unsigned char first, since a negative char would set all the higher bits of
  // the sum.
  for (size_t i = 0; i + 3 < le.size(); i += 4)
    s += static_cast<char32_t>(static_cast<unsigned char>(le[i]) | (static_cast<unsigned char>(le[i + 1]) << 8) |
                               (static_cast<unsigned char>(le[i + 2]) << 16) |
                               (static_cast<uint32_t>(static_cast<unsigned char>(le[i + 3])) << 24));
  return s;
}

inline std::string Utf8(const std::u32string& s) {
  std::string le;
  for (char32_t c : s)
    for (int k = 0; k < 4; ++k) le += static_cast<char>((c >> (8 * k)) & 0xFF);
  return Convert(le, "UTF-8", "UTF-32LE");
}

}  // namespace vellum::testing
