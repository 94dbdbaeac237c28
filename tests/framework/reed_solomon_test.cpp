// The shared GF(2^m) Reed-Solomon decoder on the three codes the modules use
// (QR, Han Xin, Data Matrix) and a small field: every error count up to the
// capacity is corrected, one more is refused or at least never reported as
// the original word, and a refused word is left untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "decoders/framework/reed_solomon.h"

namespace {

struct Code {
    const char* name;
    int m;
    unsigned polynomial;
    int firstRoot;
    int n;
    int checks;
};

// Systematic encoding: data followed by the remainder of data * x^checks
// divided by the generator with roots alpha^firstRoot ...
std::vector<uint8_t> Encode(const vellum::GaloisField& f, int firstRoot, const std::vector<uint8_t>& data, int checks) {
    std::vector<int> g{1};
    for (int i = 0; i < checks; ++i) {
        std::vector<int> next(g.size() + 1, 0);
        const int root = f.Power(firstRoot + i);
        for (size_t j = 0; j < g.size(); ++j) {
            next[j] ^= g[j];
            next[j + 1] ^= f.Multiply(g[j], root);
        }
        g = next;
    }
    std::vector<int> rem(static_cast<size_t>(checks), 0);
    for (uint8_t d : data) {
        const int factor = d ^ rem[0];
        rem.erase(rem.begin());
        rem.push_back(0);
        for (int j = 0; j < checks; ++j) rem[static_cast<size_t>(j)] ^= f.Multiply(factor, g[static_cast<size_t>(j + 1)]);
    }
    std::vector<uint8_t> word = data;
    for (int r : rem) word.push_back(static_cast<uint8_t>(r));
    return word;
}

class SharedReedSolomon : public ::testing::TestWithParam<Code> {};

TEST_P(SharedReedSolomon, CorrectsUpToCapacityAndNoFurther) {
    const Code& c = GetParam();
    const vellum::ReedSolomonDecoder dec(c.m, c.polynomial, c.firstRoot);
    std::mt19937 rng(42);
    const int mask = (1 << c.m) - 1;
    for (int trial = 0; trial < 20; ++trial) {
        std::vector<uint8_t> data(static_cast<size_t>(c.n - c.checks));
        for (uint8_t& d : data) d = static_cast<uint8_t>(rng() & static_cast<unsigned>(mask));
        const std::vector<uint8_t> word = Encode(dec.field(), c.firstRoot, data, c.checks);
        std::vector<uint8_t> clean = word;
        ASSERT_EQ(dec.Correct(clean.data(), c.n, c.checks), 0) << c.name;

        for (int errors = 1; errors <= c.checks / 2 + 1; ++errors) {
            std::vector<uint8_t> bad = word;
            std::vector<int> pos(static_cast<size_t>(c.n));
            for (int i = 0; i < c.n; ++i) pos[static_cast<size_t>(i)] = i;
            std::shuffle(pos.begin(), pos.end(), rng);
            for (int e = 0; e < errors; ++e)
                bad[static_cast<size_t>(pos[static_cast<size_t>(e)])] ^= static_cast<uint8_t>(1 + rng() % static_cast<unsigned>(mask));
            const std::vector<uint8_t> before = bad;
            const int fixed = dec.Correct(bad.data(), c.n, c.checks);
            if (errors <= c.checks / 2) {
                EXPECT_EQ(fixed, errors) << c.name << " errors " << errors;
                EXPECT_EQ(bad, word) << c.name << " errors " << errors;
            } else {
                EXPECT_NE(bad, word) << c.name << ": beyond capacity cannot give the sent word";
                if (fixed < 0) {
                    EXPECT_EQ(bad, before) << c.name << ": a refused word is left as it was";
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Codes, SharedReedSolomon,
    ::testing::Values(Code{"qr", 8, 0x11d, 0, 70, 18}, Code{"hanxin_data", 8, 0x163, 1, 60, 24},
                      Code{"hanxin_structure", 4, 0x13, 1, 7, 4}, Code{"datamatrix", 8, 0x12d, 1, 218, 62},
                      Code{"datamatrix_small", 8, 0x12d, 1, 8, 5}),
    [](const ::testing::TestParamInfo<Code>& info) { return std::string(info.param.name); });

TEST(SharedReedSolomonArguments, BadArgumentsAreRefused) {
    const vellum::ReedSolomonDecoder dec(4, 0x13, 1);
    uint8_t w[20] = {0};
    EXPECT_EQ(dec.Correct(nullptr, 5, 2), -1);
    EXPECT_EQ(dec.Correct(w, 16, 2), -1);  // longer than the field allows
    EXPECT_EQ(dec.Correct(w, 5, 6), -1);   // more checks than symbols
    w[0] = 16;                             // not a GF(16) symbol
    EXPECT_EQ(dec.Correct(w, 5, 2), -1);
}

}  // namespace
