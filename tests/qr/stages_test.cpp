// Unit tests of the reader's stages: binarization, finder search, candidate
// assembly, version-word correction and the 2x enlargement.
#include "decoders/qr/qr_binarize.h"
#include "decoders/qr/qr_candidates.h"
#include "decoders/qr/qr_finder.h"
#include "decoders/qr/qr_golay.h"
#include "decoders/qr/qr_small_module.h"
#include "decoders/qr/qr_status.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using namespace vellum::qr;

TEST(EdgeThresholds, FlatImageBinarizesWholeWindowsByMeanGrey) {
    for (uint8_t level : {40, 127, 200}) {
        // The map starts at 7, a value that is neither 0 nor 255, so a pixel the binarizer leaves
        // unwritten fails the comparison below.
        std::vector<uint8_t> img(64 * 48, level), map(64 * 48, 7);
        ASSERT_EQ(BuildEdgeThresholdMap(img.data(), 64, 48, 64, 4, 3, map.data()), 0);
        // No edges: global level 127; mean > 127 gives 0 (light), else 255.
        const uint8_t expected = level > 127 ? 0 : 255;
        // Level 127 sits on the boundary: it is not greater than 127, so a flat image of exactly
        // that grey must come out dark (255), while 200 comes out light (0).
        for (uint8_t v : map) ASSERT_EQ(v, expected) << int(level);
    }
}

// 32 x 32: grey 50, a weak step to 100 at column 12 and a strong step to
// 200 at column 20. Only the strong step's energies exceed the mean.
std::vector<uint8_t> TwoSteps() {
    std::vector<uint8_t> img(32 * 32);
    // Each row is the same, so the grey changes only horizontally: by 50 at the first step and by
    // 100 at the second.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) img[y * 32 + x] = x < 12 ? 50 : (x < 20 ? 100 : 200);
    return img;
}

TEST(EdgeThresholds, OnlyStrongEdgesAndNeverTheBorder) {
    const std::vector<uint8_t> img = TwoSteps();
    std::vector<uint8_t> mask(32 * 32, 7);
    ASSERT_EQ(BuildEdgeMask(img.data(), 32, 32, 32, mask.data()), 0);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const bool interior = x > 0 && y > 0 && x < 31 && y < 31;
            // Columns 19 and 20 are the two pixels either side of the strong step. Columns 11 and
            // 12 flank the weak step and must stay 0, as must columns 19 and 20 in rows 0 and 31,
            // which belong to the border.
            const uint8_t expected = interior && (x == 19 || x == 20) ? 255 : 0;
            ASSERT_EQ(mask[y * 32 + x], expected) << x << "," << y;
        }
}

TEST(EdgeThresholds, TileThresholdIsMeanGreyOfEdgePixels) {
    const std::vector<uint8_t> img = TwoSteps();
    std::vector<uint8_t> map(32 * 32);
    ASSERT_EQ(BuildEdgeThresholdMap(img.data(), 32, 32, 32, 32, 32, map.data()), 0);
    // If the weak step also counted, its greys 50 and 100 would pull the mean down to (50 + 100 +
    // 100 + 200) / 4 = 112, so 150 also proves that it was left out.
    for (uint8_t v : map) ASSERT_EQ(v, 150);  // (100 + 200) / 2 over the strong step
}

TEST(EdgeThresholds, BadArguments) {
    std::vector<uint8_t> img(16 * 16), map(16 * 16);
    EXPECT_EQ(BuildEdgeThresholdMap(nullptr, 16, 16, 16, 1, 1, map.data()), -5);
    EXPECT_EQ(BuildEdgeThresholdMap(img.data(), 16, 16, 16, 0, 1, map.data()), -5);
    EXPECT_EQ(BinarizeFrame(img.data(), 15, 16, 16, map.data()), -5);  // tile width 0
    int t = 0;
    uint8_t mean = 0;
    // Both output pointers are valid here, so the zero extent is the one thing left to reject.
    EXPECT_EQ(MeasureEdgeWindow(img.data(), map.data(), 0, 4, 16, &t, &mean), -5);
}

