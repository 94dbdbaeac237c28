// Module-matrix decoding against symbols rendered by libzint: every version
// and EC level (which checks every row of the block table and the alignment
// positions), every mask, and damaged format information.
#include "decoders/qr/qr_matrix_decode.h"
#include "decoders/qr/qr_status.h"
#include "decoders/qr/qr_tables.h"
#include "tests/support/symbol_render.h"

#include <gtest/gtest.h>

#include <cstring>
#include <zint.h>

#include <cstdlib>
#include <string>

namespace {

using vellum::qr::AppendInfo;
using vellum::qr::DecodeQrModuleMatrix;

struct Decoded {
    int status = 0;
    std::string text;
    AppendInfo append{};
};

Decoded DecodeMatrix(std::vector<uint8_t> modules, int version) {
    Decoded d;
    uint8_t* text = nullptr;
    int length = -1;
    d.status = DecodeQrModuleMatrix(modules.data(), version, &text, &length, &d.append);
    if (d.status == 0) {
        d.text.assign(reinterpret_cast<char*>(text), static_cast<size_t>(length));
        EXPECT_EQ(text[length], 0);
    } else {
        EXPECT_EQ(text, nullptr);
    }
    std::free(text);
    return d;
}

// A payload that fills most of the symbol's data capacity in byte mode.
std::string Payload(int version, int level) {
    const int capacity = vellum::qr::DataCodewordCount(version, level);
    const int header = version <= 9 ? 2 : 3;
    const int n = capacity - header;
    std::string s;
    for (int i = 0; i < n; ++i) s.push_back(static_cast<char>('a' + (i * 7 + version + level) % 26));
    return s;
}

// Raw data-module capacity of a version, in codewords (the symbol's total).
int TotalCodewords(int v) {
    const int n = 4 * v + 17;
    int modules = n * n - 3 * 64 - 2 * (n - 16) - 31;  // finders, timing, format + dark
    if (v >= 2) {
        const int k = v / 7 + 2;
        modules -= (k * k - 3) * 25 - (k - 2) * 2 * 5;  // alignment, minus timing overlap
    }
    if (v >= 7) modules -= 36;
    return modules / 8;
}

TEST(BlockTable, EveryRowFillsItsSymbol) {
    for (int v = 1; v <= 40; ++v) {
        for (int level = 0; level < 4; ++level) {
            vellum::qr::BlockLayout l{};
            ASSERT_EQ(vellum::qr::BlockStructure(v, level, &l), 0);
            const int data = l.g1Blocks * l.g1Data + l.g2Blocks * l.g2Data;
            const int ec = (l.g1Blocks + l.g2Blocks) * l.ecPerBlock;
            EXPECT_EQ(data, vellum::qr::DataCodewordCount(v, level));
            EXPECT_EQ(ec, vellum::qr::EcCodewordCount(v, level));
            EXPECT_EQ(data + ec, TotalCodewords(v)) << "version " << v << " level " << level;
        }
    }
    vellum::qr::BlockLayout l{};
    EXPECT_EQ(vellum::qr::BlockStructure(41, 0, &l), -5);
    EXPECT_EQ(vellum::qr::BlockStructure(1, 4, &l), -5);
}

// zint's EC option: 1 = L, 2 = M, 3 = Q, 4 = H.
class EveryVersionAndLevel : public ::testing::TestWithParam<int> {};

TEST_P(EveryVersionAndLevel, FullSymbolDecodes) {
    const int v = GetParam();
    for (int level = 0; level < 4; ++level) {
        vt::ZintOptions o;
        o.option1 = level + 1;
        o.option2 = v;
        const std::string data = Payload(v, level);
        const vt::SymbolMatrix m = vt::MustEncode(BARCODE_QRCODE, data, o);
        ASSERT_EQ(m.width, 4 * v + 17);
        const Decoded d = DecodeMatrix(m.modules, v);
        EXPECT_EQ(d.status, 0) << "version " << v << " level " << level;
        EXPECT_EQ(d.text, data) << "version " << v << " level " << level;
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, EveryVersionAndLevel, ::testing::Range(1, 41));

TEST(MatrixDecode, EveryMask) {
    for (int mask = 0; mask < 8; ++mask) {
        vt::ZintOptions o;
        o.option2 = 5;
        o.option3 = (mask + 1) << 8;
        const vt::SymbolMatrix m = vt::MustEncode(BARCODE_QRCODE, "MASK TEST 0123", o);
        std::vector<uint8_t> mm = m.modules;
        int level = -1, got = -1;
        ASSERT_EQ(vellum::qr::ReadFormatInformation(mm.data(), m.width, &level, &got), 0);
        EXPECT_EQ(got, mask);
        EXPECT_EQ(DecodeMatrix(m.modules, 5).text, "MASK TEST 0123") << "mask " << mask;
    }
}

TEST(MatrixDecode, FormatCopyOneDamaged) {
    vt::ZintOptions o;
    o.option2 = 1;
    const vt::SymbolMatrix m = vt::MustEncode(BARCODE_QRCODE, "FORMAT", o);
    const int n = m.width;
    // Copy 1 modules in bit order 0..14.
    const int rows[15] = {0, 1, 2, 3, 4, 5, 7, 8, 8, 8, 8, 8, 8, 8, 8};
    const int cols[15] = {8, 8, 8, 8, 8, 8, 8, 8, 7, 5, 4, 3, 2, 1, 0};
    // Up to three wrong bits are corrected in copy 1; four and five are
    // beyond its reach for this symbol and copy 2 takes over. (Six or more may
    // come within three bits of another format word and be accepted wrongly.)
    for (int wrong = 1; wrong <= 5; ++wrong) {
        std::vector<uint8_t> mm = m.modules;
        for (int k = 0; k < wrong; ++k) mm[rows[k] * n + cols[k]] ^= 1;
        EXPECT_EQ(DecodeMatrix(mm, 1).text, "FORMAT") << wrong << " wrong bits in copy 1";
    }
    // Both copies destroyed beyond repair.
    std::vector<uint8_t> mm = m.modules;
    for (int k = 0; k < 15; ++k) {
        mm[rows[k] * n + cols[k]] ^= (k % 2 == 0) ? 1 : 0;
        const int r2 = k < 8 ? 8 : n - 15 + k;
        const int c2 = k < 8 ? n - 1 - k : 8;
        mm[r2 * n + c2] ^= (k % 2 == 0) ? 1 : 0;
    }
    EXPECT_EQ(DecodeMatrix(mm, 1).status, vellum::qr::kFormatUncorrectable);
}

// Outcomes are kept per word once computed: every word of 15 bits, asked
// twice (the second answer comes from the table), gives the same answer and
// bits; a value other than 0 and 1 (only its low bit counts) bypasses the
// table and keeps its other bits.
TEST(FormatBits, EveryWordCorrectsTheSameWayTwice) {
    int corrected = 0;
    for (int word = 0; word < (1 << 15); ++word) {
        uint8_t a[15], b[15], c[15];
        for (int k = 0; k < 15; ++k) a[k] = b[k] = static_cast<uint8_t>((word >> k) & 1);
        const bool first = vellum::qr::CorrectFormatBits(a);
        const bool second = vellum::qr::CorrectFormatBits(b);
        ASSERT_EQ(first, second) << word;
        ASSERT_EQ(0, std::memcmp(a, b, sizeof a)) << word;
        if (first) ++corrected;
        if (word % 97 == 0) {
            for (int k = 0; k < 15; ++k) c[k] = static_cast<uint8_t>(((word >> k) & 1) | 2);
            ASSERT_EQ(vellum::qr::CorrectFormatBits(c), first) << word;
            for (int k = 0; k < 15; ++k) ASSERT_EQ(c[k], a[k] | 2) << word << " bit " << k;
        }
    }
    // Words within three bits of one of the 32 codewords: 32 * 576.
    EXPECT_GE(corrected, 32 * 576);
}

TEST(FormatBits, CorrectsUpToThreeErrorsInEveryWord) {
    // All 32 format codewords (BCH(15,5), generator x^10+x^8+x^5+x^4+x^2+x+1).
    for (int data = 0; data < 32; ++data) {
        int word = data << 10;
        for (int i = 14; i >= 10; --i)
            if (word & (1 << i)) word ^= 0x537 << (i - 10);
        word |= data << 10;
        for (int e1 = 0; e1 < 15; e1 += 4) {
            for (int e2 = e1 + 1; e2 < 15; e2 += 5) {
                for (int e3 = e2 + 1; e3 < 15; e3 += 3) {
                    uint8_t f[15];
                    for (int k = 0; k < 15; ++k) f[k] = (word >> k) & 1;
                    f[e1] ^= 1;
                    f[e2] ^= 1;
                    f[e3] ^= 1;
                    ASSERT_TRUE(vellum::qr::CorrectFormatBits(f));
                    int got = 0;
                    for (int k = 0; k < 15; ++k) got |= f[k] << k;
                    EXPECT_EQ(got, word) << data << " " << e1 << " " << e2 << " " << e3;
                }
            }
        }
    }
}

TEST(MatrixDecode, BadArguments) {
    std::vector<uint8_t> m(21 * 21, 0);
    uint8_t* text = nullptr;
    int len = 0;
    EXPECT_EQ(DecodeQrModuleMatrix(nullptr, 1, &text, &len, nullptr), -5);
    EXPECT_EQ(DecodeQrModuleMatrix(m.data(), 0, &text, &len, nullptr), -5);
    EXPECT_EQ(DecodeQrModuleMatrix(m.data(), 41, &text, &len, nullptr), -5);
    uint8_t dummy = 0;
    text = &dummy;
    EXPECT_EQ(DecodeQrModuleMatrix(m.data(), 1, &text, &len, nullptr), -5);
    EXPECT_EQ(text, &dummy);
}

TEST(MatrixDecode, FunctionModulesOfVersionSevenAreNotData) {
    vt::ZintOptions o;
    o.option2 = 7;
    o.option1 = 1;
    const std::string data = Payload(7, 0);
    const vt::SymbolMatrix m = vt::MustEncode(BARCODE_QRCODE, data, o);
    const int n = m.width;
    std::vector<uint8_t> mm = m.modules;
    // Flip the dark module and both version blocks: the data stays intact
    // (they are not read as data), only the function modules change.
    mm[(n - 8) * n + 8] ^= 1;
    for (int r = 0; r < 6; ++r)
        for (int c = n - 11; c <= n - 9; ++c) {
            mm[r * n + c] ^= 1;
            mm[c * n + r] ^= 1;
        }
    // With zero errors the RS correction returns the same text; a fault that
    // read these as data would put up to 37 bit errors into a few blocks.
    const Decoded d = DecodeMatrix(mm, 7);
    EXPECT_EQ(d.status, 0);
    EXPECT_EQ(d.text, data);
}

}  // namespace
