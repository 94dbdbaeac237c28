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
#include <sstream>
#include <string>
#include <vector>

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

namespace {

// Everything a look reports, for comparing two looks.
std::string Describe(const FinderEvidence& e) {
    std::ostringstream s;
    for (int p = 0; p < 2; ++p) {
        s << e.rows[p] << ' ' << e.places[p] << ' ' << e.triple[p] << e.speckle[p] << e.full[p] << ':';
        for (int i = 0; i < e.places[p]; ++i) {
            const FinderPlace& q = e.at[p][i];
            s << ' ' << q.x << ',' << q.y << ',' << q.size << (q.square ? "s" : "");
        }
        s << '\n';
    }
    return s.str();
}

// Frames whose lines run to every edge: symbols cut by the frame or placed
// in its corners, textures and noise, at the three kinds of dark rule. The
// shortcuts (lines counting their steps inside the frame, column runs held
// to what a spot in finder proportions can have) find the same spots.
TEST(FinderEvidence, LinesCountedInsideTheFrameLookLikeThePlainForm) {
    std::vector<vt::GreyImage> frames;
    for (const Case& c : kCases) {
        vt::Placement p;
        p.modulePx = c.modulePx;
        p.angleDeg = c.angleDeg;
        frames.push_back(vt::RenderToFrame(Symbol(c.version), p, 320, 240));
    }
    for (int corner = 0; corner < 4; ++corner) {
        vt::Placement p;
        p.modulePx = 4.0;
        p.quietModules = 0;
        p.centerX = corner % 2 == 0 ? 40 : 170;
        p.centerY = corner < 2 ? 40 : 110;
        frames.push_back(vt::RenderToFrame(Symbol(2 + corner), p, 200, 150));
    }
    for (int block : {1, 2, 3, 5}) {
        vt::GreyImage t(240, 180, 0);
        uint32_t state = 31u * static_cast<uint32_t>(block);
        for (int y = 0; y < t.height; ++y)
            for (int x = 0; x < t.width; ++x) {
                if (x % block == 0 && (y % block == 0)) state = state * 1664525u + 1013904223u;
                t.at(x, y) = (state >> 28) & 1 ? 30 : 220;
            }
        if (block == 3) vt::GaussianBlur(t, 1.5);
        frames.push_back(t);
    }
    vt::GreyImage noise(240, 180, 128);
    vt::AddNoise(noise, 45.0, 3);
    frames.push_back(noise);
    int places = 0;
    for (const vt::GreyImage& f : frames) {
        std::vector<uint8_t> bin(f.pixels.size());
        for (size_t i = 0; i < bin.size(); ++i) bin[i] = f.pixels[i] < 128 ? 0 : 255;
        vellum::qr::LocalMeanMap map{};
        ASSERT_EQ(vellum::qr::BuildLocalMeanMap(f.pixels.data(), f.width, f.height, f.width, &map), 0);
        const DarkRule rules[3] = {GlobalRule(f, 128),
                                   DarkRule{f.pixels.data(), bin.data(), 0, nullptr, f.width, f.height, f.width},
                                   DarkRule{f.pixels.data(), nullptr, 0, &map, f.width, f.height, f.width}};
        for (const DarkRule& rule : rules) {
            vellum::qr::SetFinderEvidenceShortcuts(false);
            const FinderEvidence plain = LookForFinders(rule);
            std::vector<int> plainLines;
            for (int y = 0; y < f.height; y += 7)
                for (int x = 0; x < f.width; x += 5) plainLines.push_back(SquareFinderLines(rule, x, y, 60));
            vellum::qr::SetFinderEvidenceShortcuts(true);
            const FinderEvidence fast = LookForFinders(rule);
            std::vector<int> fastLines;
            for (int y = 0; y < f.height; y += 7)
                for (int x = 0; x < f.width; x += 5) fastLines.push_back(SquareFinderLines(rule, x, y, 60));
            EXPECT_EQ(Describe(fast), Describe(plain)) << f.width << "x" << f.height;
            EXPECT_EQ(fastLines, plainLines) << f.width << "x" << f.height;
            places += plain.places[0] + plain.places[1];
        }
        vellum::qr::ReleaseLocalMeanMap(&map);
    }
    EXPECT_GT(places, 100);
}

}  // namespace
