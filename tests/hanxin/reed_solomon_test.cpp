/*
 * Checks the Galois field tables and the Reed-Solomon decoder, with symbols of 4 and 8 bits. The
 * parameterized test encodes random data, damages a set number of symbols, flattens the word with
 * ToBits and decodes it in place. The bits must then equal the undamaged word or, beyond the
 * correction limit, be exactly what went in. The last test runs the decoder for structural
 * information over every pair of wrong symbols in one word.
 */
#include "decoders/hanxin/reed_solomon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "tests/hanxin/hanxin_test_util.h"

namespace {

using hx::GaloisField;
using hx::RsDecoder;

// Writes one bit per byte, highest bit of each symbol first: 9 with m = 4 becomes 1, 0, 0, 1.
std::vector<uint8_t> ToBits(const std::vector<int>& symbols, int m) {
    std::vector<uint8_t> bits;
    for (int s : symbols)
        for (int b = m - 1; b >= 0; --b) bits.push_back(static_cast<uint8_t>((s >> b) & 1));
    return bits;
}

TEST(GaloisFieldTest, TablesFollowTheFieldPolynomials) {
    const GaloisField f4(4), f8(8);
    EXPECT_EQ(f4.Exp(4), 0x3);   // x^4 = x + 1
    EXPECT_EQ(f8.Exp(8), 0x63);  // x^8 = x^6 + x^5 + x + 1
    for (const GaloisField* f : {&f4, &f8}) {
        const int q = f->size() - 1;
        // Zero has no logarithm, so q, one past the largest real exponent, stands in for it in
        // both directions: 15 in the 16-element field.
        EXPECT_EQ(f->Exp(q), 0);
        EXPECT_EQ(f->Log(0), q);
        std::vector<bool> seen(static_cast<size_t>(f->size()), false);
        for (int i = 0; i < q; ++i) {
            EXPECT_EQ(f->Log(f->Exp(i)), i);
            EXPECT_FALSE(seen[static_cast<size_t>(f->Exp(i))]) << "alpha is not primitive";
            seen[static_cast<size_t>(f->Exp(i))] = true;
        }
        for (int a = 1; a < f->size(); ++a) {
            EXPECT_EQ(f->Divide(f->Multiply(a, 7), 7), a);
            // Dividing by zero gives -1, which cannot be mistaken for a field element.
            EXPECT_EQ(f->Divide(a, 0), -1);
            EXPECT_EQ(f->Divide(0, a), 0);
        }
    }
}

// A code with twoT check symbols corrects twoT / 2 wrong ones: 20 allow 10 errors, while 22 allow
// 11, so 12 must fail.
struct RsCase {
    int m, dataSymbols, twoT, errors;
    bool correctable;
};

class RsDecodeTest : public testing::TestWithParam<RsCase> {};

TEST_P(RsDecodeTest, CorrectsUpToTErrorsAndLeavesBitsOnFailure) {
    const RsCase c = GetParam();
    const RsDecoder dec(c.m);
    std::mt19937 rng(static_cast<unsigned>(c.m * 1000 + c.dataSymbols * 10 + c.errors));
    for (int trial = 0; trial < 20; ++trial) {
        std::vector<int> data(static_cast<size_t>(c.dataSymbols));
        for (int& d : data) d = static_cast<int>(rng() % static_cast<unsigned>(dec.field().size()));
        const std::vector<int> word = hxt::RsEncode(c.m, data, c.twoT);
        const std::vector<uint8_t> clean = ToBits(word, c.m);
        std::vector<int> damaged = word;
        std::vector<size_t> positions(word.size());
        for (size_t i = 0; i < positions.size(); ++i) positions[i] = i;
        // Taking the first entries of a shuffled list gives distinct positions, so no two errors
        // fall on the same symbol.
        std::shuffle(positions.begin(), positions.end(), rng);
        for (int e = 0; e < c.errors; ++e) {
            // The flip is never 0, so the XOR is sure to change the symbol.
            const int flip = 1 + static_cast<int>(rng() % static_cast<unsigned>(dec.field().size() - 1));
            damaged[positions[static_cast<size_t>(e)]] ^= flip;
        }
        std::vector<uint8_t> bits = ToBits(damaged, c.m);
        const std::vector<uint8_t> before = bits;
        const bool ok = dec.Decode(bits.data(), static_cast<int>(bits.size()), c.m * c.twoT);
        if (c.correctable) {
            ASSERT_TRUE(ok) << "trial " << trial;
            EXPECT_EQ(bits, clean);
        } else {
            ASSERT_FALSE(ok) << "trial " << trial;
            EXPECT_EQ(bits, before);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Codes, RsDecodeTest,
                         testing::Values(RsCase{4, 3, 4, 0, true}, RsCase{4, 3, 4, 1, true},
                                         RsCase{4, 3, 4, 2, true}, RsCase{8, 21, 4, 2, true},
                                         RsCase{8, 105, 20, 10, true}, RsCase{8, 18, 28, 14, true},
                                         RsCase{8, 114, 22, 12, false}, RsCase{8, 33, 30, 16, false}));

TEST(RsDecodeTest, StructureDecoderCorrectsEveryPairOfWrongSymbols) {
    const RsDecoder& dec = hx::StructureRsDecoder();
    const std::vector<int> word = hxt::RsEncode(4, {0x4, 0x1, 0x9}, 4);
    const std::vector<uint8_t> clean = ToBits(word, 4);
    for (size_t i = 0; i < word.size(); ++i)
        for (size_t j = i + 1; j < word.size(); ++j) {
            std::vector<int> d = word;
            d[i] ^= 0x5;
            d[j] ^= 0xF;
            std::vector<uint8_t> bits = ToBits(d, 4);
            // The lengths are in bits: seven symbols of 4 bits make 28, and the four check symbols
            // among them 16.
            ASSERT_TRUE(dec.Decode(bits.data(), 28, 16)) << i << "," << j;
            EXPECT_EQ(bits, clean);
        }
}

}  // namespace
