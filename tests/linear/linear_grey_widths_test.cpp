// The grey element widths (global and local thresholds) against their plain
// forms, which list the peaks and measure the segment ranges one sample at a
// time: noise, bars with flat tops and bottoms, saturated stretches, steps,
// lines shorter and longer than the sixteen-sample blocks.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "decoders/linear/scan_elements.h"

namespace {

using namespace vellum::linear;

uint32_t g_seed = 0;
uint32_t Next() {
    g_seed = g_seed * 1664525u + 1013904223u;
    return g_seed >> 8;
}

uint8_t Clamp(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// One profile of the given kind.
std::vector<uint8_t> Profile(int kind, int count) {
    std::vector<uint8_t> s(static_cast<size_t>(count));
    switch (kind) {
        case 0:  // noise over the whole range
            for (auto& v : s) v = static_cast<uint8_t>(Next() % 256);
            break;
        case 1:  // noise in a narrow band: many small peaks
            for (auto& v : s) v = static_cast<uint8_t>(120 + Next() % 6);
            break;
        default: {  // bars with flat runs, blur, noise and saturation
            const int module = 1 + static_cast<int>(Next() % 5);
            const int noise = static_cast<int>(Next() % 12);
            bool dark = Next() % 2 == 0;
            const int low = static_cast<int>(Next() % 80);
            const int high = 150 + static_cast<int>(Next() % 140);  // above 255: saturated
            for (int i = 0; i < count;) {
                const int run = module * (1 + static_cast<int>(Next() % 4));
                for (int j = 0; j < run && i < count; ++j, ++i) {
                    const int base = dark ? low : high;
                    s[static_cast<size_t>(i)] =
                        Clamp(base + (noise > 0 ? static_cast<int>(Next() % (2 * noise + 1)) - noise : 0));
                }
                dark = !dark;
            }
            if (kind == 3)  // a slow step across the line
                for (int i = 0; i < count; ++i)
                    s[static_cast<size_t>(i)] = Clamp(s[static_cast<size_t>(i)] / 2 + (i * 100) / count);
            break;
        }
    }
    return s;
}

struct Widths {
    int status = 0;
    int n = -1;
    std::vector<int32_t> widths;
};

TEST(GreyWidths, FastFormsEqualThePlainOnes) {
    g_seed = 7u;
    int compared[2] = {0, 0};
    for (int k = 0; k < 3000; ++k) {
        const int kind = k % 4;
        const int count = 3 + static_cast<int>(Next() % (k % 5 == 0 ? 900 : 120));
        const std::vector<uint8_t> s = Profile(kind, count);
        for (int local = 0; local < 2; ++local) {
            Widths fast, plain;
            for (Widths* w : {&fast, &plain}) {
                w->widths.assign(static_cast<size_t>(count) + 1, -1);
                std::vector<int32_t> scratch(static_cast<size_t>(count) + 1);
                int segmentLength = -1;
                int ranges[kLocalSegments] = {};
                const bool isFast = w == &fast;
                if (local != 0)
                    w->status = isFast ? ProfileToWidthsLocal(s.data(), count, w->widths.data(), &w->n,
                                                              scratch.data(), &segmentLength, ranges)
                                       : ProfileToWidthsLocalPlain(s.data(), count, w->widths.data(),
                                                                   &w->n, scratch.data(),
                                                                   &segmentLength, ranges);
                else
                    w->status = isFast ? ProfileToWidthsGlobal(s.data(), count, w->widths.data(), &w->n,
                                                               scratch.data())
                                       : ProfileToWidthsGlobalPlain(s.data(), count, w->widths.data(),
                                                                    &w->n, scratch.data());
            }
            ASSERT_EQ(fast.status, plain.status) << k << " local " << local;
            if (plain.status != 0) continue;
            ASSERT_EQ(fast.n, plain.n) << k << " local " << local;
            fast.widths.resize(static_cast<size_t>(fast.n));
            plain.widths.resize(static_cast<size_t>(plain.n));
            ASSERT_EQ(fast.widths, plain.widths) << k << " local " << local;
            if (plain.n > 3) ++compared[local];
        }
    }
    // Most profiles give elements: the comparison is not of empty results.
    EXPECT_GT(compared[0], 2000);
    EXPECT_GT(compared[1], 2000);
}

}  // namespace
