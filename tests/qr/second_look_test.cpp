// The second look over rendered camera frames, one class of hard frame per
// row of a table (noise, light-on-dark, mirrored, small modules, no quiet
// zone, perspective, uneven light): each frame is decoded with the first path
// alone and with the second look, and the figures are printed. What the first
// path reads must come out the same with the second look on; the second look
// must read at least the floor of each class and never another text. Frames
// without any symbol (flat, noise, textures) give nothing with it on.
#include "tests/qr/qr_test_util.h"

#include <gtest/gtest.h>
#include <zint.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

namespace {

using qrtest::DecodeFrame;

vt::SymbolMatrix Symbol(const std::string& data, int version) {
    vt::ZintOptions o;
    o.option1 = 1 + version % 4;  // L, M, Q, H in turn
    o.option2 = version;
    return vt::MustEncode(BARCODE_QRCODE, data, o);
}

// An artistic rendering: dark modules drawn as black outlines around a grey
// picture (a pattern with grain, 40 to 215), light modules white.
vt::GreyImage Artistic(const vt::SymbolMatrix& s, int modulePx, uint32_t seed) {
    constexpr int kQuiet = 2;
    const int side = (s.width + 2 * kQuiet) * modulePx;
    vt::GreyImage f(side, side, 250);
    auto dark = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= side || y >= side) return false;
        const int mx = x / modulePx - kQuiet, my = y / modulePx - kQuiet;
        return mx >= 0 && my >= 0 && mx < s.width && my < s.height && s.at(mx, my) != 0;
    };
    uint32_t state = seed;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            if (!dark(x, y)) continue;
            const bool edge = !dark(x - 1, y) || !dark(x + 1, y) || !dark(x, y - 1) || !dark(x, y + 1);
            state = state * 1664525u + 1013904223u;
            const double picture = 130 + 80 * std::sin(x * 0.45 + seed) * std::cos(y * 0.37) + ((state >> 24) % 61) - 30;
            f.at(x, y) = edge ? 10 : static_cast<uint8_t>(std::clamp(picture, 40.0, 215.0));
        }
    return f;
}

// A module matrix with the three finder patterns and their separators of a
// symbol of side n, and random modules everywhere else.
vt::SymbolMatrix FakeSymbol(int n, uint32_t seed) {
    vt::SymbolMatrix m;
    m.width = m.height = n;
    m.modules.assign(static_cast<size_t>(n) * n, 0);
    uint32_t state = seed * 2654435761u;
    for (auto& v : m.modules) {
        state = state * 1664525u + 1013904223u;
        v = (state >> 27) & 1;
    }
    const int origins[3][2] = {{0, 0}, {n - 7, 0}, {0, n - 7}};
    for (const auto& o : origins)
        for (int r = -1; r <= 7; ++r)
            for (int c = -1; c <= 7; ++c) {
                const int x = o[0] + c, y = o[1] + r;
                if (x < 0 || y < 0 || x >= n || y >= n) continue;
                const int ring = std::max(std::abs(r - 3), std::abs(c - 3));
                m.modules[static_cast<size_t>(y) * n + x] = ring != 2 && ring != 4 ? 1 : 0;
            }
    return m;
}

void Invert(vt::GreyImage& image) {
    for (auto& v : image.pixels) v = static_cast<uint8_t>(255 - v);
}

struct FrameClass {
    const char* name;
    // Renders frame `k` (0 .. frames-1) of the class for the given symbol.
    std::function<vt::GreyImage(const vt::SymbolMatrix&, int k)> render;
    int floor;  // frames of kFrames the second look must read
};

constexpr int kFrames = 8;
constexpr int kVersions[kFrames] = {1, 2, 3, 4, 2, 5, 3, 6};

vt::Placement Tilted(int k) {
    vt::Placement p;
    p.modulePx = 4.0 + k % 3;
    p.angleDeg = 7.0 * k;
    return p;
}

