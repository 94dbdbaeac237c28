// The finder search's kept blocks: a block handed back is taken again by
// the next search on the thread, a search on dirty blocks (left by a search
// of another frame) finds what a search on fresh ones finds, and the store
// stays small.
#include "decoders/qr/qr_binarize.h"
#include "decoders/qr/qr_finder.h"
#include "decoders/qr/qr_finder_scratch.h"
#include "tests/support/symbol_render.h"

#include <gtest/gtest.h>
#include <zint.h>

#include <cstring>
#include <thread>
#include <vector>

namespace {

using namespace vellum::qr;

TEST(FinderScratch, AKeptBlockIsTakenAgainAndAHugeOneIsNotKept) {
    size_t room = 0;
    void* a = TakeFinderBlock(kBlockExtents, 1000, &room);
    ASSERT_NE(a, nullptr);
    EXPECT_GE(room, 1000u);
    GiveFinderBlock(kBlockExtents, a, room);
    size_t again = 0;
    void* b = TakeFinderBlock(kBlockExtents, 800, &again);
    EXPECT_EQ(b, a);  // large enough: the same block
    EXPECT_EQ(again, room);
    GiveFinderBlock(kBlockExtents, b, again);
    size_t larger = 0;
    void* c = TakeFinderBlock(kBlockExtents, 5000, &larger);
    ASSERT_NE(c, nullptr);
    EXPECT_GE(larger, 5000u);
    GiveFinderBlock(kBlockExtents, c, larger);
    // Past the store's bound: freed rather than kept.
    size_t huge = 0;
    void* d = TakeFinderBlock(kBlockCover, size_t{64} << 20, &huge);
    ASSERT_NE(d, nullptr);
    GiveFinderBlock(kBlockCover, d, huge);
    size_t after = 0;
    void* e = TakeFinderBlock(kBlockCover, 16, &after);
    EXPECT_LT(after, huge);
    GiveFinderBlock(kBlockCover, e, after);
}

struct Found {
    int count = 0;
    int fillsLeft = 0;
    std::vector<int32_t> fields;
};

Found SearchOnce(const vt::GreyImage& frame) {
    std::vector<uint8_t> bin(frame.pixels.size());
    Found out;
    if (BinarizeFrame(frame.pixels.data(), frame.width, frame.height, frame.width, bin.data()) != 0) return out;
    FinderLocator l;
    InitFinderLocator(&l, bin.data(), frame.width, frame.height, frame.width);
    int32_t fills = 2048;
    l.fillBudget = &fills;
    out.count = FindFinderPatterns(&l);
    out.fillsLeft = fills;
    for (int i = 0; i < l.finderCount; ++i) {
        const FinderPattern& f = l.finders[i];
        out.fields.insert(out.fields.end(), {f.cx256, f.cy256, f.left, f.top, f.right, f.bottom, f.merged});
    }
    ReleaseFinderLocator(&l);
    return out;
}

TEST(FinderScratch, ASearchOnDirtyBlocksFindsWhatOneOnFreshBlocksFinds) {
    vt::GreyImage noise(320, 240, 128);
    vt::AddNoise(noise, 30, 4);
    vt::Placement p;
    p.modulePx = 4;
    const vt::GreyImage symbol = vt::RenderToFrame(vt::MustEncode(BARCODE_QRCODE, "KEPT BLOCKS", {}), p, 400, 300);
    for (const vt::GreyImage* frame : {static_cast<const vt::GreyImage*>(&noise), &symbol}) {
        Found fresh;
        std::thread([&] { fresh = SearchOnce(*frame); }).join();  // a thread with an empty store
        if (frame == &symbol) {
            EXPECT_GE(fresh.count, 3);
        }
        EXPECT_LT(fresh.fillsLeft, 2048);
        // Blocks left dirty by searches of other, larger and smaller frames.
        vt::GreyImage other(480, 360, 128);
        vt::AddNoise(other, 45, 9);
        SearchOnce(other);
        SearchOnce(frame == &noise ? symbol : noise);
        const Found dirty = SearchOnce(*frame);
        EXPECT_EQ(dirty.count, fresh.count);
        EXPECT_EQ(dirty.fillsLeft, fresh.fillsLeft);
        EXPECT_EQ(dirty.fields, fresh.fields);
    }
}

// The kept mark block must come back clear. Bars of finder proportions
// give hits in every row but none in the columns (each column through a bar
// is one dark run), so the rows' tracking marks column lines that the
// columns' scan never writes; noise beside them makes the frame busy, so
// that the blocks are kept.
TEST(FinderScratch, TheMarkBlockComesBackClear) {
    vt::GreyImage noise(320, 240, 128);
    vt::AddNoise(noise, 30, 5);
    vt::GreyImage bars(560, 240, 230);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) bars.at(x, y) = noise.at(x, y);
    const int widths[5] = {4, 4, 12, 4, 4};
    for (int y = 30; y < 90; ++y)
        for (int x = 420, k = 0; k < 5; x += widths[k++])
            if (k % 2 == 0)
                for (int i = 0; i < widths[k]; ++i) bars.at(x + i, y) = 20;
    for (const vt::GreyImage* frame : {&bars, &noise}) {
        const Found f = SearchOnce(*frame);
        EXPECT_LT(f.fillsLeft, 2048);  // the search got as far as its fills
        ASSERT_GT(KeptFinderBlockBytes(), 0u);  // busy: the blocks are kept
        size_t room = 0;
        auto* block = static_cast<uint8_t*>(TakeFinderBlock(kBlockMarks, 1, &room));
        ASSERT_NE(block, nullptr);
        size_t dirty = 0;
        for (size_t i = 0; i < room; ++i) dirty += block[i] != 0 ? 1 : 0;
        EXPECT_EQ(dirty, 0u);
        GiveFinderBlock(kBlockMarks, block, room);
    }
}

// After a frame that is not busy the search keeps nothing: its blocks would
// only add to the peak of the rest of the decode.
TEST(FinderScratch, AFrameThatIsNotBusyKeepsNoBlocks) {
    vt::GreyImage noise(320, 240, 128);
    vt::AddNoise(noise, 30, 6);
    vt::Placement p;
    p.modulePx = 4;
    const vt::GreyImage symbol = vt::RenderToFrame(vt::MustEncode(BARCODE_QRCODE, "NOT BUSY", {}), p, 400, 300);
    SearchOnce(noise);
    EXPECT_GT(KeptFinderBlockBytes(), 0u);
    EXPECT_GE(SearchOnce(symbol).count, 3);
    EXPECT_EQ(KeptFinderBlockBytes(), 0u);
}

}  // namespace
