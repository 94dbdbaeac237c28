// Module sampling from a located candidate: alignment grids with all three
// finder patterns and with one outer finder pattern missing, and the
// failures of the sampler.
#include "decoders/qr/qr_alignment.h"
#include "decoders/qr/qr_binarize.h"
#include "decoders/qr/qr_candidates.h"
#include "decoders/qr/qr_finder.h"
#include "decoders/qr/qr_matrix_decode.h"
#include "decoders/qr/qr_status.h"
#include "tests/support/symbol_render.h"

#include <gtest/gtest.h>
#include <zint.h>

#include <cstdlib>

namespace {

using namespace vellum::qr;

// A rendered symbol, binarized, with its first candidate.
struct Located {
    vt::GreyImage grey;
    // Binarized copy of grey with the same width as stride. The locator works on this buffer and
    // Sample reads it again, so it must keep its size and stay alive as long as the locator is in
    // use.
    std::vector<uint8_t> bin;
    FinderLocator locator{};
    bool ok = false;
    int finders = 0;
    // Index into locator.candidates. It means something only when ok is true: if no candidate
    // decodes, the search loop leaves it one past the last one.
    int chosen = 0;

    // Renders the data at the given version, binarizes the frame, searches it for finder patterns,
    // then tries the candidates in turn until one decodes to the data. A failure leaves ok false
    // instead of raising a test error, so tests assert ok before they use chosen.
    Located(int version, const std::string& data, double modulePx) {
        vt::ZintOptions o;
        o.option2 = version;
        vt::Placement p;
        p.modulePx = modulePx;
        grey = vt::RenderToFrame(vt::MustEncode(BARCODE_QRCODE, data, o), p);
        bin.resize(grey.pixels.size());
        BinarizeFrame(grey.pixels.data(), grey.width, grey.height, grey.width, bin.data());
        InitFinderLocator(&locator, bin.data(), grey.width, grey.height, grey.width);
        finders = FindFinderPatterns(&locator);
        // Data modules may add finder-like records; the candidate used is
        // the one that samples and decodes with all three finder patterns.
        const int candidates = finders >= 3 ? AssembleSymbolCandidates(&locator) : 0;
        // The loop counts with the member itself because Sample reads candidates[chosen]; the
        // break leaves it on the candidate that worked.
        for (chosen = 0; chosen < candidates; ++chosen) {
            std::string text;
            // Status 0 alone is not enough: the text must match too, so a candidate that decodes
            // to something else is passed over.
            if (Sample(version, false, false, &text) == 0 && text == data) {
                ok = true;
                break;
            }
        }
    }
    ~Located() { ReleaseFinderLocator(&locator); }

