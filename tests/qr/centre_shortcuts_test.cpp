// The centre reader's shortcuts against its plain form: a matrix that
// failed is not decoded again, a fourth-corner move stops scoring once it
// cannot win, module greys are read two lanes at a time. With and without
// them every candidate must read the same text, see the same format and
// timing outcomes and spend the same module reads and fits (the fit's
// path shows in the module reads: every move is charged).
#include "decoders/qr/qr_binarize.h"
#include "decoders/qr/qr_candidates.h"
#include "decoders/qr/qr_centre_sampler.h"
#include "decoders/qr/qr_failed_matrices.h"
#include "decoders/qr/qr_finder.h"
#include "decoders/qr/qr_sampling.h"
#include "tests/support/symbol_render.h"

#include <gtest/gtest.h>
#include <zint.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace vellum::qr;

struct Outcome {
    bool found = false;
    std::string text;
    int formats = 0;
    int fitsLeft = 0;
    int64_t moduleReadsLeft = 0;
    bool operator==(const Outcome&) const = default;
};

// Every candidate of the frame's first-path search, read at module centres
// with the frame's allowances as the second look gives them.
std::vector<Outcome> ReadCandidates(const vt::GreyImage& f, bool shortcuts) {
    SetCentreReaderShortcuts(shortcuts);
    std::vector<Outcome> out;
    std::vector<uint8_t> bin(f.pixels.size());
    EXPECT_EQ(BinarizeFrame(f.pixels.data(), f.width, f.height, f.width, bin.data()), 0);
    FinderLocator l;
    InitFinderLocator(&l, bin.data(), f.width, f.height, f.width);
    l.recordLimit = kMaxCandidateFinders;
    if (FindFinderPatterns(&l) >= 3 && AssembleSymbolCandidates(&l) > 0) {
        std::vector<uint8_t> matrix(kMatrixBytes);
        for (int i = 0; i < l.candidateCount && i < 4; ++i) {
            Outcome o;
            int64_t allowance = 256000;
            int fits = 6;
            const CentreFrame cf{f.pixels.data(), bin.data(), f.width, f.height, f.width, &allowance};
            uint8_t* text = nullptr;
            int length = 0;
            AppendInfo append{};
            o.found = ReadByModuleCentres(cf, l.candidates[i], matrix.data(), &text, &length, &append, &fits,
                                          &o.formats);
            if (o.found) o.text.assign(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
            std::free(text);
            o.fitsLeft = fits;
            o.moduleReadsLeft = allowance;
            out.push_back(o);
        }
    }
    ReleaseFinderLocator(&l);
    SetCentreReaderShortcuts(true);
    return out;
}

vt::SymbolMatrix Symbol(const std::string& data, int version, bool mirror = false) {
    vt::ZintOptions o;
    o.option1 = 2;
    o.option2 = version;
    vt::SymbolMatrix s = vt::MustEncode(BARCODE_QRCODE, data, o);
    if (mirror) {
        const int n = s.width;
        for (int y = 0; y < n; ++y)
            for (int x = y + 1; x < n; ++x)
                std::swap(s.modules[static_cast<size_t>(y) * n + x], s.modules[static_cast<size_t>(x) * n + y]);
    }
    return s;
}

// The data modules (all but finders, separators, format and timing) replaced
// by random ones: the format and timing read, the error correction fails,
// and the reader goes through every map, level and fit.
vt::SymbolMatrix Masked(vt::SymbolMatrix s, uint32_t seed) {
    const int n = s.width;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const bool finder = (x < 9 && y < 9) || (x >= n - 8 && y < 9) || (x < 9 && y >= n - 8);
            if (finder || x == 6 || y == 6) continue;
            seed = seed * 1664525u + 1013904223u;
            s.modules[static_cast<size_t>(y) * n + x] = (seed >> 27) & 1;
        }
    return s;
}

vt::GreyImage Perspective(const vt::SymbolMatrix& s, double modulePx, double angle, double pull, uint32_t seed) {
    vt::Placement p;
    p.modulePx = modulePx;
    p.angleDeg = angle;
    const double d = pull * s.width * modulePx;
    const double o[8] = {0, 0, -d, d / 3, -d, -d / 2, 0, 0};
    for (int i = 0; i < 8; ++i) p.cornerOffset[i] = o[i];
    auto f = vt::RenderToFrame(s, p, 400, 400);
    vt::AddNoise(f, 4.0, seed);
    return f;
}

struct Case {
    const char* name;
    std::function<vt::GreyImage()> frame;
};

