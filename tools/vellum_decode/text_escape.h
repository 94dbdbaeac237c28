// Escaping of decoded bytes for one-line output.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vellum_decode {

// Printable ASCII stays as it is, and so does a text that is well-formed UTF-8
// of printable characters throughout; a backslash becomes "\\", tab, newline and carriage
// return "\t", "\n", "\r", every other byte "\xHH". The result is one line
// from which the bytes can be recovered exactly.
std::string EscapeText(std::string_view bytes);

// Reverses EscapeText; false when the text holds a malformed escape.
bool UnescapeText(std::string_view text, std::string* bytes);

}  // namespace vellum_decode
