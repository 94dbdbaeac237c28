// Codeword-level tests of the bit-stream decoder and the Reed-Solomon blocks:
// what libzint cannot produce (Hanzi, malformed values, a first mode of 0,
// uncorrectable blocks) is built bit by bit here.
#include "decoders/framework/reed_solomon.h"
#include "decoders/qr/qr_bitstream.h"
#include "decoders/qr/qr_reed_solomon.h"
#include "decoders/qr/qr_status.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using vellum::qr::AppendInfo;

// Builds a bit stream field by field; pads to whole codewords with zeros.
class Bits {
public:
    // Stores one bit per byte, most significant first, so Put(6, 10) appends 0000000110. Bits of
    // the value above the width are dropped.
    Bits& Put(int value, int width) {
        for (int i = width - 1; i >= 0; --i) bits_.push_back(static_cast<uint8_t>((value >> i) & 1));
        return *this;
    }
    // The resize cuts as well as pads: fewer codewords than the fields need would silently lose
    // the last bits.
    std::vector<uint8_t> Padded(int codewords) const {
        std::vector<uint8_t> b = bits_;
        b.resize(static_cast<size_t>(codewords) * 8, 0);
        return b;
    }
    int Codewords() const { return static_cast<int>((bits_.size() + 7) / 8); }

private:
    std::vector<uint8_t> bits_;
};

struct Result {
    int status;
    std::string text;
    AppendInfo append;
};

// With codewords left at 0 the stream gets one codeword more than its fields need. At least eight
// zero bits then follow the last field, enough for the four-bit terminator, so the cases need not
// write one.
Result Decode(const Bits& b, int version = 1, int codewords = 0) {
    if (codewords == 0) codewords = b.Codewords() + 1;
    const std::vector<uint8_t> bits = b.Padded(codewords);
    // The nines are a sentinel: a record the decoder left untouched cannot pass for a cleared or a
    // filled one.
    Result r{0, "", AppendInfo{9, 9, 9, 9}};
    uint8_t* text = nullptr;
    int length = -1;
    r.status = vellum::qr::DecodeBitStream(version, bits.data(), codewords, &text, &length, &r.append);
    if (r.status == 0) {
        // Copied by length, not up to the first zero, because a byte segment may itself hold a
        // zero byte.
        r.text.assign(reinterpret_cast<char*>(text), static_cast<size_t>(length));
        EXPECT_EQ(text[length], 0);
    } else {
        EXPECT_EQ(text, nullptr);
    }
    std::free(text);
    return r;
}

struct StreamCase {
    const char* name;
    Bits bits;
    int version;
    int status;
    std::string text;
};