    // Samples version v from the candidate, with finders dropped as asked.
    int Sample(int v, bool dropTr, bool dropBl, std::string* text) {
        // Works on a copy, so a dropped finder pattern stays in the locator's record and the next
        // call starts from all three again. A weight of 0 is what marks a pattern as missing.
        SymbolCandidate c = locator.candidates[chosen];
        if (dropTr) c.tr.weight = 0.0;
        if (dropBl) c.bl.weight = 0.0;
        SamplerContext ctx;
        // The -4 below is this helper's own status for a context that could not be set up.
        if (!InitSamplerContext(&ctx, grey.pixels.data(), bin.data(), grey.width, grey.height, grey.width, c))
            return -4;
        std::vector<uint8_t> matrix(kMatrixBytes);
        int status = SampleQrSymbol(&ctx, v, matrix.data());
        // Released before the status is looked at, so a failed sampling gives its buffers back as
        // well.
        ReleaseSamplerContext(&ctx);
        if (status != 0) return status;
        uint8_t* out = nullptr;
        int len = 0;
        status = DecodeQrModuleMatrix(matrix.data(), v, &out, &len, nullptr);
        // The bytes are copied before the decoder's buffer is freed. On failure text keeps what it
        // held, and out may still be null, which free accepts.
        if (status == 0) text->assign(reinterpret_cast<char*>(out), static_cast<size_t>(len));
        std::free(out);
        return status;
    }
};

struct SampleCase {
    int version;
    bool dropTr;
    bool dropBl;
};

class OuterFinderMissing : public ::testing::TestWithParam<SampleCase> {};

// The cases with nothing dropped are the baseline; the others must read the same text with the top
// right or bottom left pattern gone. The largest, version 14, is 17 + 4 * 14 = 73 modules or 292
// pixels a side, which fits the frame's 480 lines.
TEST_P(OuterFinderMissing, GridIsPredictedFromTheOtherSide) {
    const SampleCase c = GetParam();
    const std::string data = "GRID " + std::to_string(c.version);
    Located l(c.version, data, 4);
    ASSERT_TRUE(l.ok) << l.finders << " finder patterns";
    std::string text;
    EXPECT_EQ(l.Sample(c.version, c.dropTr, c.dropBl, &text), 0)
        << "version " << c.version << " tr " << c.dropTr << " bl " << c.dropBl;
    EXPECT_EQ(text, data);
}

INSTANTIATE_TEST_SUITE_P(Variants, OuterFinderMissing,
                         ::testing::Values(SampleCase{4, false, false}, SampleCase{4, true, false},
                                           SampleCase{4, false, true}, SampleCase{8, false, false},
                                           SampleCase{8, true, false}, SampleCase{8, false, true},
                                           SampleCase{14, true, false}, SampleCase{14, false, true}));

TEST(Sampler, Failures) {
    Located l(8, "FAILURES", 4);
    ASSERT_TRUE(l.ok);
    std::string text;
    // With both outer patterns dropped only the top left one is left, too few at any version.
    EXPECT_EQ(l.Sample(8, true, true, &text), kTooFewFinders);
    // One missing pattern is already too many here, though versions 4, 8 and 14 bear it: version 1
    // has no alignment pattern to make up for it.
    EXPECT_EQ(l.Sample(1, true, false, &text), kTooFewFinders);
    // All three patterns are kept, so only the version can be at fault: 0 and 41 lie just outside
    // the valid 1 to 40.
    EXPECT_EQ(l.Sample(0, false, false, &text), kVersionMismatch);
    EXPECT_EQ(l.Sample(41, false, false, &text), kVersionMismatch);
}

TEST(Sampler, GridWithOnlyTheFinderCornersCannotBeCompleted) {
    Located l(8, "CORNERS", 4);
    ASSERT_TRUE(l.ok);
    SamplerContext ctx;
    ASSERT_TRUE(InitSamplerContext(&ctx, l.grey.pixels.data(), l.bin.data(), 640, 480, 640, l.locator.candidates[l.chosen]));
    // Set by hand because the grid steps are called directly here, not through SampleQrSymbol.
    ctx.version = 8;
    ASSERT_EQ(SetUpAlignmentGrid(&ctx, 8), 0);
    // Version 8 has alignment coordinates 6, 24 and 42 on each axis, so the grid is 3 by 3.
    EXPECT_EQ(ctx.k, 3);
    EXPECT_EQ(CompleteAlignmentGrid(&ctx), kTooFewGridCells);
    ReleaseSamplerContext(&ctx);
}

TEST(MatrixRecord, ChecksAndDecodes) {
    vt::ZintOptions o;
    o.option2 = 2;
    vt::SymbolMatrix sym = vt::MustEncode(BARCODE_QRCODE, "RECORD", o);
    // A version 2 symbol is 17 + 4 * 2 = 25 modules a side. The record only points at the modules,
    // so their vector must outlive each decode.
    ModuleMatrix record{MODULE_MATRIX_MAGIC, 2, 34, 25, 25, sym.modules.data()};
    uint8_t* text = nullptr;
    int len = 0;
    EXPECT_EQ(DecodeMatrixRecord(nullptr, &text, &len, nullptr), DECODER_NULL_POINTER);
    // One field is spoiled at a time and put back before the next check, so each status has a
    // single cause. 33 lies between the two accepted values, which shows that they are not taken
    // as a range.
    record.symbology = 33;
    EXPECT_EQ(DecodeMatrixRecord(&record, &text, &len, nullptr), DECODER_BAD_VALUE);
    record.symbology = 34;
    record.magic = 0;
    EXPECT_EQ(DecodeMatrixRecord(&record, &text, &len, nullptr), DECODER_BAD_MAGIC);
    record.magic = MODULE_MATRIX_MAGIC;
    for (int32_t symbology : {32, 34}) {
        // Each turn decodes a fresh copy, so the second cannot depend on anything the first did to
        // its input.
        std::vector<uint8_t> copy = sym.modules;
        record.modules = copy.data();
        record.symbology = symbology;
        ASSERT_EQ(DecodeMatrixRecord(&record, &text, &len, nullptr), 0);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(text), static_cast<size_t>(len)), "RECORD");
        std::free(text);
        text = nullptr;
    }
}

