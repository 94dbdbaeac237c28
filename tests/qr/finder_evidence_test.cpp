// The second look's cheap look for finder patterns before a search: a
// rendered symbol shows three places in its own polarity at any angle and
// module size the second look reads, frames without a symbol show none, and
// a binarization full of pixel specks is told apart from one full of
// finder-sized marks. Square finder centres cut 1:1:3:1:1 along all four
// lines at any angle.
#include "decoders/qr/qr_finder_evidence.h"
#include "tests/support/symbol_render.h"

#include <gtest/gtest.h>
#include <zint.h>

#include <cmath>
#include <string>

namespace {

using vellum::qr::DarkRule;
using vellum::qr::FinderEvidence;
using vellum::qr::FinderPlace;
using vellum::qr::KnownFinders;
using vellum::qr::TripleBeyond;
using vellum::qr::LookForFinders;
using vellum::qr::SquareFinderLines;

DarkRule GlobalRule(const vt::GreyImage& image, int level) {
    return DarkRule{image.pixels.data(), nullptr, level, nullptr, image.width, image.height, image.width};
}

struct Case {
    int version;
    double modulePx;
    double angleDeg;
};

const Case kCases[] = {{1, 1.6, 0.0}, {2, 2.0, 45.0}, {3, 3.0, 30.0}, {4, 4.0, -12.0},
                       {6, 5.0, 90.0}, {10, 3.0, 7.0}, {25, 2.5, 0.0}};

vt::SymbolMatrix Symbol(int version) {
    vt::ZintOptions o;
    o.option1 = 2;
    o.option2 = version;
    return vt::MustEncode(BARCODE_QRCODE, "FINDER EVIDENCE " + std::to_string(version), o);
}

vt::Placement PlacementOf(const Case& c) {
    vt::Placement p;
    p.modulePx = c.modulePx;
    p.angleDeg = c.angleDeg;
    return p;
}

// The case's symbol in a frame, with a little sensor noise.
vt::GreyImage NoisyFrame(const Case& c) {
    auto frame = vt::RenderToFrame(Symbol(c.version), PlacementOf(c));
    vt::AddNoise(frame, 3.0, 11);
    return frame;
}

TEST(FinderEvidence, ASymbolShowsThreePlacesInItsPolarity) {
    for (const Case& c : kCases) {
        auto frame = NoisyFrame(c);
        const FinderEvidence straight = LookForFinders(GlobalRule(frame, 128));
        EXPECT_TRUE(straight.triple[0]) << "version " << c.version << " at " << c.modulePx << " px";
        EXPECT_GE(straight.rows[0], 2) << "version " << c.version;
        for (auto& v : frame.pixels) v = static_cast<uint8_t>(255 - v);
        const FinderEvidence inverted = LookForFinders(GlobalRule(frame, 128));
        EXPECT_TRUE(inverted.triple[1]) << "inverted version " << c.version << " at " << c.modulePx << " px";
    }
}

// A symbol's triple is one a search is for, in either polarity, until the
// image's earlier views read it or searched where it lies; the same places
// moved by a few modules are another triple.
TEST(FinderEvidence, ASymbolsTripleIsNewUntilAnEarlierViewHadIt) {
    for (const Case& c : kCases) {
        auto frame = NoisyFrame(c);
        for (int polarity = 0; polarity < 2; ++polarity) {
            if (polarity == 1)
                for (auto& v : frame.pixels) v = static_cast<uint8_t>(255 - v);
            const FinderEvidence e = LookForFinders(GlobalRule(frame, 128));
            const std::string what = "version " + std::to_string(c.version) + " polarity " + std::to_string(polarity);
            ASSERT_TRUE(e.triple[polarity]) << what;
            EXPECT_TRUE(TripleBeyond(e, polarity, KnownFinders{nullptr, 0, nullptr, nullptr, 0})) << what;
            const FinderPlace* self = e.at[polarity];
            const int count = e.places[polarity];
            EXPECT_FALSE(TripleBeyond(e, polarity, KnownFinders{nullptr, 0, &self, &count, 1})) << what;
            FinderPlace moved[vellum::qr::kEvidencePlaces];
            for (int i = 0; i < count; ++i) {
                moved[i] = self[i];
                moved[i].x += self[i].size;
            }
            const FinderPlace* elsewhere = moved;
            EXPECT_TRUE(TripleBeyond(e, polarity, KnownFinders{nullptr, 0, &elsewhere, &count, 1})) << what;
            if (count == 3) {
                const Point read[1][3] = {{Point{self[2].x, self[2].y}, Point{self[0].x, self[0].y},
                                           Point{self[1].x, self[1].y}}};
                EXPECT_FALSE(TripleBeyond(e, polarity, KnownFinders{read, 1, nullptr, nullptr, 0})) << what;
            }
        }
    }
}

TEST(FinderEvidence, FramesWithoutASymbolShowNoTriple) {
    const vt::GreyImage flat(640, 480, 128);
    const FinderEvidence f = LookForFinders(GlobalRule(flat, 100));
    EXPECT_EQ(f.rows[0] + f.rows[1], 0);
    EXPECT_FALSE(f.triple[0] || f.triple[1]);

    // Sensor noise split at its mean: specks of a pixel or two everywhere.
    vt::GreyImage noise(640, 480, 128);
    vt::AddNoise(noise, 40.0, 5);
    const FinderEvidence n = LookForFinders(GlobalRule(noise, 128));
    EXPECT_TRUE(n.speckle[0] || n.speckle[1]);
    EXPECT_FALSE(n.triple[0] || n.triple[1]);

    // One finder-like mark alone is a place, not a triple.
    vt::SymbolMatrix mark;
    mark.width = mark.height = 7;
    mark.modules.assign(49, 0);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x) {
            const int ring = std::max(std::abs(x - 3), std::abs(y - 3));
            mark.modules[static_cast<size_t>(y) * 7 + x] = ring == 2 ? 0 : 1;
        }
    vt::Placement p;
    p.modulePx = 6.0;
    const auto one = vt::RenderToFrame(mark, p);
    const FinderEvidence m = LookForFinders(GlobalRule(one, 128));
    EXPECT_GE(m.places[0], 1);
    EXPECT_FALSE(m.triple[0]);
}

