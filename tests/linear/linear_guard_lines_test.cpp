// The guard search along the half lines from the boundaries to the middle:
// half lines that repeat the last line's samples or widths (an upright
// symbol) add the last line's hits, each at its own line's point.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "decoders/linear/guard_search.h"
#include "decoders/linear/linear_work.h"
#include "decoders/linear/locate.h"
#include "decoders/linear/symbology.h"
#include "tests/linear/linear_test_util.h"

namespace {

using namespace vellum::linear;

TEST(LinearGuardLines, RepeatedHalfLinesHitAtTheirOwnPoints) {
    // Upright: every half line alike; turned: lines that differ.
    for (double angle : {0.0, 5.0}) {
        vt::Placement pl;
        pl.modulePx = 2.5;
        pl.angleDeg = angle;
        pl.barHeightPx = 150;
        const vt::GreyImage f = lt::Render(BARCODE_CODE128, "GUARD-LINES-7", pl);
        SymbologyEntry* table = SymbologyTable();
        for (int i = 0; i < kSymbologyCount; ++i) table[i].enabled = true;
        DirectionTable dir;
        BuildDirectionTable(&dir);
        Boundary left{}, right{};
        ASSERT_EQ(LocateSymbol(f.pixels.data(), f.width, f.height, f.width, dir, &left, &right), 0);
        LinearWork work;
        ASSERT_TRUE(work.Allocate(f.width, f.height));
        EXPECT_EQ(FindGuardHits(work.hits, f.pixels.data(), f.width, f.height, f.width, 0, left,
                                right, work.guard),
                  0);
        // Start patterns from the left, stop patterns read backwards from the
        // right: found on many half lines, at points along the whole bar height.
        for (int list : {0, 2}) {
            const auto* h = static_cast<const GuardHit*>(work.hits[list].data);
            const int count = work.hits[list].count;
            std::set<int> ys;
            int code128 = 0;
            for (int i = 0; i < count; ++i) {
                ys.insert(h[i].y);
                code128 += h[i].code == kCodeCode128;
            }
            EXPECT_GE(code128, 10) << "angle " << angle << " list " << list;
            ASSERT_GE(ys.size(), 10u) << "angle " << angle << " list " << list;
            EXPECT_GE(*ys.rbegin() - *ys.begin(), 100) << "angle " << angle << " list " << list;
        }
        work.Release();
    }
}

}  // namespace
