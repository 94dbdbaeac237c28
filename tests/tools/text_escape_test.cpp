/*
 * Checks the escaping that keeps decoded bytes on one printable line, and its inverse. A table
 * fixes the exact output for known inputs, random byte strings show that UnescapeText restores
 * whatever EscapeText wrote, and malformed escapes must be refused. The choice between keeping and
 * escaping high bytes is made for the whole text, not for each character.
 */
#include "tools/vellum_decode/text_escape.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

using vellum_decode::EscapeText;
using vellum_decode::UnescapeText;

// The bytes are a std::string so that they can include NUL; such a row has to give its length
// explicitly.
struct EscapeCase {
    const char* name;
    std::string bytes;
    std::string escaped;
};

TEST(EscapeText, KeepsPrintableAndEscapesTheRest) {
    // Some literals are split because a hex escape takes in all hex digits that follow: "\x1d10"
    // would be one escape. In the Shift JIS row the last byte, 7B, is also the ASCII "{" and stays
    // as it is. The C1 control and the line separator are valid UTF-8 but are escaped all the
    // same.
    const EscapeCase cases[] = {
        {"printable ascii", "ABC 123 ~!", "ABC 123 ~!"},
        {"backslash", "a\\b", "a\\\\b"},
        {"tab newline cr", "a\tb\nc\rd", "a\\tb\\nc\\rd"},
        {"nul and controls", std::string("\0\x01\x1d\x7f", 4), "\\x00\\x01\\x1D\\x7F"},
        {"group separator of GS1", "]C1" "01" "\x1d" "10", "]C101\\x1D10"},
        {"utf-8 kept", "caf\xC3\xA9 \xE6\xB1\x89 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE6\xB1\x89 \xF0\x9F\x98\x80"},
        {"gb 2312 bytes", "\xBA\xBA\xD7\xD6", "\\xBA\\xBA\\xD7\\xD6"},
        {"shift jis bytes", "\x93\xFA\x96\x7B", "\\x93\\xFA\\x96{"},
        {"overlong", "\xC0\x80\xE0\x80\xAF", "\\xC0\\x80\\xE0\\x80\\xAF"},
        {"surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
        {"truncated sequence at the end", "a\xE6\xB1", "a\\xE6\\xB1"},
        // GB 18030 whose bytes C9 A8 happen to form a valid UTF-8 pair: a text
        // that is not UTF-8 throughout is escaped throughout.
        {"gb bytes with a chance utf-8 pair", "\xC9\xA8\xC3\xE8", "\\xC9\\xA8\\xC3\\xE8"},
        {"valid utf-8 next to an invalid byte", "\xC3\xA9\xFF", "\\xC3\\xA9\\xFF"},
        {"c1 control and line separator", "\xC2\x85\xE2\x80\xA8", "\\xC2\\x85\\xE2\\x80\\xA8"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EscapeText(c.bytes), c.escaped) << c.name;
        std::string back;
        ASSERT_TRUE(UnescapeText(c.escaped, &back)) << c.name;
        EXPECT_EQ(back, c.bytes) << c.name;
    }
}

TEST(EscapeText, EveryByteStringRoundTripsOnOneLine) {
    std::string all;
    // All 256 values in one string; it is not valid UTF-8, so its high bytes must come out
    // escaped.
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    std::mt19937 rng(7);
    std::vector<std::string> samples = {all};
    for (int i = 0; i < 200; ++i) {
        // Lengths run from 0 to 23. The fixed seed makes a failure repeatable.
        std::string s(rng() % 24, '\0');
        for (char& ch : s) ch = static_cast<char>(rng() & 0xFF);
        samples.push_back(s);
    }
    for (const std::string& s : samples) {
        const std::string e = EscapeText(s);
        // Tabs separate the fields and newlines the records of the tool's output, so neither may
        // survive in a text.
        EXPECT_EQ(e.find('\n'), std::string::npos);
        EXPECT_EQ(e.find('\t'), std::string::npos);
        EXPECT_EQ(e.find('\0'), std::string::npos);
        std::string back;
        ASSERT_TRUE(UnescapeText(e, &back));
        EXPECT_EQ(back, s);
    }
}

TEST(UnescapeText, RejectsMalformedEscapes) {
    // Covers a backslash with nothing after it, too few hex digits, a digit that is not hex, and
    // an unknown letter.
    for (const char* bad : {"\\", "ab\\", "\\x4", "\\xZ1", "\\q", "\\x"}) {
        std::string out;
        EXPECT_FALSE(UnescapeText(bad, &out)) << bad;
    }
}

}  // namespace
