/*
 * Turns arbitrary bytes into one line of text and back without loss. Escaping first scans the
 * whole input to decide whether bytes from 0x80 up may appear as characters, then walks it again,
 * copying or escaping each piece. Unescaping needs no such decision: it copies everything except
 * backslash sequences, so both output styles decode alike. Doubling literal backslashes is what
 * keeps the two directions unambiguous.
 */
#include "tools/vellum_decode/text_escape.h"

namespace vellum_decode {

namespace {

// Length of the well-formed UTF-8 sequence of a printable character that
// starts at i (2 to 4 bytes), or 0.
size_t PrintableUtf8Length(std::string_view s, size_t i) {
    const auto b = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
    const uint8_t lead = b(i);
    size_t len;
    uint32_t cp;
    // Starting at 0xC2 leaves out 0xC0 and 0xC1, which could only begin overlong forms, so
    // two-byte sequences need no later range check.
    if (lead >= 0xC2 && lead <= 0xDF) {
        len = 2;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        len = 3;
        cp = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        len = 4;
        cp = lead & 0x07;
    } else {
        return 0;
    }
    if (i + len > s.size()) return 0;
    for (size_t k = 1; k < len; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    if (len == 3 && cp < 0x800) return 0;              // overlong
    if (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) return 0;
    if (cp >= 0xD800 && cp <= 0xDFFF) return 0;        // surrogates
    if (cp >= 0x80 && cp <= 0x9F) return 0;            // C1 controls
    if (cp == 0x2028 || cp == 0x2029 || cp == 0x85) return 0;  // line breaks
    return len;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// True when every byte >= 0x80 belongs to a well-formed sequence of a
// printable character.
bool IsPrintableUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        // ASCII control bytes pass here because EscapeText escapes them whatever the verdict.
        if (static_cast<uint8_t>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        const size_t len = PrintableUtf8Length(s, i);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

}  // namespace

std::string EscapeText(std::string_view bytes) {
    static const char kHex[] = "0123456789ABCDEF";
    // Legacy code pages (GB 18030, Shift JIS) now and then form a valid UTF-8
    // pair by chance; only a text that is UTF-8 throughout is shown as such.
    const bool utf8 = IsPrintableUtf8(bytes);
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        const uint8_t c = static_cast<uint8_t>(bytes[i]);
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else if (const size_t len = utf8 && c >= 0x80 ? PrintableUtf8Length(bytes, i) : 0; len > 0) {
            out.append(bytes.substr(i, len));
            i += len;
            continue;
        } else {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
        ++i;
    }
    return out;
}

bool UnescapeText(std::string_view text, std::string* bytes) {
    // Cleared before reading, so text must not view this same string. After a false return it
    // holds the part decoded so far.
    bytes->clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            *bytes += text[i];
            continue;
        }
        if (++i >= text.size()) return false;
        switch (text[i]) {
            case '\\': *bytes += '\\'; break;
            case 't': *bytes += '\t'; break;
            case 'n': *bytes += '\n'; break;
            case 'r': *bytes += '\r'; break;
            case 'x': {
                // Here i is at the 'x', so both digits must lie within the text; "\x4" fails.
                if (i + 2 >= text.size()) return false;
                const int hi = HexValue(text[i + 1]);
                const int lo = HexValue(text[i + 2]);
                if (hi < 0 || lo < 0) return false;
                *bytes += static_cast<char>(hi * 16 + lo);
                i += 2;
                break;
            }
            default: return false;
        }
    }
    return true;
}

}  // namespace vellum_decode