TEST(CentreReaderShortcuts, ReadAndSpendLikeThePlainForm) {
    const Case kCases[] = {
        {"version 2 in perspective", [] { return Perspective(Symbol("SHORTCUT 2", 2), 5, 7, 0.30, 1); }},
        {"version 4 in perspective", [] { return Perspective(Symbol("SHORTCUT 4", 4), 4, -12, 0.25, 2); }},
        {"version 6 in perspective", [] { return Perspective(Symbol("SHORTCUT 6", 6), 4, 30, 0.20, 3); }},
        {"version 3 steeper", [] { return Perspective(Symbol("SHORTCUT 3", 3), 5, 0, 0.35, 4); }},
        // Version 1 has no alignment pattern: the fourth corner is fitted.
        {"version 1 in perspective", [] { return Perspective(Symbol("FIT 1", 1), 6, 5, 0.15, 12); }},
        {"version 1 steeper", [] { return Perspective(Symbol("FIT ONE", 1), 6, -20, 0.25, 13); }},
        {"version 1 rotated", [] { return Perspective(Symbol("FIT 1 ROTATED", 1), 5, 60, 0.20, 14); }},
        {"version 8 rotated", [] { return Perspective(Symbol("SHORTCUT 8", 8), 3.5, 21, 0.0, 5); }},
        {"version 5 mirrored", [] { return Perspective(Symbol("MIRRORED 5", 5, true), 4, 10, 0.05, 6); }},
        {"version 6 masked", [] { return Perspective(Masked(Symbol("MASKED 6", 6), 7), 5, 3, 0.02, 7); }},
        {"version 4 masked in perspective",
         [] { return Perspective(Masked(Symbol("MASKED 4", 4), 8), 5, -8, 0.12, 8); }},
        {"version 9 masked", [] { return Perspective(Masked(Symbol("MASKED 9", 9), 9), 3.5, 15, 0.03, 9); }},
        {"version 2 blurred and noisy",
         [] {
             auto f = Perspective(Symbol("BLURRED", 2), 4, 40, 0.06, 10);
             vt::GaussianBlur(f, 1.3);
             vt::AddNoise(f, 12.0, 11);
             return f;
         }},
    };
    int candidates = 0, read = 0, fitted = 0, sound = 0;
    for (const Case& c : kCases) {
        const vt::GreyImage f = c.frame();
        const std::vector<Outcome> fast = ReadCandidates(f, true);
        const std::vector<Outcome> plain = ReadCandidates(f, false);
        ASSERT_EQ(fast.size(), plain.size()) << c.name;
        for (size_t i = 0; i < fast.size(); ++i) {
            EXPECT_EQ(fast[i].found, plain[i].found) << c.name << " candidate " << i;
            EXPECT_EQ(fast[i].text, plain[i].text) << c.name << " candidate " << i;
            EXPECT_EQ(fast[i].formats, plain[i].formats) << c.name << " candidate " << i;
            EXPECT_EQ(fast[i].fitsLeft, plain[i].fitsLeft) << c.name << " candidate " << i;
            EXPECT_EQ(fast[i].moduleReadsLeft, plain[i].moduleReadsLeft) << c.name << " candidate " << i;
            ++candidates;
            read += plain[i].found ? 1 : 0;
            fitted += plain[i].fitsLeft < 6 ? 1 : 0;
            sound += !plain[i].found && (plain[i].formats & kTimingAgreed) != 0 ? 1 : 0;
        }
    }
    // The table must reach what the shortcuts change: reads, fourth-corner
    // fits, and grids decoded whole without a text.
    EXPECT_GE(candidates, 10);
    EXPECT_GE(read, 5);
    EXPECT_GE(fitted, 3);
    EXPECT_GE(sound, 2);
}

TEST(FailedMatrices, KnowsOnlyTheSameBitsAtTheSameVersion) {
    FailedMatrices memo;
    std::vector<uint8_t> a(25 * 25, 0), b(25 * 25, 0);
    for (size_t i = 0; i < a.size(); i += 3) a[i] = 1;
    b = a;
    b.back() ^= 1;  // differs in the last module only
    EXPECT_FALSE(memo.Known(a.data(), 2));
    memo.Hold(a.data(), 2);
    EXPECT_FALSE(memo.Known(a.data(), 2)) << "held, not failed yet";
    memo.HeldFailed();
    EXPECT_TRUE(memo.Known(a.data(), 2));
    EXPECT_FALSE(memo.Known(b.data(), 2));
    EXPECT_FALSE(memo.Known(a.data(), 1)) << "the first 21 x 21 bytes at another version";
    // A held matrix that decoded is not remembered, and the matrix it was
    // held over is gone from the memo only when its place was reused.
    memo.Hold(b.data(), 2);
    EXPECT_FALSE(memo.Known(b.data(), 2));
    EXPECT_TRUE(memo.Known(a.data(), 2));
    // Eight more failures push the oldest out.
    for (int k = 0; k < 8; ++k) {
        std::vector<uint8_t> c(a);
        c[static_cast<size_t>(k)] ^= 1;
        memo.Hold(c.data(), 2);
        memo.HeldFailed();
    }
    EXPECT_FALSE(memo.Known(a.data(), 2));
}

}  // namespace
