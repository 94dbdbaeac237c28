// Stages rewritten for speed against the plain forms they replace: the scan
// line sampler against the framework's SampleAlongLine (lines inside the
// image, leaving it, beyond it, points, steep and flat, cut short by the
// room given), and the binary element widths against a plain run count
// (lines with dark ends, single samples, runs across 16-sample blocks).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "decoders/framework/line_sampling.h"
#include "decoders/linear/scan_elements.h"
#include "decoders/linear/scan_samples.h"

namespace {

using namespace vellum::linear;

// Each test draws from its own sequence.
uint32_t g_seed = 0;
uint32_t Next() {
    g_seed = g_seed * 1664525u + 1013904223u;
    return g_seed >> 8;
}

TEST(RewrittenStages, ScanLineSamplesAreThoseOfSampleAlongLine) {
    g_seed = 4242u;
    const int w = 97, h = 61, stride = 103;
    std::vector<uint8_t> image(static_cast<size_t>(stride) * h);
    for (uint8_t& p : image) p = static_cast<uint8_t>(Next());
    int inside = 0, leaving = 0;
    for (int k = 0; k < 3000; ++k) {
        // Ends mostly in the image, some beyond it on any side.
        const auto coord = [](int n) { return static_cast<int32_t>(Next() % (n + 40)) - 20; };
        const int32_t x0 = coord(w), y0 = coord(h);
        const int32_t x1 = k % 7 == 0 ? x0 : coord(w), y1 = k % 11 == 0 ? y0 : coord(h);
        const int32_t max = k % 5 == 0 ? 1 + static_cast<int32_t>(Next() % 40) : w + h;
        const uint8_t fill = static_cast<uint8_t>(k);
        std::vector<uint8_t> expected(static_cast<size_t>(w + h), 0), actual(expected.size(), 0);
        const int32_t ne = SampleAlongLine(image.data(), w, h, stride, x0, y0, x1, y1, expected.data(),
                                           0, max, fill);
        const int32_t na = SampleScanLine(image.data(), w, h, stride, x0, y0, x1, y1, actual.data(),
                                          max, fill);
        ASSERT_EQ(na, ne) << x0 << "," << y0 << " " << x1 << "," << y1 << " max " << max;
        ASSERT_EQ(actual, expected) << x0 << "," << y0 << " " << x1 << "," << y1 << " max " << max;
        const bool in = x0 >= 0 && x0 < w && y0 >= 0 && y0 < h && x1 >= 0 && x1 < w && y1 >= 0 && y1 < h;
        (in ? inside : leaving) += 1;
    }
    EXPECT_GT(inside, 500);
    EXPECT_GT(leaving, 500);
    uint8_t out[4];
    EXPECT_EQ(SampleScanLine(nullptr, w, h, stride, 0, 0, 5, 5, out, 4, 0), -5);
    EXPECT_EQ(SampleScanLine(image.data(), w, h, stride, 0, 0, 5, 5, out, 0, 0), -5);
}

// The run count as it was first written: one sample at a time.
int PlainBinaryWidths(const std::vector<uint8_t>& s, std::vector<int32_t>* widths, int* span) {
    const int count = static_cast<int>(s.size());
    int first = -1, last = -1;
    for (int i = 0; i < count; ++i)
        if (s[i] != 0) {
            if (first < 0) first = i;
            last = i;
        }
    if (first < 0) return kWidthsNoEdge;
    *span = last - first + 1;
    int run = first;
    for (int i = first; i <= last; ++i) {
        if (i > first && (s[i] != 0) != (s[i - 1] != 0)) {
            widths->push_back(run);
            run = 0;
        }
        ++run;
    }
    widths->push_back(run);
    return 0;
}

TEST(RewrittenStages, BinaryWidthsAreThoseOfThePlainRunCount) {
    g_seed = 99u;
    int compared = 0;
    for (int k = 0; k < 2000; ++k) {
        const int count = 1 + static_cast<int>(Next() % 120);
        std::vector<uint8_t> s(static_cast<size_t>(count));
        // Runs of 1 to 24 samples (some over a whole block), light values 1..255.
        const int longest = 1 + static_cast<int>(Next() % 24);
        bool light = Next() % 2 == 0;
        for (int i = 0; i < count;) {
            const int run = 1 + static_cast<int>(Next() % longest);
            for (int j = 0; j < run && i < count; ++j, ++i)
                s[static_cast<size_t>(i)] = light ? static_cast<uint8_t>(1 + Next() % 255) : 0;
            light = !light;
        }
        if (k % 50 == 0) s.assign(s.size(), 0);  // no light sample at all
        std::vector<int32_t> expected;
        int expectedSpan = -1;
        const int se = PlainBinaryWidths(s, &expected, &expectedSpan);
        std::vector<int32_t> widths(s.size() + 1, -1);
        int n = -1, span = -1;
        const int sa = ProfileToWidthsBinary(s.data(), count, widths.data(), &n, &span);
        ASSERT_EQ(sa, se) << k;
        if (se != 0) continue;
        ASSERT_EQ(span, expectedSpan) << k;
        ASSERT_EQ(n, static_cast<int>(expected.size())) << k;
        widths.resize(static_cast<size_t>(n));
        ASSERT_EQ(widths, expected) << k;
        ++compared;
    }
    EXPECT_GT(compared, 1800);
}

}  // namespace
