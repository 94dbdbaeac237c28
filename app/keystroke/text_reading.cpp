/*
 * Decides whether a text's bytes are GB 18030 or UTF-8 and yields the GB 18030 bytes to type.
 * BytesToType asks ChooseTextReading and converts only on a UTF-8 verdict. The automatic verdict
 * starts with a strict UTF-8 check, then takes a census of the characters in both readings, and
 * last looks at the neighbours of non-ASCII characters. The functions share no state.
 */
#include "app/keystroke/text_reading.h"

#include <iconv.h>

#include <cstddef>
#include <cstdint>

namespace {

bool IsAsciiLetterOrDigit(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Length of the valid UTF-8 sequence at text[i], 0 when there is none.
size_t Utf8SequenceAt(const std::string& text, size_t i) {
    const auto* b = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    const unsigned char c = b[i];
    if (c < 0x80) return 1;
    size_t len = 0;
    std::uint32_t cp = 0;
    // 0xC0 and 0xC1 could start only overlong forms, and bytes from 0xF5 up only values beyond
    // 0x10FFFF, so none of them is accepted as a lead byte.
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid; the test also keeps the reads below in
    // bounds.
    if (i + len > n) return 0;
    for (size_t k = 1; k < len; ++k) {
        if ((b[i + k] & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: E4 B8 AD goes from 0x4 to 0x138 to 0x4E2D, "中".
        cp = (cp << 6) | (b[i + k] & 0x3F);
    }
    // The lead ranges still admit overlong forms, such as E0 80 AF for "/", and values too high,
    // such as F4 90 80 80 for 0x110000.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return 0;
    if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
    return len;
}

struct GbCensus {
    int common_hanzi = 0;   // GB 2312 level 1: lead 0xB0..0xD7, trail 0xA1..0xFE
    bool all_common = true;  // every non-ASCII character common Hanzi or CJK punctuation
};

// Walks GB 18030 bytes character by character.
GbCensus CensusOfGb18030(const std::string& text) {
    GbCensus c;
    const auto* b = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const unsigned char lead = b[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        // A digit as second byte marks the four-byte form. The last two bytes are not examined,
        // and a step past n simply ends the loop.
        if (i + 1 < n && lead >= 0x81 && lead <= 0xFE && b[i + 1] >= 0x30 && b[i + 1] <= 0x39) {
            c.all_common = false;  // four-byte character
            i += 4;
            continue;
        }
        // A lead byte at the very end gets trail 0, which fits no two-byte range and so clears
        // all_common.
        const unsigned char trail = i + 1 < n ? b[i + 1] : 0;
        const bool two_byte_trail = trail >= 0xA1 && trail <= 0xFE;
        if (lead >= 0xB0 && lead <= 0xD7 && two_byte_trail) {
            ++c.common_hanzi;
        } else if (!(lead >= 0xA1 && lead <= 0xA3 && two_byte_trail)) {
            c.all_common = false;
        }
        i += 2;
    }
    return c;
}

}  // namespace

bool IsMultibyteUtf8(const std::string& text) {
    bool multibyte = false;
    for (size_t i = 0; i < text.size();) {
        const size_t len = Utf8SequenceAt(text, i);
        // One bad byte rejects the whole text. Otherwise len is at least 1, so the loop advances.
        if (len == 0) return false;
        multibyte = multibyte || len > 1;
        i += len;
    }
    return multibyte;
}

std::string Utf8ToGb18030(const std::string& text) {
    iconv_t cd = iconv_open("GB18030", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return {};
    // Twice the input is enough: the worst growth is a two-byte UTF-8 character, such as "ñ", that
    // becomes a four-byte one.
    std::string in = text, out(text.size() * 2 + 8, '\0');
    char* ip = in.data();
    char* op = out.data();
    size_t il = in.size(), ol = out.size();
    const size_t rc = iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    if (rc == static_cast<size_t>(-1) || il != 0) return {};
    // `ol` is the room left over, so the difference is the number of bytes written.
    out.resize(out.size() - ol);
    return out;
}

TextReading ChooseTextReading(const std::string& text, TextReading setting) {
    // Comes before the kUtf8 test, so even that setting cannot make invalid UTF-8 be read as
    // UTF-8.
    if (setting == TextReading::kGb18030 || !IsMultibyteUtf8(text)) return TextReading::kGb18030;
    if (setting == TextReading::kUtf8) return TextReading::kUtf8;
    const GbCensus as_gb = CensusOfGb18030(text);
    // "中文" in UTF-8 ends here: its first GB pair, E4 B8, has a lead above 0xD7.
    if (!as_gb.all_common) return TextReading::kUtf8;
    const std::string converted = Utf8ToGb18030(text);
    if (converted.empty()) return TextReading::kGb18030;
    // A tie goes to UTF-8. "é" alone is C3 A9, one common Hanzi as GB 18030 and none once
    // converted, so it goes on to the neighbour test and ends as GB 18030.
    if (CensusOfGb18030(converted).common_hanzi >= as_gb.common_hanzi) return TextReading::kUtf8;
    // A non-ASCII character inside a word or number ("José", "¥100") is a
    // UTF-8 letter or sign, not a Hanzi glued to it.
    const auto* b = reinterpret_cast<const unsigned char*>(text.data());
    for (size_t i = 0; i < text.size();) {
        const size_t len = Utf8SequenceAt(text, i);
        if (len > 1) {
            if (i > 0 && IsAsciiLetterOrDigit(b[i - 1])) return TextReading::kUtf8;
            if (i + len < text.size() && IsAsciiLetterOrDigit(b[i + len])) return TextReading::kUtf8;
        }
        i += len;
    }
    return TextReading::kGb18030;
}

bool ParseTextReading(const std::string& name, TextReading* reading) {
    if (name == "auto") {
        *reading = TextReading::kAuto;
    } else if (name == "gb18030") {
        *reading = TextReading::kGb18030;
    } else if (name == "utf-8" || name == "utf8") {
        *reading = TextReading::kUtf8;
    } else {
        return false;
    }
    return true;
}

std::string BytesToType(const std::string& text, TextReading setting) {
    if (ChooseTextReading(text, setting) != TextReading::kUtf8) return text;
    std::string gb = Utf8ToGb18030(text);
    // A failed conversion falls back to the bytes as they came, so the text is still typed.
    return gb.empty() ? text : gb;
}
