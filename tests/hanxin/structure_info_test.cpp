// Checking and decoding of the structural-information word.
#include "decoders/hanxin/structure_info.h"

#include <gtest/gtest.h>

#include "decoders/framework/containers.h"
#include "decoders/hanxin/cell_binarize.h"
#include "decoders/hanxin/locate_points.h"
#include "tests/hanxin/hanxin_test_util.h"

namespace {

TEST(StructureWordTest, DecodesVersionLevelAndMask) {
    for (int v : {1, 2, 17, 84})
        for (int level = 0; level < 4; ++level)
            for (int mask = 0; mask < 4; ++mask) {
                // StructureWord is given the version plus 20, and decoding has to take the 20 off
                // again: version 84 goes in as 104 and comes back as 84.
                const std::vector<uint8_t> w = hxt::StructureWord(v + 20, level, mask);
                hx::StructureInfo info;
                ASSERT_EQ(hx::DecodeStructureWord(w.data(), &info), 0);
                EXPECT_EQ(info.version, v);
                EXPECT_EQ(info.level, level);
                EXPECT_EQ(info.mask, mask);
            }
}

// Goes through all 21 pairs of the seven 4-bit symbols, so that correction cannot depend on where
// the two errors fall.
TEST(StructureWordTest, TwoWrongSymbolsAreCorrected) {
    const std::vector<uint8_t> clean = hxt::StructureWord(33 + 20, 2, 1);
    for (int s1 = 0; s1 < 7; ++s1)
        for (int s2 = s1 + 1; s2 < 7; ++s2) {
            std::vector<uint8_t> w = clean;
            w[static_cast<size_t>(4 * s1)] ^= 1;
            // Two flipped bits within one symbol still make a single symbol error: w has three
            // wrong bits but two wrong symbols. With s2 = 6 these are bits 27 and 25.
            w[static_cast<size_t>(4 * s2 + 3)] ^= 1;
            w[static_cast<size_t>(4 * s2 + 1)] ^= 1;
            hx::StructureInfo info;
            ASSERT_EQ(hx::DecodeStructureWord(w.data(), &info), 0) << s1 << "," << s2;
            EXPECT_EQ(info.version, 33);
            EXPECT_EQ(info.level, 2);
            EXPECT_EQ(info.mask, 1);
        }
}

TEST(StructureWordTest, UnreadableValues) {
    // Unreadable values read as 0. Version 20 + 20 = 40 = 0010 1000: the bits
    // that are 0 may be unreadable without changing the word.
    const std::vector<uint8_t> clean = hxt::StructureWord(40, 0, 0);
    std::vector<int> zeros;
    for (int i = 0; i < 34; ++i)
        if (clean[static_cast<size_t>(i)] == 0) zeros.push_back(i);
    // zeros[8] is read below, so nine zero entries must exist.
    ASSERT_GE(zeros.size(), 9u);
    std::vector<uint8_t> w = clean;
    // Only entries that are already 0 become unreadable, so the word itself stays right and the
    // outcome depends on how many there are: eight pass, a ninth does not.
    for (int i = 0; i < 8; ++i) w[static_cast<size_t>(zeros[static_cast<size_t>(i)])] = hx::kUnreadable;
    hx::StructureInfo info;
    EXPECT_EQ(hx::DecodeStructureWord(w.data(), &info), 0);
    EXPECT_EQ(info.version, 20);
    w[static_cast<size_t>(zeros[8])] = hx::kUnreadable;
    EXPECT_EQ(hx::DecodeStructureWord(w.data(), &info), -1) << "nine unreadable values";
}

TEST(StructureWordTest, VersionsOutsideTheRange) {
    // Versions 1 to 84 are stored as 21 to 104. 20 and 105 would give versions 0 and 85, one step
    // beyond either end. The words carry no errors, so the value alone must cause the rejection.
    for (int stored : {20, 105, 0, 255}) {
        const std::vector<uint8_t> w = hxt::StructureWord(stored, 0, 0);
        hx::StructureInfo info;
        EXPECT_EQ(hx::DecodeStructureWord(w.data(), &info), -1) << stored;
    }
}

TEST(StructureWordTest, ThreeWrongSymbolsAreNotAccepted) {
    const std::vector<uint8_t> clean = hxt::StructureWord(30, 1, 3);
    std::vector<uint8_t> w = clean;
    // Entries 0, 9 and 26 lie in symbols 0, 2 and 6 (index / 4), so three different symbols are
    // wrong.
    w[0] ^= 1;
    w[9] ^= 1;
    w[26] ^= 1;
    hx::StructureInfo info{};
    const int status = hx::DecodeStructureWord(w.data(), &info);
    // Three symbol errors exceed the code: either rejected or decoded to a
    // different word, never to the original one.
    EXPECT_TRUE(status == -1 || info.version != 10 || info.level != 1 || info.mask != 3);
}

// The module size near a core, measured on fractional module sizes where
// whole-pixel runs alternate.
TEST(ModuleSizeTest, MeasuredNearTheTrueSize) {
    for (double px : {2.2, 3.5, 5.0}) {
        const vt::SymbolMatrix m = hxt::HanXinMatrix("size", 20, 1);
        vt::Placement p;
        p.modulePx = px;
        vt::GreyImage f = vt::RenderToFrame(m, p);
        // Rewrites f.pixels in place, so it has to run before the point search and img, which both
        // use that buffer.
        hx::BinarizeByCells(f.pixels.data(), 640, 480, 640, 40, 30, 0, 255);
        DynArray a;
        ASSERT_TRUE(DynArrayInit(&a, sizeof(Point)));
        hx::CLocatePoints lp(f.pixels.data(), 640, 480, 640);
        lp.CollectPoints(&a);
        std::vector<Point> pts;
        for (int i = 0; i < a.count; ++i) pts.push_back(*static_cast<Point*>(DynArrayAt(&a, i)));
        DynArrayFree(&a);
        std::vector<hx::HxCandidate> hyps;
        const hx::BinaryImage img{f.pixels.data(), 640, 480, 640};
        ASSERT_GT(hx::BuildHypotheses(img, pts, hyps), 0);
        const hx::HxCandidate& h = hyps.front();
        ASSERT_TRUE(h.tl.x >= 0 && h.tr.x >= 0);
        // Along the top edge (leftwards from TL through its rings).
        const double size = hx::MeasureModuleAlong(img, h.tl, h.leftEdge, {h.topEdge.b, h.topEdge.a});
        // The tolerance excludes whole-pixel answers: for 2.2 the result must lie between 2.1 and
        // 2.3, which neither 2 nor 3 does.
        EXPECT_NEAR(size, px, 0.1) << px;
    }
}

}  // namespace