// A clean alignment pattern of 5-pixel modules centred at (50, 40) on a
// blank 400 x 320 frame.
constexpr int kAlignW = 400, kAlignH = 320;
std::vector<uint8_t> AlignmentFrame() {
    std::vector<uint8_t> img(kAlignW * kAlignH, 255);
    for (int y = -12; y <= 12; ++y)
        for (int x = -12; x <= 12; ++x) {
            // The larger of the two distances makes square rings: 0 to 2 is the dark centre
            // module, 3 to 7 the light ring, 8 to 12 the dark outer ring. That is 25 pixels or
            // five modules across.
            const int r = std::max(std::abs(x), std::abs(y));
            if (r >= 8 || r <= 2) img[(40 + y) * kAlignW + 50 + x] = 0;
        }
    return img;
}

TEST(Sampler, AlignmentLocatorFindsTheRingCentre) {
    const int w = kAlignW, h = kAlignH;
    const std::vector<uint8_t> img = AlignmentFrame();
    // Only the first start lies on the dark centre. The others are 3 and 4 pixels off, in the
    // light ring, and must still be pulled to the exact centre.
    for (Point start : {Point{50, 40}, Point{47, 43}, Point{54, 37}}) {
        Point p = start;
        ASSERT_EQ(LocateAlignmentPattern(img.data(), w, h, w, 5, 5, &p), 0);
        EXPECT_EQ(p.x, 50) << start.x << "," << start.y;
        EXPECT_EQ(p.y, 40) << start.x << "," << start.y;
    }
    std::vector<uint8_t> blank(w * h, 255);
    Point p{50, 40};
    EXPECT_EQ(LocateAlignmentPattern(blank.data(), w, h, w, 5, 5, &p), -2);
}

TEST(Sampler, AlignmentMemoAnswersAsTheSearchItKeeps) {
    const int w = kAlignW, h = kAlignH;
    std::vector<uint8_t> img = AlignmentFrame();
    AlignmentMemo memo;
    // These four fields tie the memo to one frame; the blank frame at the end differs from it only
    // in its pixel pointer.
    memo.binarized = img.data();
    memo.width = w;
    memo.height = h;
    memo.stride = w;
    struct Search {
        Point start;
        double mx, my;
    };
    // Found, found with other module sizes, not found (far from the pattern).
    const Search searches[] = {{{50, 40}, 5, 5}, {{47, 43}, 5, 5}, {{47, 43}, 4, 6}, {{300, 250}, 5, 5}};
    for (int round = 0; round < 2; ++round)
        for (const Search& s : searches) {
            // The search moves its point in place, so the direct and the kept call each need their
            // own copy of the start.
            Point direct = s.start, kept = s.start;
            const int expected = LocateAlignmentPattern(img.data(), w, h, w, s.mx, s.my, &direct);
            EXPECT_EQ(LocateAlignmentPatternOnce(&memo, img.data(), w, h, w, s.mx, s.my, &kept), expected);
            EXPECT_EQ(kept.x, direct.x);
            EXPECT_EQ(kept.y, direct.y);
        }
    // Eight calls leave four entries: the same start with other module sizes counts as a new
    // search, and the search that finds nothing is kept too.
    EXPECT_EQ(memo.count, 4);  // the second round searched nothing again

    // A memo kept for another frame is not consulted.
    std::vector<uint8_t> blank(w * h, 255);
    Point p{50, 40};
    EXPECT_EQ(LocateAlignmentPatternOnce(&memo, blank.data(), w, h, w, 5, 5, &p), -2);
    EXPECT_EQ(p.x, 50);
    EXPECT_EQ(memo.count, 4);
}

