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

}  // namespace