// Each stream is a four-bit mode, a count whose width depends on mode and version, then the data
// fields. Failing cases expect an empty text, since Decode copies one only on status 0.
std::vector<StreamCase> Cases() {
    std::vector<StreamCase> c;
    c.push_back({"numeric 123 45 6", Bits().Put(1, 4).Put(6, 10).Put(123, 10).Put(456, 10).Put(0, 4), 1, 0, "123456"});
    // Two segments in one stream: a two-digit remainder takes 7 bits, and 999 is the highest value
    // a 10-bit group of three digits may have.
    c.push_back({"numeric remainders", Bits().Put(1, 4).Put(2, 10).Put(12, 7).Put(1, 4).Put(3, 10).Put(999, 10).Put(0, 4), 1, 0, "12999"});
    c.push_back({"numeric group 1000", Bits().Put(1, 4).Put(3, 10).Put(1000, 10), 1, vellum::qr::kBadStream, ""});
    c.push_back({"numeric 7-bit 100", Bits().Put(1, 4).Put(2, 10).Put(100, 7), 1, vellum::qr::kBadStream, ""});
    c.push_back({"numeric 4-bit 10", Bits().Put(1, 4).Put(1, 10).Put(10, 4), 1, vellum::qr::kBadStream, ""});
    // Two characters share 11 bits as first * 45 + second: A is 10 and C is 12, giving 462.
    c.push_back({"alnum AC-3", Bits().Put(2, 4).Put(4, 9).Put(10 * 45 + 12, 11).Put(41 * 45 + 3, 11), 1, 0, "AC-3"});
    c.push_back({"alnum final 44", Bits().Put(2, 4).Put(1, 9).Put(44, 6), 1, 0, ":"});
    // The highest valid pair is 44 * 45 + 44 = 2024, although 11 bits can hold up to 2047.
    c.push_back({"alnum pair 2025", Bits().Put(2, 4).Put(2, 9).Put(2025, 11), 1, vellum::qr::kBadStream, ""});
    c.push_back({"alnum final 45", Bits().Put(2, 4).Put(1, 9).Put(45, 6), 1, vellum::qr::kBadStream, ""});
    c.push_back({"byte", Bits().Put(4, 4).Put(2, 8).Put(0xE9, 8).Put(0x00, 8), 1, 0, std::string("\xE9\0", 2)});
    c.push_back({"kanji 0x0000", Bits().Put(8, 4).Put(1, 8).Put(0, 13), 1, 0, "\x81\x40"});
    // The 13-bit value splits by 0xC0 into high 0x1F and low 0. From the lower base 0x8140 that
    // would give 0xA040, past the lower Shift JIS range, so the base 0xC140 applies and gives
    // 0xE040.
    c.push_back({"kanji upper range", Bits().Put(8, 4).Put(1, 8).Put(0x1F * 0xC0, 13), 1, 0, "\xE0\x40"});
    // High 0x1E and low 0xBD give 0x9FFD from the lower base, one past its last code 0x9FFC, and
    // 0xDFFD from the upper base, below its first code 0xE040. Neither range takes it.
    c.push_back({"kanji t between ranges", Bits().Put(8, 4).Put(1, 8).Put(0x1E * 0xC0 + 0xBD, 13), 1, vellum::qr::kBadStream, ""});
    // The lead byte counts from 0xA1 for rows below 10 and from 0xA6 from there on: row 10 gives
    // 0xB0, and the low part 5 gives 0xA1 + 5 = 0xA6.
    c.push_back({"hanzi row 0 and row 10", Bits().Put(13, 4).Put(1, 4).Put(2, 8).Put(0 * 0x60 + 0, 13).Put(10 * 0x60 + 5, 13), 1, 0, "\xA1\xA1\xB0\xA6"});
    c.push_back({"hanzi h 84", Bits().Put(13, 4).Put(1, 4).Put(1, 8).Put(84 * 0x60 + 0x5D, 13), 1, 0, "\xFA\xFE"});
    // 0xA6 + 85 is 0xFB, one past the last lead byte, 0xFA, which the case before reaches.
    c.push_back({"hanzi h 85", Bits().Put(13, 4).Put(1, 4).Put(1, 8).Put(85 * 0x60, 13), 1, vellum::qr::kBadStream, ""});
    c.push_back({"hanzi subset 2", Bits().Put(13, 4).Put(2, 4).Put(1, 8).Put(0, 13), 1, vellum::qr::kBadHanziHeader, ""});
    // A mode of 0 is the terminator even at the very start: the result is a success with an empty
    // text, and the byte segment behind it is ignored.
    c.push_back({"first mode 0", Bits().Put(0, 4).Put(4, 4).Put(1, 8).Put('A', 8), 1, 0, ""});
    c.push_back({"undefined mode 6", Bits().Put(6, 4).Put(0, 12), 1, vellum::qr::kBadMode, ""});
    c.push_back({"count past end", Bits().Put(4, 4).Put(200, 8).Put('A', 8), 1, vellum::qr::kBadStream, ""});
    // In alphanumeric data under FNC1 a single percent stands for the separator 0x1d and a doubled
    // one for a percent. The characters here are X % Y % % Z, with the doubled percent split over
    // two 11-bit pairs, so the replacement must work across pairs.
    c.push_back({"fnc1 first, alnum percents",
                 Bits().Put(5, 4).Put(2, 4).Put(6, 9).Put(33 * 45 + 38, 11).Put(34 * 45 + 38, 11).Put(38 * 45 + 35, 11),
                 1, 0, "]Q3X\x1dY%Z"});
    c.push_back({"fnc1 first, byte percents are data",
                 Bits().Put(5, 4).Put(4, 4).Put(4, 8).Put('a', 8).Put('%', 8).Put('%', 8).Put(0x1d, 8), 1, 0,
                 "]Q3a%%\x1d"});
    c.push_back({"fnc1 second", Bits().Put(9, 4).Put(37, 8).Put(1, 4).Put(1, 10).Put(7, 4), 1, 0, "]Q5 37 7"});
    // The designator is written as a backslash and six digits, so a backslash in the data is
    // doubled to keep the two apart.
    c.push_back({"eci 26 byte doubles backslash", Bits().Put(7, 4).Put(0, 1).Put(26, 7).Put(4, 4).Put(2, 8).Put('\\', 8).Put('a', 8), 1, 0, "]Q2\\000026\\\\a"});
    // The leading bits 10 announce a 14-bit designator. FNC1 comes after the ECI header, yet it
    // changes the prefix at the front of the text, so the prefix depends on headers met later in
    // the stream.
    c.push_back({"eci 14-bit then fnc1", Bits().Put(7, 4).Put(2, 2).Put(900, 14).Put(5, 4).Put(1, 4).Put(1, 10).Put(4, 4), 2, 0, "]Q4\\0009004"});
    c.push_back({"eci 21-bit then fnc1 second", Bits().Put(7, 4).Put(6, 3).Put(123456, 21).Put(9, 4).Put(5, 8).Put(1, 4).Put(1, 10).Put(9, 4), 2, 0, "]Q6  5\\1234569"});
    c.push_back({"eci designator 111", Bits().Put(7, 4).Put(7, 3).Put(0, 21).Put(1, 4).Put(1, 10).Put(1, 4), 2, vellum::qr::kBadStream, ""});
    // Count widths grow at versions 10 and 27: the byte count goes from 8 to 16 bits here, and the
    // numeric count reaches 14 bits in the next case. A decoder using the narrow width would read
    // a wrong count.
    c.push_back({"byte count width of version 10", Bits().Put(4, 4).Put(1, 16).Put('Z', 8), 10, 0, "Z"});
    c.push_back({"numeric count width of version 27", Bits().Put(1, 4).Put(1, 14).Put(5, 4), 27, 0, "5"});
    return c;
}