TEST(FinderRatio, OneOneThreeOneOne) {
    // The runs add up to 28, which is 7 modules of 4 pixels. The second argument of IsFinderRatio
    // limits the module size, and 28 stays under 5 * 10.
    const int32_t good[5] = {4, 4, 12, 4, 4};
    const int32_t fat[5] = {4, 4, 4, 4, 4};      // centre under 2 modules
    // The sum is 73, so a module is about 10.4 pixels and an eighth of it is 1.3, more than the
    // first run of 1. The check below passes 20 as the limit because 73 is wider than 5 * 10 and
    // would otherwise fail for its width instead.
    const int32_t thin[5] = {1, 12, 36, 12, 12};  // outer run under 1/8 module
    const int32_t big[5] = {10, 10, 30, 10, 10}; // wider than 5 max modules
    EXPECT_TRUE(IsFinderRatio(good, 10));
    EXPECT_FALSE(IsFinderRatio(fat, 10));
    EXPECT_FALSE(IsFinderRatio(thin, 20));
    EXPECT_FALSE(IsFinderRatio(big, 9));
}

TEST(RunLengths, BetweenFirstAndLastDark) {
    const uint8_t line[12] = {255, 255, 0, 0, 255, 0, 0, 0, 255, 255, 0, 255};
    // The start array needs kRunStartPadding entries more than the line has pixels; the length
    // array needs none extra.
    int32_t len[12], start[12 + kRunStartPadding];
    ASSERT_EQ(RunLengths(line, 12, len, start), 5);
    // Runs alternate dark, light, dark, so even indices are dark. The light pixels 0, 1 and 11 lie
    // outside the first and last dark pixel and belong to no run; the last run is the single dark
    // pixel 10.
    const int32_t el[5] = {2, 1, 3, 2, 1}, es[5] = {2, 4, 5, 8, 10};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(len[i], el[i]);
        EXPECT_EQ(start[i], es[i]);
    }
    const uint8_t light[4] = {255, 255, 255, 255};
    // A line without a dark pixel has no first run to start from, and gives an error code rather
    // than a count of 0.
    EXPECT_EQ(RunLengths(light, 4, len, start), -7);
}

// Draws a finder pattern (7 x 7 modules of m pixels) into a binarized image.
void DrawFinder(std::vector<uint8_t>& img, int w, int ox, int oy, int m) {
    for (int y = 0; y < 7 * m; ++y)
        for (int x = 0; x < 7 * m; ++x) {
            const int mx = x / m, my = y / m;
            // Modules 0 and 6 form the outer ring and modules 2..4 the centre stone. Light modules
            // are written too, so the square replaces whatever was there. Nothing is clipped: ox +
            // 7 * m must not exceed w, and likewise for the height.
            const bool dark = mx == 0 || my == 0 || mx == 6 || my == 6 || (mx >= 2 && mx <= 4 && my >= 2 && my <= 4);
            img[(oy + y) * w + ox + x] = dark ? 0 : 255;
        }
}

// Keeps the image and the locator together, because the locator is initialized with a raw pointer
// into `img`. The image is moved into the member before that pointer is taken, and the destructor
// body releases the locator while the pixels still exist.
struct Finders {
    std::vector<uint8_t> img;
    FinderLocator l;
    explicit Finders(std::vector<uint8_t> image, int w, int h) : img(std::move(image)) {
        InitFinderLocator(&l, img.data(), w, h, w);
    }
    ~Finders() { ReleaseFinderLocator(&l); }
};

TEST(FinderSearch, CleanPatternGivesOneCleanRecord) {
    std::vector<uint8_t> img(200 * 200, 255);
    DrawFinder(img, 200, 60, 70, 7);
    Finders f(img, 200, 200);
    // A positive result is the number of records in `finders`; the same call reports failure as a
    // negative code.
    ASSERT_EQ(FindFinderPatterns(&f.l), 1);
    const FinderPattern& p = f.l.finders[0];
    EXPECT_EQ(p.weight, 1.0);
    EXPECT_EQ(p.merged, 0);
    // Centre stone: modules 2..4, pixels 74..94 wide, 84..104 high.
    EXPECT_EQ(p.left, 74);
    EXPECT_EQ(p.right, 94);
    EXPECT_EQ(p.top, 84);
    EXPECT_EQ(p.bottom, 104);
    EXPECT_EQ(p.cx, 84);
    EXPECT_EQ(p.cy, 94);
    // The same centre in 1/256 pixel units: 84 * 256 = 21504.
    EXPECT_EQ(p.cx256, 84 * 256);
}

