// The tracking's step to the next line picks, from one word of mark bytes,
// the first of j, j - 1, j - 2, j + 1, j + 2 holding a bit: it must pick
// what the plain search in that order picks, whatever the other bits and the
// bytes past the five hold.
#include "decoders/qr/qr_next_mark.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace {

int PlainNextMark(const uint8_t* marks, int j, uint8_t bit) {
    constexpr int kOrder[5] = {0, -1, -2, 1, 2};
    for (int d : kOrder)
        if (marks[j + d] & bit) return j + d;
    return -1;
}

TEST(NextMark, PicksWhatThePlainSearchPicksForEveryPattern) {
    constexpr uint8_t kBits[] = {128, 64, 32, 16};
    std::mt19937 random(7);
    uint8_t line[16];
    const int j = 4;  // line[2 .. 11] is the word read
    for (uint8_t bit : kBits)
        for (int pattern = 0; pattern < 32; ++pattern)
            for (int trial = 0; trial < 8; ++trial) {
                // Other bits anywhere, the bit itself only where the pattern
                // puts it among the five, and anywhere past them.
                for (uint8_t& b : line) b = static_cast<uint8_t>(random() & ~bit);
                for (int d = -2; d <= 2; ++d)
                    if (pattern & (1 << (d + 2))) line[j + d] |= bit;
                for (int past = j + 3; past < 16; ++past)
                    if (random() & 1) line[past] |= bit;
                if (trial & 1) line[j - 3] |= bit;
                const int expected = PlainNextMark(line, j, bit);
                ASSERT_EQ(vellum::qr::NextMark(line, j, bit), expected)
                    << "bit " << int(bit) << " pattern " << pattern << " trial " << trial;
                ASSERT_EQ(expected < 0, pattern == 0);
            }
}

}  // namespace