const FrameClass kClasses[] = {
    {"sensor noise sigma 16",
     [](const vt::SymbolMatrix& s, int k) {
         auto f = vt::RenderToFrame(s, Tilted(k));
         vt::AddNoise(f, 16.0, 100 + k);
         return f;
     },
     8},
    {"light on dark",
     [](const vt::SymbolMatrix& s, int k) {
         auto f = vt::RenderToFrame(s, Tilted(k));
         Invert(f);
         vt::AddNoise(f, 3.0, 200 + k);
         return f;
     },
     8},
    {"mirrored",
     [](const vt::SymbolMatrix& s, int k) {
         auto p = Tilted(k);
         p.mirror = true;
         auto f = vt::RenderToFrame(s, p);
         vt::AddNoise(f, 3.0, 300 + k);
         return f;
     },
     8},
    {"1.6 px modules",
     [](const vt::SymbolMatrix& s, int k) {
         vt::Placement p;
         p.modulePx = 1.6;
         p.angleDeg = k % 2 == 0 ? 0.0 : 3.0 * k;
         auto f = vt::RenderToFrame(s, p);
         vt::AddNoise(f, 3.0, 400 + k);
         return f;
     },
     8},
    {"no quiet zone, grey print around it",
     [](const vt::SymbolMatrix& s, int k) {
         vt::Placement p;
         p.modulePx = 3.0 + k % 3;
         p.quietModules = 0;
         p.background = 110;  // print close around the symbol
         const int side = static_cast<int>((s.width + 2) * p.modulePx + 0.5);
         auto f = vt::RenderToFrame(s, p, side, side);
         vt::AddNoise(f, 3.0, 500 + k);
         return f;
     },
     8},
    {"perspective",
     [](const vt::SymbolMatrix& s, int k) {
         vt::Placement p;
         p.modulePx = 5.0;
         const double d = 0.18 * s.width * p.modulePx;  // the far side a third shorter
         const double o[8] = {d, d / 2, -d, d / 2, 0, 0, 0, 0};
         for (int i = 0; i < 8; ++i) p.cornerOffset[(i + 2 * (k % 4)) % 8] = o[i];
         auto f = vt::RenderToFrame(s, p);
         vt::AddNoise(f, 3.0, 600 + k);
         return f;
     },
     8},
    {"steep view, the far side a fifth of the near",
     [](const vt::SymbolMatrix& s, int k) {
         vt::Placement p;
         p.modulePx = 4.0 + k % 2;
         p.angleDeg = 25.0 * k;
         const double d = 0.40 * s.width * p.modulePx;
         const double o[8] = {d, d / 2, -d, d / 2, 0, 0, 0, 0};
         for (int i = 0; i < 8; ++i) p.cornerOffset[(i + 2 * (k % 4)) % 8] = o[i];
         auto f = vt::RenderToFrame(s, p);
         vt::AddNoise(f, 3.0, 800 + k);
         return f;
     },
     7},
    {"skewed print",
     [](const vt::SymbolMatrix& s, int k) {
         vt::Placement p;
         p.modulePx = 4.0 + k % 2;
         p.angleDeg = 20.0 * k;
         // A parallelogram leaning by nearly its side, and seen at an angle.
         const double d = 0.45 * s.width * p.modulePx;
         const double e = 0.25 * s.width * p.modulePx;
         const double o[8] = {d, e, d, -e, -d, -e, -d, e};
         for (int i = 0; i < 8; ++i) p.cornerOffset[i] = o[i];
         auto f = vt::RenderToFrame(s, p);
         vt::AddNoise(f, 3.0, 900 + k);
         return f;
     },
     3},
    {"pure symbol, one pixel per module",
     [](const vt::SymbolMatrix& s, int k) {
         vt::Placement p;
         p.modulePx = 1.0;
         p.quietModules = k % 3;
         p.supersample = 1;
         p.dark = 0;
         p.light = 255;
         const int side = s.width + 2 * (k % 3);
         return vt::RenderToFrame(s, p, side, side);
     },
     8},
    {"artistic: outlined dark modules around a grey picture",
     [](const vt::SymbolMatrix& s, int k) { return Artistic(s, 5 + k % 3, 1000 + k); },
     8},
    {"uneven light",
     [](const vt::SymbolMatrix& s, int k) {
         auto f = vt::RenderToFrame(s, Tilted(k));
         vt::ApplyLightingGradient(f, 0.12, 1.0);
         vt::GaussianBlur(f, 1.2);
         vt::AddNoise(f, 4.0, 700 + k);
         return f;
     },
     8},
};

class SecondLookClasses : public ::testing::TestWithParam<FrameClass> {};