TEST(FinderSearch, NoDarkPixelGivesMinusFive) {
    std::vector<uint8_t> img(100 * 100, 255);
    Finders f(img, 100, 100);
    EXPECT_EQ(FindFinderPatterns(&f.l), -5);
}

TEST(FinderSearch, StoneJoinedToRingIsMerged) {
    // One light-ring module next to the stone is dark (a blur bridge): the
    // fill of the stone runs into the ring, and the record is merged.
    const int m = 6;
    std::vector<uint8_t> img(200 * 200, 255);
    DrawFinder(img, 200, 60, 60, m);
    // With m = 6 this fills columns 66..71 of rows 72..77, joining the ring's left side (60..65)
    // to the top-left module of the stone (from 72). Rows 78..89 keep their 1:1:3:1:1 runs, so the
    // pattern can still be found.
    for (int y = 60 + 2 * m; y < 60 + 3 * m; ++y)
        for (int x = 60 + m; x < 60 + 2 * m; ++x) img[y * 200 + x] = 0;
    Finders f(img, 200, 200);
    ASSERT_EQ(FindFinderPatterns(&f.l), 1);
    const FinderPattern& p = f.l.finders[0];
    EXPECT_EQ(p.merged, 1);
    EXPECT_EQ(p.weight, 0.8);
    // The box now spans the whole pattern, 60..101, instead of the stone alone, which would be
    // 72..89.
    EXPECT_EQ(p.left, 60);
    EXPECT_EQ(p.right, 60 + 7 * m - 1);
    EXPECT_EQ(p.top, 60);
    EXPECT_EQ(p.bottom, 60 + 7 * m - 1);
}

FinderPattern Record(int cx, int cy, int m, uint8_t* window, int ww) {
    FinderPattern f;
    InitFinderPattern(&f);
    f.cx = cx;
    f.cy = cy;
    f.weight = 1.0;
    // The pixels belong to a vector in the calling test, and several records point at the same
    // one. That vector must outlive the records, and no record may free it, hence the borrowed
    // mark below.
    f.window = window;
    f.windowWidth = ww;
    f.windowHeight = ww;
    f.borrowed = 1;
    (void)m;
    return f;
}

// A window as the finder search leaves it: 127 stone, 0 ring, 255 light.
std::vector<uint8_t> FinderWindow(int m) {
    // The pattern sits in the middle with a full pattern width of light on each side. For m = 4
    // the window is 84 pixels wide, the pattern covers 28..55 and the stone 36..47.
    const int ww = 21 * m;
    std::vector<uint8_t> w(static_cast<size_t>(ww) * ww, 255);
    const int o = 7 * m;
    for (int y = 0; y < 7 * m; ++y)
        for (int x = 0; x < 7 * m; ++x) {
            const int mx = x / m, my = y / m;
            uint8_t v = 255;
            if (mx == 0 || my == 0 || mx == 6 || my == 6) v = 0;
            if (mx >= 2 && mx <= 4 && my >= 2 && my <= 4) v = 127;
            w[(o + y) * ww + o + x] = v;
        }
    return w;
}

