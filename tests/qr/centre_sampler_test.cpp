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
    int formats = 0;
};

// The frame binarized and searched as the first path does; its first
// candidate read at module centres with so many module reads allowed.
class FirstCandidate {
public:
    explicit FirstCandidate(const vt::GreyImage& f) : f_(f), bin_(f.pixels.size()) {
        EXPECT_EQ(BinarizeFrame(f.pixels.data(), f.width, f.height, f.width, bin_.data()), 0);
        InitFinderLocator(&l_, bin_.data(), f.width, f.height, f.width);
        l_.recordLimit = kMaxCandidateFinders;
        found_ = FindFinderPatterns(&l_) >= 3 && AssembleSymbolCandidates(&l_) > 0;
        if (!found_) ADD_FAILURE() << "no candidate";
    }
    ~FirstCandidate() { ReleaseFinderLocator(&l_); }
    FirstCandidate(const FirstCandidate&) = delete;
    FirstCandidate& operator=(const FirstCandidate&) = delete;

    Read ReadAllowing(int64_t allowed) {
        Read r;
        if (!found_) return r;
        int64_t allowance = allowed;
        const CentreFrame cf{f_.pixels.data(), bin_.data(), f_.width, f_.height, f_.width, &allowance};
        std::vector<uint8_t> matrix(kMatrixBytes);
        uint8_t* text = nullptr;
        int length = 0;
        AppendInfo append{};
        r.found = ReadByModuleCentres(cf, l_.candidates[0], matrix.data(), &text, &length, &append, nullptr,
                                      &r.formats);
        if (r.found) r.text.assign(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
        std::free(text);
        r.moduleReads = allowed - allowance;
        return r;
    }

private:
    const vt::GreyImage& f_;
    std::vector<uint8_t> bin_;
    FinderLocator l_;
    bool found_ = false;
};

Read ReadFirstCandidate(const vt::GreyImage& f) { return FirstCandidate(f).ReadAllowing(1000000); }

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

TEST(CentreReader, TimingAgreedOnlyWhereTheGridWasDecodedWhole) {
    // A version 2 symbol whose data modules are random: format and timing
    // read, the error correction fails. The second look takes a candidate
    // flagged kTimingAgreed for a symbol decoded without a text and passes
    // over its triple later, so the flag must not be set where the module
    // reads ran out between the timing check and the whole read.
    vt::ZintOptions o;
    o.option1 = 2;
    o.option2 = 2;
    vt::SymbolMatrix s = vt::MustEncode(BARCODE_QRCODE, "TIMING AGREED", o);
    const int n = s.width;
    uint32_t state = 777;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const bool finder = (x < 9 && y < 9) || (x >= n - 8 && y < 9) || (x < 9 && y >= n - 8);
            if (finder || x == 6 || y == 6) continue;
            state = state * 1664525u + 1013904223u;
            s.modules[static_cast<size_t>(y) * n + x] = (state >> 27) & 1;
        }
    vt::Placement p;
    p.modulePx = 4.0;
    p.angleDeg = 5.0;
    const vt::GreyImage frame = vt::RenderToFrame(s, p);
    FirstCandidate candidate(frame);
    const Read whole = candidate.ReadAllowing(1000000);
    EXPECT_FALSE(whole.found);
    EXPECT_NE(whole.formats & kTimingAgreed, 0) << "the grid read whole";
    int cutAfterFormat = 0;
    for (int64_t allowed = 0; allowed <= n * n; ++allowed) {
        const Read r = candidate.ReadAllowing(allowed);
        // A whole read of the grid costs n * n module reads at least.
        if ((r.formats & kTimingAgreed) != 0) {
            EXPECT_GE(r.moduleReads, n * n) << "allowed " << allowed;
        }
        cutAfterFormat += (r.formats & kFormatStraight) != 0 && (r.formats & kTimingAgreed) == 0 ? 1 : 0;
    }
    EXPECT_GT(cutAfterFormat, 0) << "some allowance ran out after the format word";
}

}  // namespace