// The pixel of the module (mx, my) of a symbol placed at the frame's centre.
void PixelOf(const vt::SymbolMatrix& s, const vt::Placement& p, double mx, double my, int* x, int* y) {
    const double dx = (mx - s.width / 2.0) * p.modulePx, dy = (my - s.height / 2.0) * p.modulePx;
    const double a = p.angleDeg * M_PI / 180.0;
    *x = static_cast<int>(std::lround(320 + dx * std::cos(a) - dy * std::sin(a)));
    *y = static_cast<int>(std::lround(240 + dx * std::sin(a) + dy * std::cos(a)));
}

TEST(FinderEvidence, QrFinderCentresAreSquareAlongAllFourLines) {
    for (const Case& c : kCases) {
        if (c.modulePx < 2.5) continue;  // a centre pixel of a small stone is not pinned to the pixel
        const auto symbol = Symbol(c.version);
        const vt::Placement p = PlacementOf(c);
        const auto frame = vt::RenderToFrame(symbol, p);
        const double far = symbol.width - 3.5;
        const double centres[3][2] = {{3.5, 3.5}, {far, 3.5}, {3.5, far}};
        for (const auto& m : centres) {
            int x = 0, y = 0;
            PixelOf(symbol, p, m[0], m[1], &x, &y);
            EXPECT_EQ(SquareFinderLines(GlobalRule(frame, 128), x, y, static_cast<int>(11 * c.modulePx)), 4)
                << "version " << c.version << " finder at module " << m[0] << "," << m[1];
        }
        // The symbol's centre (data or an alignment pattern) is no finder.
        int x = 0, y = 0;
        PixelOf(symbol, p, symbol.width / 2.0, symbol.width / 2.0, &x, &y);
        EXPECT_LT(SquareFinderLines(GlobalRule(frame, 128), x, y, static_cast<int>(11 * c.modulePx)), 4);
    }
}

}  // namespace