TEST(Candidates, AnyOrderGivesBottomLeftTopLeftTopRight) {
    auto win = FinderWindow(4);
    const int ww = 21 * 4;
    const FinderPattern tl = Record(100, 100, 4, win.data(), ww);
    const FinderPattern tr = Record(200, 100, 4, win.data(), ww);
    const FinderPattern bl = Record(100, 200, 4, win.data(), ww);
    const FinderPattern* orders[6][3] = {{&tl, &tr, &bl}, {&tl, &bl, &tr}, {&tr, &tl, &bl},
                                         {&tr, &bl, &tl}, {&bl, &tl, &tr}, {&bl, &tr, &tl}};
    // All six argument orders must give the same slots, so the roles have to come from the
    // positions: the corner finder is the one where the two 100 pixel sides meet.
    for (auto& o : orders) {
        SymbolCandidate c;
        ASSERT_EQ(BuildCandidateFromTriple(*o[0], *o[1], *o[2], &c), 1);
        EXPECT_EQ(c.bl.cx, 100);
        EXPECT_EQ(c.bl.cy, 200);
        EXPECT_EQ(c.tl.cx, 100);
        EXPECT_EQ(c.tl.cy, 100);
        EXPECT_EQ(c.tr.cx, 200);
        EXPECT_NEAR(c.tl.moduleWidth, 4.0, 0.01);
        EXPECT_NEAR(c.bl.moduleHeight, 4.0, 0.01);
        // The corners are ordered differently from the slots: entry 1 has the x of the top-right
        // finder and entry 2 the y of the bottom-left one.
        EXPECT_EQ(c.corners[0].x, 100);
        EXPECT_EQ(c.corners[1].x, 200);
        EXPECT_EQ(c.corners[2].y, 200);
        // 100 px apart at 4 px modules: (25 - 10) / 4 + 0.5 -> 4.
        EXPECT_EQ(EstimateVersion(c), 4);
    }
}

TEST(Candidates, MirroredTripleSwapsTheOuterSlots) {
    auto win = FinderWindow(4);
    const int ww = 21 * 4;
    // Mirrored: the symbol's top-right finder appears at the left.
    const FinderPattern tl = Record(200, 100, 4, win.data(), ww);
    const FinderPattern tr = Record(100, 100, 4, win.data(), ww);
    const FinderPattern bl = Record(200, 200, 4, win.data(), ww);
    SymbolCandidate c;
    // The slots keep one turning direction on screen. Seen from the corner, slot 0 lies at (-100,
    // 0) and slot 2 at (0, 100), a cross product of -10000; the upright triple of the test above,
    // with (0, 100) and (100, 0), gives the same value.
    ASSERT_EQ(BuildCandidateFromTriple(tl, tr, bl, &c), 1);
    EXPECT_EQ(c.bl.cx, 100);  // the symbol's own top-right in slot 0
    EXPECT_EQ(c.tr.cy, 200);  // its bottom-left in slot 2
}

TEST(Candidates, CollinearAndCloseTriplesAreRejected) {
    auto win = FinderWindow(4);
    const int ww = 21 * 4;
    SymbolCandidate c;
    EXPECT_EQ(BuildCandidateFromTriple(Record(0, 0, 4, win.data(), ww), Record(100, 0, 4, win.data(), ww),
                                       Record(200, 0, 4, win.data(), ww), &c),
              kCollinear);
    // 10 module sizes apart: closer than 12.
    EXPECT_EQ(BuildCandidateFromTriple(Record(100, 100, 4, win.data(), ww), Record(140, 100, 4, win.data(), ww),
                                       Record(100, 140, 4, win.data(), ww), &c),
              kFindersTooClose);
    // CheckFinderSide takes the squared distance and the two module sizes. A side of 100 pixels is
    // long enough, so only the module size of 1.0 can be the reason for rejection.
    EXPECT_EQ(CheckFinderSide(10000, 1.0, 4.0), kModuleTooSmall);
    // 12 modules of 4 pixels are 48, and 48 * 48 = 2304: the limit itself is still accepted.
    EXPECT_EQ(CheckFinderSide(2304, 4.0, 4.0), 0);   // exactly 12 modules
    EXPECT_EQ(CheckFinderSide(2303, 4.0, 4.0), kFindersTooClose);
}