TEST_P(SecondLookClasses, ReadsMoreAndKeepsWhatTheFirstPathReads) {
    const FrameClass& c = GetParam();
    int before = 0, after = 0;
    for (int k = 0; k < kFrames; ++k) {
        const int version = kVersions[k];
        const std::string data = "SECOND LOOK " + std::to_string(version) + "-" + std::to_string(k);
        const auto frame = c.render(Symbol(data, version), k);
        qrtest::FrameResult first;
        {
            const qrtest::FirstPathOnly firstPath;
            first = DecodeFrame(frame);
        }
        const auto both = DecodeFrame(frame);
        if (first.status == 0) {
            ++before;
            EXPECT_EQ(both.status, 0) << c.name << " frame " << k;
            EXPECT_EQ(both.text, first.text) << c.name << " frame " << k;
        }
        if (both.status == 0) {
            ++after;
            EXPECT_EQ(both.text, data) << c.name << " frame " << k;
        } else {
            EXPECT_EQ(both.status, DECODER_NOT_FOUND) << c.name << " frame " << k;
        }
    }
    std::printf("  %-40s first path %d/%d, with the second look %d/%d\n", c.name, before, kFrames, after, kFrames);
    EXPECT_GE(after, c.floor) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Rendered, SecondLookClasses, ::testing::ValuesIn(kClasses),
                         [](const ::testing::TestParamInfo<FrameClass>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p != 0; ++p)
                                 if ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9'))
                                     name += *p;
                             return name;
                         });

// Frames without a symbol: flat, sensor noise on flat grey, and busy
// textures of random blocks at several sizes, straight and inverted.
TEST(SecondLookFalsePositives, FramesWithoutASymbolGiveNothing) {
    std::vector<vt::GreyImage> frames;
    frames.emplace_back(640, 480, 200);
    frames.emplace_back(640, 480, 40);
    for (uint32_t seed : {1u, 2u}) {
        vt::GreyImage noise(320, 240, 128);
        vt::AddNoise(noise, 40.0, seed);
        frames.push_back(noise);
    }
    for (int block : {1, 3}) {
        vt::GreyImage t(160, 120, 0);
        uint32_t state = 977u * static_cast<uint32_t>(block);
        for (int y = 0; y < t.height; y += block)
            for (int x = 0; x < t.width; x += block) {
                state = state * 1664525u + 1013904223u;
                const uint8_t v = (state >> 28) & 1 ? 30 : 220;
                for (int dy = 0; dy < block && y + dy < t.height; ++dy)
                    for (int dx = 0; dx < block && x + dx < t.width; ++dx) t.at(x + dx, y + dy) = v;
            }
        frames.push_back(t);
        Invert(t);
        frames.push_back(t);
    }
    // Small frames take the bordered path as well.
    for (uint32_t seed : {3u, 4u}) {
        vt::GreyImage small(64 + 20 * static_cast<int>(seed), 60 + 10 * static_cast<int>(seed), 128);
        vt::AddNoise(small, 60.0, seed);
        frames.push_back(small);
    }
    // Three finder patterns around random modules (no symbol: no format or
    // Reed-Solomon check can pass), plain, in a steep view, skewed and drawn
    // artistically; and a page of concentric squares, each one a finder
    // pattern to the nesting search.
    for (uint32_t seed : {5u, 6u}) {
        const auto fake = FakeSymbol(25 + 8 * static_cast<int>(seed - 5), seed);
        vt::Placement p;
        p.modulePx = 5.0;
        frames.push_back(vt::RenderToFrame(fake, p));
        const double d = 0.40 * fake.width * p.modulePx;
        const double steep[8] = {d, d / 2, -d, d / 2, 0, 0, 0, 0};
        std::copy(steep, steep + 8, p.cornerOffset);
        frames.push_back(vt::RenderToFrame(fake, p));
        const double e = 0.45 * fake.width * p.modulePx;
        const double skew[8] = {e, 0, e, 0, -e, 0, -e, 0};
        std::copy(skew, skew + 8, p.cornerOffset);
        frames.push_back(vt::RenderToFrame(fake, p));
        frames.push_back(Artistic(fake, 6, seed));
    }
    {
        vt::GreyImage page(320, 240, 235);
        for (int cy = 20; cy + 20 < page.height; cy += 40)
            for (int cx = 20; cx + 20 < page.width; cx += 40)
                for (int y = cy - 14; y <= cy + 14; ++y)
                    for (int x = cx - 14; x <= cx + 14; ++x) {
                        const int ring = std::max(std::abs(x - cx), std::abs(y - cy)) / 4;
                        if (ring != 1 && ring != 3) page.at(x, y) = 20;
                    }
        frames.push_back(page);
    }
    for (size_t i = 0; i < frames.size(); ++i) {
        const auto r = DecodeFrame(frames[i]);
        EXPECT_EQ(r.status, DECODER_NOT_FOUND) << "frame " << i;
        EXPECT_EQ(r.text, "") << "frame " << i;
    }
}

}  // namespace
