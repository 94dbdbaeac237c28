// The second look's module-centre reader on one candidate of the first
// path's finder search: a grid is read whole only where its timing patterns
// mostly alternate, so a symbol whose timing rows are worn in places must
// still read, and a grid of another symbol's version must not cost a whole
// read's module allowance.
#include "decoders/qr/qr_binarize.h"
#include "decoders/qr/qr_candidates.h"
#include "decoders/qr/qr_centre_sampler.h"
#include "decoders/qr/qr_finder.h"
#include "decoders/qr/qr_sampling.h"
#include "tests/support/symbol_render.h"

#include <gtest/gtest.h>
#include <zint.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace vellum::qr;

// Every `every`-th module of both timing patterns flipped.
vt::SymbolMatrix WornTiming(vt::SymbolMatrix s, int every) {
    const int n = s.width;
    for (int k = 8; k < n - 8; k += every) {
        s.modules[static_cast<size_t>(6) * n + k] ^= 1;
        s.modules[static_cast<size_t>(k) * n + 6] ^= 1;
    }
    return s;
}

struct Read {
    bool found = false;
    std::string text;
    int64_t moduleReads = 0;  // spent
};

// The frame binarized and searched as the first path does, then its first
// candidate read at module centres.
Read ReadFirstCandidate(const vt::GreyImage& f) {
    Read r;
    std::vector<uint8_t> bin(f.pixels.size());
    EXPECT_EQ(BinarizeFrame(f.pixels.data(), f.width, f.height, f.width, bin.data()), 0);
    FinderLocator l;
    InitFinderLocator(&l, bin.data(), f.width, f.height, f.width);
    l.recordLimit = kMaxCandidateFinders;
    if (FindFinderPatterns(&l) >= 3 && AssembleSymbolCandidates(&l) > 0) {
        int64_t allowance = 1000000;
        const CentreFrame cf{f.pixels.data(), bin.data(), f.width, f.height, f.width, &allowance};
        std::vector<uint8_t> matrix(kMatrixBytes);
        uint8_t* text = nullptr;
        int length = 0;
        AppendInfo append{};
        r.found = ReadByModuleCentres(cf, l.candidates[0], matrix.data(), &text, &length, &append);
        if (r.found) r.text.assign(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
        std::free(text);
        r.moduleReads = 1000000 - allowance;
    } else {
        ADD_FAILURE() << "no candidate";
    }
    ReleaseFinderLocator(&l);
    return r;
}

TEST(CentreReader, ReadsSymbolsWhoseTimingPatternsAreWornInPlaces) {
    // version, flipped every n-th timing module (1 in 5: 80% still alternate)
    const struct {
        int version;
        int every;
    } kCases[] = {{2, 5}, {5, 5}, {7, 4}, {10, 5}};
    for (const auto& c : kCases) {
        const std::string data = "WORN TIMING " + std::to_string(c.version);
        vt::ZintOptions o;
        o.option1 = 2;
        o.option2 = c.version;
        const vt::SymbolMatrix s = WornTiming(vt::MustEncode(BARCODE_QRCODE, data, o), c.every);
        vt::Placement p;
        p.modulePx = 4.0;
        p.angleDeg = 9.0;
        auto frame = vt::RenderToFrame(s, p);
        vt::AddNoise(frame, 3.0, 40 + c.version);
        const Read r = ReadFirstCandidate(frame);
        EXPECT_TRUE(r.found) << "version " << c.version;
        EXPECT_EQ(r.text, data) << "version " << c.version;
    }
}

TEST(CentreReader, GridsOfNoSymbolCostNoWholeReads) {
    // The finder patterns of a version 10 symbol around random modules: the
    // format word may correct by chance, the timing rows do not alternate.
    vt::ZintOptions o;
    o.option1 = 2;
    o.option2 = 10;
    vt::SymbolMatrix s = vt::MustEncode(BARCODE_QRCODE, "NO TIMING HERE", o);
    const int n = s.width;
    uint32_t state = 12345;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const bool finder = (x < 8 && y < 8) || (x >= n - 8 && y < 8) || (x < 8 && y >= n - 8);
            const bool format = x == 8 || y == 8;
            if (finder || format) continue;
            state = state * 1664525u + 1013904223u;
            s.modules[static_cast<size_t>(y) * n + x] = (state >> 27) & 1;
        }
    vt::Placement p;
    p.modulePx = 4.0;
    const Read r = ReadFirstCandidate(vt::RenderToFrame(s, p));
    EXPECT_FALSE(r.found);
    // Without the timing check every version tried (up to five, two maps and
    // two threshold levels each) read all 57 x 57 modules where the format
    // word corrected: the real format word here corrects under every map.
    EXPECT_LT(r.moduleReads, n * n) << "spent " << r.moduleReads;
}

}  // namespace