TEST(Candidates, FourRecordsGiveTriplesInIndexOrder) {
    auto win = FinderWindow(4);
    const int ww = 21 * 4;
    FinderLocator l{};
    // The array goes to ReleaseFinderLocator together with the locator at the end of the test,
    // while the windows stay with `win`.
    l.finders = static_cast<FinderPattern*>(std::calloc(4, sizeof(FinderPattern)));
    const int xy[4][2] = {{100, 100}, {200, 100}, {100, 200}, {200, 200}};
    for (int i = 0; i < 4; ++i) l.finders[i] = Record(xy[i][0], xy[i][1], 4, win.data(), ww);
    l.finderCount = 4;
    // Four records have four triples, (0,1,2), (0,1,3), (0,2,3) and (1,2,3), and on a square each
    // of them has a right angle, so none is dropped.
    ASSERT_EQ(AssembleSymbolCandidates(&l), 4);
    // Triple (0,1,2): the corner is record 0.
    EXPECT_EQ(l.candidates[0].tl.cx, 100);
    EXPECT_EQ(l.candidates[0].tl.cy, 100);
    // Triple (1,2,3): the corner is record 3 at (200, 200).
    EXPECT_EQ(l.candidates[3].tl.cx, 200);
    EXPECT_EQ(l.candidates[3].tl.cy, 200);
    ReleaseFinderLocator(&l);
}

TEST(Candidates, AssembledModuleSizesAreMeasuredForTheirOwnRecord) {
    // Records on an even grid, of two module sizes in turn: many pairs of
    // centres lie the same vector apart, for records of either size. The
    // assembly shares widths between triples (and between equal vectors of
    // one record); every candidate must still carry the sizes its own three
    // records give when measured alone.
    auto small = FinderWindow(3), large = FinderWindow(4);
    FinderLocator l{};
    const int columns = 5, rows = 4, n = columns * rows;
    l.finders = static_cast<FinderPattern*>(std::calloc(n, sizeof(FinderPattern)));
    for (int i = 0; i < n; ++i) {
        // A checkerboard of sizes: neighbours in a row or column always differ. The window widths
        // 84 and 63 are 21 modules of 4 and 3 pixels, and the spacing of 110 pixels is well over
        // 12 modules of either size.
        const bool isLarge = (i / columns + i % columns) % 2 == 0;
        l.finders[i] = Record(60 + 110 * (i % columns), 60 + 110 * (i / columns), isLarge ? 4 : 3,
                              isLarge ? large.data() : small.data(), isLarge ? 84 : 63);
    }
    l.finderCount = n;
    const int count = AssembleSymbolCandidates(&l);
    // Guards against a loop below that checks next to nothing; 20 records have 1140 triples.
    ASSERT_GT(count, 100);
    int mixed = 0;
    for (int i = 0; i < count; ++i) {
        const SymbolCandidate& a = l.candidates[i];
        SymbolCandidate b{};
        // Rebuilds the candidate from its own three records, with no other triple to share widths
        // with. The sizes are then compared exactly, not within a tolerance, since sharing must
        // not change the result at all.
        ASSERT_EQ(BuildCandidateFromTriple(a.bl, a.tl, a.tr, &b), 1);
        ASSERT_EQ(b.tl.cx, a.tl.cx);
        ASSERT_EQ(b.tl.cy, a.tl.cy);
        const double got[6] = {a.bl.moduleWidth, a.bl.moduleHeight, a.tl.moduleWidth,
                               a.tl.moduleHeight, a.tr.moduleWidth, a.tr.moduleHeight};
        const double want[6] = {b.bl.moduleWidth, b.bl.moduleHeight, b.tl.moduleWidth,
                                b.tl.moduleHeight, b.tr.moduleWidth, b.tr.moduleHeight};
        for (int k = 0; k < 6; ++k) EXPECT_EQ(got[k], want[k]) << "candidate " << i << " size " << k;
        // The window pointer tells the two sizes apart. Without candidates that mix them, a width
        // shared with the wrong record could go unnoticed.
        if (a.bl.window != a.tl.window || a.tl.window != a.tr.window) ++mixed;
    }
    EXPECT_GT(mixed, 0);
    ReleaseFinderLocator(&l);
}