TEST(BitStream, SegmentsHeadersAndMalformedValues) {
    for (const StreamCase& c : Cases()) {
        const Result r = Decode(c.bits, c.version);
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.text, c.text) << c.name;
    }
}

TEST(BitStream, StructuredAppendHeaderFillsTheRecord) {
    // The header holds the symbol's index and the total less one, so the field 3 is expected back
    // as a total of 4.
    const Result r = Decode(Bits().Put(3, 4).Put(2, 4).Put(3, 4).Put(0xA7, 8).Put(4, 4).Put(2, 8).Put('h', 8).Put('i', 8));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.text, "hi");
    EXPECT_EQ(r.append.present, 1);
    EXPECT_EQ(r.append.index, 2);
    EXPECT_EQ(r.append.total, 4);
    EXPECT_EQ(r.append.parity, 0xA7);
}

TEST(BitStream, StreamWithoutHeaderClearsTheAppendRecord) {
    const Result r = Decode(Bits().Put(4, 4).Put(1, 8).Put('x', 8));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.append.present, 0);
}

TEST(BitStream, TruncatedAppendHeader) {
    // Two codewords: the 20-bit header does not fit.
    const std::vector<uint8_t> bits = Bits().Put(3, 4).Put(1, 4).Put(2, 4).Put(0, 4).Padded(2);
    uint8_t* text = nullptr;
    int len = 0;
    EXPECT_EQ(vellum::qr::DecodeBitStream(1, bits.data(), 2, &text, &len, nullptr), vellum::qr::kBadStream);
    EXPECT_EQ(text, nullptr);
}

TEST(BitStream, BadArguments) {
    // Eight codewords at one byte per bit, so each call below differs from a valid one only in the
    // argument under test.
    const std::vector<uint8_t> bits(64, 0);
    uint8_t* text = nullptr;
    int len = 0;
    EXPECT_EQ(vellum::qr::DecodeBitStream(0, bits.data(), 8, &text, &len, nullptr), -5);
    EXPECT_EQ(vellum::qr::DecodeBitStream(41, bits.data(), 8, &text, &len, nullptr), -5);
    EXPECT_EQ(vellum::qr::DecodeBitStream(1, nullptr, 8, &text, &len, nullptr), -5);
    EXPECT_EQ(vellum::qr::DecodeBitStream(1, bits.data(), 0, &text, &len, nullptr), -5);
    uint8_t dummy = 0;
    text = &dummy;
    // The text pointer must be null on entry. A set one is refused, so a buffer the caller still
    // holds is not overwritten.
    EXPECT_EQ(vellum::qr::DecodeBitStream(1, bits.data(), 8, &text, &len, nullptr), -5);
}

