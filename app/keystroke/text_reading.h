// Which character set a decoded text with bytes above 127 is typed in.
//
// The decoders hand texts on as bytes; Chinese texts of the scan box's own
// world are GB 18030, but QR codes made by phones and web generators hold
// UTF-8, which typed as GB 18030 comes out as other Hanzi ("中文" as "涓枃").
// Only the typing reads the bytes: hosts still get them unchanged.
//
// The rule: a text that is valid UTF-8 with at least one multi-byte sequence
// is typed as UTF-8, unless every non-ASCII character of its GB 18030
// reading is a common Hanzi (GB 2312 level 1) or CJK punctuation, its UTF-8
// reading has fewer common Hanzi, and no non-ASCII character of its UTF-8
// reading touches an ASCII letter or digit (as the "é" of "José" does).
#pragma once

#include <string>

enum class TextReading {
    kAuto,     // the rule above
    kGb18030,  // always GB 18030 (the bytes as they are)
    kUtf8,     // UTF-8 whenever the text is valid UTF-8
};

// kGb18030 or kUtf8 for `text` under `setting`. A text without multi-byte
// UTF-8 sequences (ASCII, or not valid UTF-8) is always GB 18030.
TextReading ChooseTextReading(const std::string& text, TextReading setting);

// "auto", "gb18030", "utf-8" (also "utf8"); false for anything else.
bool ParseTextReading(const std::string& name, TextReading* reading);

// True when `text` is valid UTF-8 (shortest forms, no surrogates) and holds
// at least one multi-byte sequence.
bool IsMultibyteUtf8(const std::string& text);

// The GB 18030 bytes of a UTF-8 text; empty when it cannot be converted.
std::string Utf8ToGb18030(const std::string& text);

// The bytes to type as GB 18030 character messages: `text` itself, or its
// conversion when it is read as UTF-8.
std::string BytesToType(const std::string& text, TextReading setting);
