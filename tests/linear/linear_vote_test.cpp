// Voting across scan lines: a leader that settled on a wrong value must still
// be overturned by the lines that follow, at any position of the symbol.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "tests/linear/linear_test_util.h"

namespace {

// An EAN-13 frame whose second right-hand character shows another digit in
// two horizontal bands: the first lines of every sweep cross the character
// there, so they settle every position, that one on the wrong digit, and the
// check digit fails until the clean lines that follow outvote it.
TEST(LinearVote, SettledWrongLeaderIsOverturned) {
    vt::Placement place;
    place.modulePx = 3.0;
    place.barHeightPx = 120;
    const vt::GreyImage clean = lt::Render(BARCODE_EANX, "400638133393", place);
    const vt::GreyImage other = lt::Render(BARCODE_EANX, "400638135393", place);
    ASSERT_EQ(clean.width, other.width);
    // The columns of the altered character: the first run of columns in which
    // the two frames differ (the check characters differ further right).
    const int row = clean.height / 2;
    int x0 = -1, x1 = -1;
    for (int x = 0; x < clean.width; ++x) {
        const bool differs = std::abs(clean.at(x, row) - other.at(x, row)) > 40;
        if (differs && x0 < 0) x0 = x;
        if (differs) x1 = x;
        if (!differs && x0 >= 0 && x - x1 > 6) break;
    }
    ASSERT_GT(x0, 0);
    ASSERT_LT(x1 - x0, 7 * 3 + 3);
    // Bars run from y = 180 to 300. The first lines of each sweep cross the
    // character in one of these bands: the level ones one sixth down, the two
    // slanted sweeps a little lower and around the middle.
    vt::GreyImage frame = clean;
    for (const auto& band : {std::pair{196, 220}, std::pair{230, 250}})
        for (int y = band.first; y < band.second; ++y)
            for (int x = x0 - 1; x <= x1 + 1; ++x) frame.at(x, y) = other.at(x, y);
    const LinearParams params = lt::DefaultParams();
    const lt::Decoded d = lt::Decode(frame, &params);
    EXPECT_EQ(d.status, 0);
    EXPECT_EQ(d.text, "4006381333931");
}

}  // namespace