TEST(ReadBits, Bounds) {
    const uint8_t bits[10] = {1, 0, 1, 1, 0, 0, 1, 1, 1, 0};
    int v = -1;
    EXPECT_TRUE(vellum::qr::ReadBits(bits, 10, 0, 4, &v));
    EXPECT_EQ(v, 0xB);
    // Bits 2 to 9 end exactly at the end of the stream; the same width from bit 3 would need an
    // eleventh bit and fails.
    EXPECT_TRUE(vellum::qr::ReadBits(bits, 10, 2, 8, &v));
    EXPECT_EQ(v, 0xCE);
    EXPECT_FALSE(vellum::qr::ReadBits(bits, 10, 3, 8, &v));
    EXPECT_FALSE(vellum::qr::ReadBits(bits, 10, -1, 2, &v));
    // Nine bits would fit in the ten available: it is the width that is refused, as is a width of
    // 0.
    EXPECT_FALSE(vellum::qr::ReadBits(bits, 10, 0, 9, &v));
    EXPECT_FALSE(vellum::qr::ReadBits(bits, 10, 0, 0, &v));
}

// Reed-Solomon: a block of the 1-M layout (16 data, 10 EC codewords) made by
// polynomial division, then damaged.
std::vector<uint8_t> EncodeBlock(const std::vector<uint8_t>& data, int ec);

TEST(ReedSolomon, CorrectsUpToHalfTheEcCodewordsAndNoMore) {
    std::vector<uint8_t> data(16);
    for (int i = 0; i < 16; ++i) data[i] = static_cast<uint8_t>(i * 37 + 11);
    const std::vector<uint8_t> ec = EncodeBlock(data, 10);
    const vellum::qr::BlockLayout layout{1, 16, 0, 0, 10};
    for (int errors = 0; errors <= 6; ++errors) {
        std::vector<uint8_t> d = data, e = ec;
        // The damaged positions are data 0, 10, 4 and EC 3, 9, 5, all distinct and each changed by
        // a nonzero value, so the count of errors is exact. Ten EC codewords correct five.
        for (int k = 0; k < errors; ++k) {
            if (k % 2 == 0) d[(k * 5) % 16] ^= static_cast<uint8_t>(0x5A + k);
            else e[(k * 3) % 10] ^= static_cast<uint8_t>(0x21 + k);
        }
        const int status = vellum::qr::CorrectBlocks(layout, d.data(), e.data());
        if (errors <= 5) {
            EXPECT_EQ(status, 0) << errors << " errors";
            EXPECT_EQ(d, data) << errors << " errors";
        } else {
            EXPECT_EQ(status, vellum::qr::kBlockUncorrectable) << errors << " errors";
        }
    }
}

