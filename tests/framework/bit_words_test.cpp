/*
 * Checks two 64-bit helpers against answers worked out one bit at a time. Inputs come from
 * generators with fixed seeds, so a failing block or row comes back on the next run. The transpose
 * works in place, so each block is copied first and the original stays as the reference.
 */
#include "decoders/framework/bit_words.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// Blocks that show a swapped pair or a round left out: random bits, a single
// bit in every place, full rows and full columns.
TEST(BitWords, Transpose64MovesEveryBitAcrossTheDiagonal) {
    std::mt19937_64 random(7);
    std::vector<std::vector<uint64_t>> blocks;
    for (int k = 0; k < 8; ++k) {
        std::vector<uint64_t> b(64);
        for (auto& w : b) w = random();
        blocks.push_back(b);
    }
    for (int r = 0; r < 64; r += 9)
        for (int c = 0; c < 64; c += 5) {
            std::vector<uint64_t> b(64, 0);
            b[r] = uint64_t{1} << c;
            blocks.push_back(b);
        }
    std::vector<uint64_t> row(64, 0), column(64, uint64_t{1} << 13);
    row[40] = ~uint64_t{0};
    blocks.push_back(row);
    blocks.push_back(column);
    for (const auto& b : blocks) {
        uint64_t a[64];
        for (int i = 0; i < 64; ++i) a[i] = b[i];
        Transpose64(a);
        // Bit c of row r must land in bit r of row c: the full row 40 becomes bit 40 of all 64
        // words.
        for (int r = 0; r < 64; ++r)
            for (int c = 0; c < 64; ++c) ASSERT_EQ((a[c] >> r) & 1, (b[r] >> c) & 1) << "row " << r << " column " << c;
    }
}

TEST(BitWords, NonZeroBitsOfEveryLength) {
    std::mt19937 random(3);
    uint8_t row[64];
    for (int n = 0; n <= 64; ++n) {
        for (int trial = 0; trial < 4; ++trial) {
            for (auto& v : row) v = (random() % 3 == 0) ? 0 : static_cast<uint8_t>(random());
            uint64_t want = 0;
            // Widened before the shift, since i reaches 63; n = 0 wants an empty mask.
            for (int i = 0; i < n; ++i) want |= static_cast<uint64_t>(row[i] != 0) << i;
            EXPECT_EQ(NonZeroBits(row, n), want) << "n " << n;
        }
    }
}

}  // namespace
