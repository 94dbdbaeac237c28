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
    for (size_t i = 0; i < frames.size(); ++i) {
        const auto r = DecodeFrame(frames[i]);
        EXPECT_EQ(r.status, DECODER_NOT_FOUND) << "frame " << i;
        EXPECT_EQ(r.text, "") << "frame " << i;
    }
}

}  // namespace