// The block decoder skips the shared decoder for blocks whose syndromes are
// all zero: over codewords, damaged codewords and random bytes, for many
// block sizes, it must give what the shared decoder gives.
TEST(ReedSolomon, BlockDecodeMatchesTheSharedDecoder) {
    const vellum::ReedSolomonDecoder shared(8, 0x11d, 0);
    // The fixed seed repeats the same cases on every run, which the minimum counts at the end rely
    // on.
    std::mt19937 rng(9);
    int clean = 0, corrected = 0, failed = 0;
    for (int t = 0; t < 600; ++t) {
        const int e = 2 + static_cast<int>(rng() % 30), k = 1 + static_cast<int>(rng() % 120);
        std::vector<uint8_t> data(static_cast<size_t>(k));
        for (uint8_t& v : data) v = static_cast<uint8_t>(rng());
        std::vector<uint8_t> word = data;  // highest degree first: data, then EC
        const std::vector<uint8_t> ec = EncodeBlock(data, e);
        word.insert(word.end(), ec.begin(), ec.end());
        const int n = k + e;
        const int kind = t % 3;
        if (kind == 1) {
            // Up to e errors are drawn, on both sides of the e / 2 limit. A position may be hit
            // twice, so the real number can be lower.
            const int errors = 1 + static_cast<int>(rng() % static_cast<unsigned>(e));
            for (int i = 0; i < errors; ++i) word[rng() % static_cast<unsigned>(n)] ^= static_cast<uint8_t>(1 + rng() % 255);
        } else if (kind == 2) {
            for (uint8_t& v : word) v = static_cast<uint8_t>(rng());
        }
        std::vector<uint8_t> block(static_cast<size_t>(n));  // byte j: coefficient of x^j
        // RsDecodeBlock wants the lowest degree first, the reverse of word: with n = 5, word[0]
        // goes to block[4].
        for (int j = 0; j < n; ++j) block[j] = word[n - 1 - j];
        std::vector<uint8_t> expected = word;
        const bool sharedOk = shared.Correct(expected.data(), n, e) >= 0;
        const bool ok = vellum::qr::RsDecodeBlock(block.data(), n, k);
        ASSERT_EQ(ok, sharedOk) << "case " << t;
        if (!ok) {
            ++failed;
            continue;
        }
        for (int j = 0; j < n; ++j) ASSERT_EQ(block[j], expected[n - 1 - j]) << "case " << t << " byte " << j;
        // An unchanged word means the shared decoder found nothing to correct. The 200 undamaged
        // cases alone exceed the floor of 150 below.
        if (expected == word) ++clean;
        else ++corrected;
    }
    EXPECT_GT(clean, 150);
    EXPECT_GT(corrected, 50);
    EXPECT_GT(failed, 50);
}

TEST(ReedSolomon, DeinterleavesTwoGroups) {
    // 1 block of 2 data + 1 block of 3 data, 2 EC each.
    const vellum::qr::BlockLayout layout{1, 2, 1, 3, 2};
    // Codewords are taken from the blocks in turn: a A, b B, then C from the longer block alone.
    // The EC codewords follow the same way, so 1 3 2 4 comes apart as 1 2 and 3 4.
    const uint8_t interleaved[9] = {'a', 'A', 'b', 'B', 'C', 1, 3, 2, 4};
    uint8_t data[5], ec[4];
    ASSERT_EQ(vellum::qr::DeinterleaveBlocks(layout, interleaved, data, ec), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), 5), "abABC");
    EXPECT_EQ(ec[0], 1);
    EXPECT_EQ(ec[1], 2);
    EXPECT_EQ(ec[2], 3);
    EXPECT_EQ(ec[3], 4);
}

// Systematic RS encoding with generator prod (x - alpha^i), i = 0..ec-1.
std::vector<uint8_t> EncodeBlock(const std::vector<uint8_t>& data, int ec) {
    // Multiplies in GF(256) by shift and xor, reducing by 0x11d whenever a reaches 0x100:
    // mul(0x80, 2) gives 0x100 ^ 0x11d = 0x1d.
    auto mul = [](int a, int b) {
        int r = 0;
        while (b) {
            if (b & 1) r ^= a;
            a <<= 1;
            if (a & 0x100) a ^= 0x11d;
            b >>= 1;
        }
        return r;
    };
    // Coefficients stand highest degree first. Each round multiplies by (x - root), where minus is
    // xor: for ec = 2, {1} becomes {1, 1} and then {1, 3, 2}.
    std::vector<int> g{1};
    int root = 1;
    for (int i = 0; i < ec; ++i) {
        std::vector<int> next(g.size() + 1, 0);
        for (size_t j = 0; j < g.size(); ++j) {
            next[j] ^= g[j];
            next[j + 1] ^= mul(g[j], root);
        }
        g = next;
        root = mul(root, 2);
    }
    std::vector<int> rem(data.begin(), data.end());
    // The added zeros multiply the data by x^ec, making room for the remainder.
    rem.resize(data.size() + ec, 0);
    for (size_t i = 0; i < data.size(); ++i) {
        const int coef = rem[i];
        if (coef == 0) continue;
        // Starts at 1 because g[0] is 1 and would only clear rem[i], which is not read again. The
        // data part therefore keeps leftovers, and just the last ec values are returned.
        for (size_t j = 1; j < g.size(); ++j) rem[i + j] ^= mul(g[j], coef);
    }
    return std::vector<uint8_t>(rem.begin() + static_cast<long>(data.size()), rem.end());
}

}  // namespace
