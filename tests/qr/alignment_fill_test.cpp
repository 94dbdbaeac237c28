// The bounded region fill of the alignment search against the plain fill:
// seeding every pixel of a window in turn, both accept the same regions with
// the same count, sums and box, and reject the same seeds.
#include "decoders/qr/qr_alignment_fill.h"
#include "decoders/qr/qr_region_fill.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using namespace vellum::qr;

struct Accepted {
    int seedX, seedY;
    int64_t count, sx, sy;
    int minX, minY, maxX, maxY;
    bool operator==(const Accepted&) const = default;
};

// Seeds every pixel holding `seed` in row order, as the search's rings do,
// and keeps the regions within the limits.
std::vector<Accepted> Regions(std::vector<uint8_t> win, int w, int h, uint8_t seed, const BoundedFill& f, bool bounded) {
    DynArray stack, spans;
    EXPECT_TRUE(DynArrayInit(&stack, sizeof(Point)));
    EXPECT_TRUE(DynArrayInit(&spans, sizeof(FillSpan)));
    std::vector<Accepted> out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (win[y * w + x] != seed) continue;
            RegionSums r;
            if (bounded) {
                const int status = FillRegionBounded(win.data(), w, h, x, y, f, &stack, &spans, &r);
                EXPECT_GE(status, 0);
                if (status == 0) continue;
            } else {
                EXPECT_TRUE(FillRegionSums(win.data(), w, h, x, y, f.value, f.value, false, &stack, &r));
            }
            if (r.box.maxX - r.box.minX > f.widthLimit || r.box.maxY - r.box.minY > f.heightLimit) continue;
            out.push_back(Accepted{x, y, r.count, r.sx, r.sy, r.box.minX, r.box.minY, r.box.maxX, r.box.maxY});
        }
    DynArrayFree(&stack);
    DynArrayFree(&spans);
    return out;
}

TEST(AlignmentFill, AcceptsWhatThePlainFillAcceptsAndNothingElse) {
    std::mt19937 rng(15);
    const int w = 48, h = 40;
    int accepted = 0, compared = 0;
    for (int round = 0; round < 40; ++round) {
        // Blobs of every size: dark density from sparse to nearly solid.
        const int density = 20 + round * 2;
        std::vector<uint8_t> win(w * h);
        for (uint8_t& v : win) v = static_cast<int>(rng() % 100) < density ? 0 : 255;
        ASSERT_TRUE(TwoValuedWindow(win.data(), w * h));
        const double limit = 2.0 + round % 9;
        const BoundedFill dark{255, 254, limit, limit + 1};
        const BoundedFill light{0, 1, 2 * limit, 2 * limit};
        const auto plainDark = Regions(win, w, h, 0, dark, false);
        EXPECT_EQ(Regions(win, w, h, 0, dark, true), plainDark) << "round " << round;
        const auto plainLight = Regions(win, w, h, 255, light, false);
        EXPECT_EQ(Regions(win, w, h, 255, light, true), plainLight) << "round " << round;
        accepted += static_cast<int>(plainDark.size() + plainLight.size());
        ++compared;
    }
    EXPECT_GT(accepted, 100);
    EXPECT_EQ(compared, 40);
}

TEST(AlignmentFill, OnlyWindowsOfZeroAndFullAreBounded) {
    std::vector<uint8_t> win = {0, 255, 255, 0};
    EXPECT_TRUE(TwoValuedWindow(win.data(), 4));
    win[2] = 254;
    EXPECT_FALSE(TwoValuedWindow(win.data(), 4));
}

}  // namespace