TEST(FinderWidth, AbsentOrEmptyRecords) {
    FinderPattern f;
    InitFinderPattern(&f);
    // A freshly initialized record has no window to measure in.
    EXPECT_EQ(FinderWidthAlong(f, Point{0, 0}, Point{1, 0}), -5.0);
    auto win = FinderWindow(3);
    FinderPattern g = Record(0, 0, 3, win.data(), 63);
    // Two equal points give no direction to measure along.
    EXPECT_EQ(FinderWidthAlong(g, Point{5, 5}, Point{5, 5}), -5.0);
    // The accepted range is about 3.54 to 4.94, so a plain 3.0, the width along an axis, would
    // fail.
    EXPECT_NEAR(FinderWidthAlong(g, Point{0, 0}, Point{10, 10}), 3.0 * 1.414, 0.7);  // diagonal: longer
}

// Version information words: 6 data bits and 12 check bits.
int VersionWord(int v) {
    // Divides the data bits, followed by 12 zero bits, by the generator 0x1F25 modulo 2 and
    // appends the remainder. For v = 7, r starts as 0x7000; bit 14 is set, so 0x1F25 << 2 = 0x7C94
    // is xored in and leaves 0xC94. Bits 13 and 12 are then clear, and the word is 0x7C94.
    int r = v << 12;
    for (int i = 17; i >= 12; --i)
        if (r & (1 << i)) r ^= 0x1F25 << (i - 12);
    return (v << 12) | r;
}

TEST(VersionBits, CorrectsTwoErrorsInEveryVersionWord) {
    // Symbols below version 7 carry no version information.
    for (int v = 7; v <= 40; ++v) {
        const int word = VersionWord(v);
        // An e1 of -1 means no first error, which leaves single-bit cases. Since e2 starts above
        // e1, the two flips never hit the same bit and cancel out.
        for (int e1 = -1; e1 < 18; e1 += 3)
            for (int e2 = e1 + 1; e2 < 18; e2 += 4) {
                uint8_t bits[18];
                // Entry k holds bit k of the word, lowest bit first; the loop that rebuilds `got`
                // relies on the same order.
                for (int k = 0; k < 18; ++k) bits[k] = (word >> k) & 1;
                if (e1 >= 0) bits[e1] ^= 1;
                bits[e2] ^= 1;
                ASSERT_TRUE(CorrectVersionBits(bits)) << v;
                int got = 0;
                for (int k = 0; k < 18; ++k) got |= bits[k] << k;
                EXPECT_EQ(got, word) << v << " " << e1 << " " << e2;
            }
        // An undamaged word must be accepted as well, not only a repaired one.
        uint8_t clean[18];
        for (int k = 0; k < 18; ++k) clean[k] = (word >> k) & 1;
        EXPECT_TRUE(CorrectVersionBits(clean));
    }
}

TEST(Enlargement, TwoByTwoBlocks) {
    // 3 x 2 source (stride 4); region x 0..2, y 0..1 gives 4 x 2 output.
    const uint8_t src[8] = {10, 20, 30, 0, 100, 200, 40, 0};
    uint8_t out[2 * 8];
    std::memset(out, 0xEE, sizeof out);
    // The right and bottom bounds are not enlarged themselves: column 2 and row 1 serve only as
    // neighbours to average with, so 2 x 1 source pixels become 4 x 2.
    ASSERT_EQ(EnlargeRegion2x(src, 0, 0, 2, 1, 4, out, 8), 0);
    EXPECT_EQ(out[0], 10);
    EXPECT_EQ(out[1], 15);                   // (10 + 20) / 2
    EXPECT_EQ(out[8], 55);                   // (10 + 100) / 2
    // This gives 140 / 4 = 35; a mean over all four neighbours would be 330 / 4 = 82.
    EXPECT_EQ(out[9], (2 * 10 + 20 + 100) / 4);  // not the diagonal 200
    EXPECT_EQ(out[2], 20);
    // 270 / 4 is 67.5, and integer division cuts it to 67.
    EXPECT_EQ(out[11], (2 * 20 + 30 + 200) / 4);
    EXPECT_EQ(EnlargeRegion2x(src, -1, 0, 2, 1, 4, out, 8), -5);
}

}  // namespace