TEST(Sampler, VersionOneCornerLinesNeedEveryModuleSizeMeasured) {
    // The fitted-line corner reader makes no edge scan with a module size
    // below half a pixel (a reach under 8 pixels): it fails on them.
    Located l(1, "CORNER LINES", 4);
    ASSERT_TRUE(l.ok);
    std::vector<uint8_t> matrix(kMatrixBytes);
    // Reads the symbol as version 1 from a given candidate with a fresh context. It uses
    // EXPECT_TRUE because gtest's ASSERT macros cannot be used in a function that returns a value.
    auto read = [&](const SymbolCandidate& c) {
        SamplerContext ctx;
        EXPECT_TRUE(InitSamplerContext(&ctx, l.grey.pixels.data(), l.bin.data(), l.grey.width, l.grey.height,
                                       l.grey.width, c));
        ctx.version = 1;
        const int status = ReadVersionOne(&ctx, matrix.data());
        ReleaseSamplerContext(&ctx);
        return status;
    };
    const SymbolCandidate whole = l.locator.candidates[l.chosen];
    // The untouched candidate must read first, or the failures below would prove nothing about the
    // sizes.
    ASSERT_EQ(read(whole), 0);
    for (int k = 0; k < 6; ++k)
        for (double size : {0.0, 0.49}) {
            SymbolCandidate c = whole;
            // With the choice on the next line the six turns cover the width and the height of
            // each of the three patterns once: height for 0, 1 and 4, width for 2, 3 and 5. For
            // example, k = 3 spoils the bottom left width.
            FinderPattern* f[6] = {&c.tl, &c.tr, &c.tl, &c.bl, &c.bl, &c.tr};
            double* m = k == 0 || k == 1 || k == 4 ? &f[k]->moduleHeight : &f[k]->moduleWidth;
            *m = size;
            EXPECT_NE(read(c), 0) << "size " << k << " = " << size;
        }
}

TEST(Sampler, EdgeSlideFindsTheOuterBottomRightCorner) {
    // The slid bottom and right lines just clear the symbol (a few pixels
    // out, as a line may touch up to a module of dark): they cross within
    // 1.5 modules of its outer corner, the touching lines as well; a bad
    // line test (clear too early or never) moves the corner by modules or
    // fails the search.
    struct Case {
        int version;
        double modulePx;
    } cases[] = {{1, 4}, {1, 6}, {2, 5}, {3, 3}, {5, 4}};
    for (const Case& k : cases) {
        Located l(k.version, "EDGE SLIDE CORNER", k.modulePx);
        ASSERT_TRUE(l.ok) << "version " << k.version;
        const SymbolCandidate& c = l.locator.candidates[l.chosen];
        Point p{}, q{};
        ASSERT_EQ(FindCornerByEdges(c, l.bin.data(), l.grey.width, l.grey.height, l.grey.width, &p, &q), 0)
            << "version " << k.version;
        // The expected corner assumes an upright symbol centred in the frame. Version 3 at 3
        // pixels is 29 modules, so half is 43.5 and the corner (363.5, 283.5), with a tolerance of
        // 4.5 pixels.
        const double half = (4 * k.version + 17) * k.modulePx / 2;
        const double cx = l.grey.width / 2.0 + half, cy = l.grey.height / 2.0 + half;
        const double tolerance = 1.5 * k.modulePx;
        EXPECT_NEAR(p.x, cx, tolerance) << "version " << k.version << " px " << k.modulePx;
        EXPECT_NEAR(p.y, cy, tolerance) << "version " << k.version << " px " << k.modulePx;
        EXPECT_NEAR(q.x, cx, tolerance) << "version " << k.version << " px " << k.modulePx;
        EXPECT_NEAR(q.y, cy, tolerance) << "version " << k.version << " px " << k.modulePx;
    }
}

}  // namespace
