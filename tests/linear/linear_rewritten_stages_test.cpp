// Stages rewritten for speed against the plain forms they replace: the
// binary element widths against a plain run count (lines with dark ends,
// single samples, runs across 16-sample blocks), and the
// second look's bar edges against a test of one sample at a time (bars,
// noise, flat stretches, lines not a multiple of the 32-sample blocks, with
// and without the line beside), and the bar evidence of whole lines against
// the matching of every line it compares, without the early exit on too few
// edges of alternating polarity (bars, slanted bars, noise, checkerboards;
// rows and columns).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tests/support/symbol_render.h"

#include "decoders/linear/scan_elements.h"
#include "decoders/linear/second_look_bars.h"

namespace {

using namespace vellum::linear;

// Each test draws from its own sequence.
uint32_t g_seed = 0;
// The product wraps modulo 2^32, which is well defined for unsigned values. The low bits of such a
// generator repeat after very few steps (the lowest merely alternates), and callers take small
// remainders such as % 2, so the lowest eight bits are dropped. Results stay below 2^24.
uint32_t Next() {
    g_seed = g_seed * 1664525u + 1013904223u;
    return g_seed >> 8;
}

// The run count as it was first written: one sample at a time.
int PlainBinaryWidths(const std::vector<uint8_t>& s, std::vector<int32_t>* widths, int* span) {
    // A sample is light when it is not zero, whatever its value. The dark ends are left out of the
    // span: for 0 5 9 0 0 7 0 the first light sample is at 1 and the last at 5, so the span is 5.
    // A line without light returns kWidthsNoEdge and leaves both outputs untouched.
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
    // Restarting the sequence makes the lines the same on each run and independent of which tests
    // ran before, so a failing k can be reproduced.
    g_seed = 99u;
    int compared = 0;
    for (int k = 0; k < 2000; ++k) {
        const int count = 1 + static_cast<int>(Next() % 120);
        std::vector<uint8_t> s(static_cast<size_t>(count));
        // Runs of 1 to 24 samples (some over a whole block), light values 1..255.
        const int longest = 1 + static_cast<int>(Next() % 24);
        // The starting colour is random, so lines begin with dark as well as with light samples.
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
        // Filled with -1 and one longer than the line, so entries that were never written cannot
        // pass for widths.
        std::vector<int32_t> widths(s.size() + 1, -1);
        int n = -1, span = -1;
        const int sa = ProfileToWidthsBinary(s.data(), count, widths.data(), &n, &span);
        ASSERT_EQ(sa, se) << k;
        // Without an edge there is nothing more to compare; agreement of the status is enough.
        if (se != 0) continue;
        ASSERT_EQ(span, expectedSpan) << k;
        ASSERT_EQ(n, static_cast<int>(expected.size())) << k;
        // Only the first n entries are results. The count was checked above, so the vectors have
        // equal length here.
        widths.resize(static_cast<size_t>(n));
        ASSERT_EQ(widths, expected) << k;
        ++compared;
    }
    // Guards against a generator that yields mostly dark lines, with which the loop would pass
    // while comparing little. Forty of the 2000 lines are blanked on purpose.
    EXPECT_GT(compared, 1800);
}

// The bar edges as first written: every sample tested against its block's
// threshold.
std::vector<int32_t> PlainBarEdges(const std::vector<uint8_t>& line, const uint8_t* beside,
                                   int32_t divisor, int32_t least) {
    // Each edge joins samples x and x + 1. It is kept if its step reaches the local threshold, is
    // the steepest of its neighbourhood and, given a line beside, is no smaller than the
    // difference between the two lines there.
    const auto n = static_cast<int32_t>(line.size());
    const uint8_t* p = line.data();
    std::vector<int32_t> edges;
    if (n < 3) return edges;
    // Rounded up, so a last partial block gets a range of its own: 70 samples make three blocks,
    // the last one of 6.
    const int32_t block = 32, blocks = (n + block - 1) / block;
    std::vector<int32_t> range(static_cast<size_t>(blocks));
    for (int32_t b = 0; b < blocks; ++b) {
        int lo = 255, hi = 0;
        for (int32_t i = b * block; i < std::min(n, (b + 1) * block); ++i) {
            lo = std::min(lo, int{p[i]});
            hi = std::max(hi, int{p[i]});
        }
        range[static_cast<size_t>(b)] = hi - lo;
    }
    int32_t floor = least;
    if (beside != nullptr) {
        int64_t across = 0;
        for (int32_t i = 0; i < n; ++i) across += std::abs(int32_t{beside[i]} - p[i]);
        // The mean difference between the two lines measures the noise, as a bar running across
        // both cancels out. With a mean of 4 and a least of 5 the threshold is at least 17. The
        // division drops the fraction, which a faster form has to reproduce.
        floor = std::max(floor, static_cast<int32_t>(3 * (across / n) + least));
    }
    for (int32_t b = 0; b < blocks; ++b) {
        int32_t r = range[static_cast<size_t>(b)];
        // The larger range of the neighbouring blocks counts too, so a flat block next to bars
        // gets their high threshold, not one low enough for its noise to pass.
        if (b > 0) r = std::max(r, range[static_cast<size_t>(b - 1)]);
        if (b + 1 < blocks) r = std::max(r, range[static_cast<size_t>(b + 1)]);
        const int32_t t = std::max(r / divisor, floor);
        // Stops at n - 1 because each step reads the sample after x.
        for (int32_t x = b * block; x < std::min((b + 1) * block, n - 1); ++x) {
            const int32_t cur = int32_t{p[x + 1]} - p[x];
            if (cur < t && cur > -t) continue;
            const int32_t prev = x > 0 ? int32_t{p[x]} - p[x - 1] : 0;
            const int32_t next = x + 2 < n ? int32_t{p[x + 2]} - p[x + 1] : 0;
            int32_t rising = -1;
            // Of several equal steps in a row only the last passes, as it must exceed the next but
            // may equal the previous. Samples 10 60 110 110 have steps 50 50 0 and yield one edge,
            // at x = 1.
            if (cur > 0 && cur >= prev && cur > next) rising = 1;
            else if (cur < 0 && cur <= prev && cur < next) rising = 0;
            if (rising < 0) continue;
            if (beside != nullptr) {
                const int32_t u = std::abs(int32_t{beside[x]} - p[x]);
                const int32_t v = std::abs(int32_t{beside[x + 1]} - p[x + 1]);
                // If the two lines differ by more than the step on either side of it, the step
                // does not continue into the line beside and is dropped.
                if (std::abs(cur) < std::max(u, v)) continue;
            }
            // Position and polarity share one number: a rising edge at 7 is stored as 15, a
            // falling one as 14. Shifting right by one gives the position back, the lowest bit the
            // polarity.
            edges.push_back(2 * x + rising);
        }
    }
    return edges;
}

TEST(RewrittenStages, BarEdgesAreThoseOfTheTestSampleBySample) {
    g_seed = 7u;
    int withEdges = 0;
    for (int k = 0; k < 600; ++k) {
        // Lengths from 1 to 300 include lines too short for an edge, lines within one block and
        // lines with a partial last block.
        const int n = 1 + static_cast<int>(Next() % 300);
        std::vector<uint8_t> line(static_cast<size_t>(n)), beside(line.size());
        // Bars of 1 to 12 samples with noise, flat stretches, or plain noise.
        const int kind = k % 3;
        const int noise = static_cast<int>(Next() % 60);
        int level = 40, left = 0;
        for (int i = 0; i < n; ++i) {
            if (kind == 0 && left-- <= 0) {
                level = level < 128 ? 200 + static_cast<int>(Next() % 50) : 10 + static_cast<int>(Next() % 50);
                // Counts the samples still to come at this level, so 0 gives a bar of 1 sample and
                // 11 a bar of 12.
                left = static_cast<int>(Next() % 12);
            }
            if (kind == 1 && Next() % 40 == 0) level = static_cast<int>(Next() % 256);
            const int base = kind == 2 ? static_cast<int>(Next() % 256) : level;
            // Called once for each line, so both share the same base and differ only by noise.
            const auto jitter = [&] { return noise > 0 ? static_cast<int>(Next() % (noise + 1)) - noise / 2 : 0; };
            line[static_cast<size_t>(i)] = static_cast<uint8_t>(std::clamp(base + jitter(), 0, 255));
            beside[static_cast<size_t>(i)] = static_cast<uint8_t>(std::clamp(base + jitter(), 0, 255));
        }
        for (const bool withBeside : {false, true})
            for (const int divisor : {8, 16}) {
                // The bar evidence below uses least 5 with divisor 8 and the line beside, and
                // least 3 with divisor 16 without it; here each least is tried with both divisors.
                const int least = withBeside ? 5 : 3;
                const std::vector<int32_t> expected =
                    PlainBarEdges(line, withBeside ? beside.data() : nullptr, divisor, least);
                std::vector<int32_t> actual(line.size() + 1, -1);
                const int32_t count = FindBarEdges(line.data(), withBeside ? beside.data() : nullptr, n,
                                                   divisor, least, actual.data());
                ASSERT_EQ(count, static_cast<int32_t>(expected.size())) << k << " " << withBeside << " " << divisor;
                actual.resize(static_cast<size_t>(count));
                ASSERT_EQ(actual, expected) << k << " " << withBeside << " " << divisor;
                withEdges += count > 0;
            }
    }
    // Of the 2400 comparisons enough must contain edges, or two empty lists would agree without
    // showing anything.
    EXPECT_GT(withEdges, 1000);
}

// The run matching as first written: the longest run of consecutive edges
// of a, alternating in polarity, found in b (and halfway, in mid) at a shift
// changing by at most one pixel from one edge to the next.
int PlainLongestRun(const std::vector<int32_t>& a, const std::vector<int32_t>& b,
                    const std::vector<int32_t>* mid) {
    int best = 0, run = 0;
    int32_t shift = 0, lastSign = -1;
    for (const int32_t e : a) {
        const int32_t x = e >> 1, sign = e & 1;
        // Two edges of the same polarity in a row cannot bound one bar, so the run ends, but this
        // edge may still start a new one.
        if (run > 0 && sign == lastSign) run = 0;
        int32_t found = -1, foundShift = 0, bestDistance = 1 << 30;
        for (size_t j = 0; j < b.size(); ++j) {
            const int32_t xb = b[j] >> 1;
            if ((b[j] & 1) != sign || std::abs(xb - x) > kBarReach) continue;
            const int32_t s = xb - x;
            // The first edge of a run prefers the smallest shift; later ones prefer the shift
            // closest to that of the edge before. The shift may thus drift a pixel at a time,
            // which lets slanted bars match.
            const int32_t distance = run > 0 ? std::abs(s - shift) : std::abs(s);
            if ((run > 0 && distance > 1) || distance >= bestDistance) continue;
            if (mid != nullptr) {
                bool halfway = false;
                for (const int32_t m : *mid) {
                    const int32_t xm = m >> 1;
                    // The shift on the middle line must be within one pixel of half the full
                    // shift; doubling avoids a fraction. For a shift of 6, the middle edge may lie
                    // 2 to 4 pixels along.
                    if (std::abs(xm - x) <= kBarReach && (m & 1) == sign && std::abs(2 * (xm - x) - s) <= 2)
                        halfway = true;
                }
                if (!halfway) continue;
            }
            bestDistance = distance;
            found = static_cast<int32_t>(j);
            foundShift = s;
        }
        if (found >= 0) {
            ++run;
            shift = foundShift;
            lastSign = sign;
            best = std::max(best, run);
        } else {
            // The edge that broke the run is not tried again as the start of a new one; the next
            // edge may be.
            run = 0;
        }
    }
    return best;
}

bool PlainLineCrossesBars(const vt::GreyImage& f, bool columns, int at) {
    const int length = columns ? f.height : f.width, across = columns ? f.width : f.height;
    // An image this narrow counts as crossing bars without any comparison.
    if (across < 2 * kBarReach) return true;
    const auto line = [&](int k) {
        std::vector<uint8_t> out(static_cast<size_t>(length));
        for (int i = 0; i < length; ++i) out[static_cast<size_t>(i)] = columns ? f.at(k, i) : f.at(i, k);
        return out;
    };
    const auto edgesOf = [&](const std::vector<uint8_t>& p, const uint8_t* beside, int divisor, int least) {
        std::vector<int32_t> e(p.size() + 1);
        e.resize(static_cast<size_t>(FindBarEdges(p.data(), beside, length, divisor, least, e.data())));
        return e;
    };
    // The last line has no successor, so it is compared with the one before it.
    const std::vector<uint8_t> beside = line(at + 1 < across ? at + 1 : at - 1);
    const std::vector<int32_t> mine = edgesOf(line(at), beside.data(), 8, 5);
    // A run cannot be longer than the list of edges, so fewer than 12 can never reach the 12
    // matches required below.
    if (mine.size() < 12) return false;
    // One side is enough, so a line close to the image border or to the end of the bars can still
    // be confirmed by the other.
    for (const int k : {at - kBarReach, at + kBarReach}) {
        if (k < 0 || k >= across) continue;
        const std::vector<int32_t> theirs = edgesOf(line(k), nullptr, 16, 3);
        if (PlainLongestRun(mine, theirs, nullptr) < 12) continue;
        // The middle line rules out chance matches between two distant lines: real bars also pass
        // through the line between them.
        const std::vector<int32_t> halfway = edgesOf(line(at + (k - at) / 2), nullptr, 16, 3);
        if (PlainLongestRun(mine, theirs, &halfway) >= 12) return true;
    }
    return false;
}

TEST(RewrittenStages, BarEvidenceIsThatOfMatchingEveryLine) {
    g_seed = 21u;
    int crossing = 0, lines = 0;
    for (int k = 0; k < 24; ++k) {
        const int w = 90 + static_cast<int>(Next() % 80), h = 40 + static_cast<int>(Next() % 40);
        vt::GreyImage f(w, h, 128);
        const int kind = k % 4;  // bars, slanted bars, noise, checkerboard
        std::vector<int> widths;
        // The widths add up to at least twice the image width, so the slanted rows, shifted by up
        // to 26 pixels, still find a bar at their right end.
        for (int x = 0; x < 2 * w; x += widths.back()) widths.push_back(1 + static_cast<int>(Next() % 4));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                int v = 128;
                if (kind < 2) {
                    int at = x + (kind == 1 ? y / 3 : 0), bar = 0;
                    // Walks along the widths until the position falls inside one; an odd index is
                    // a dark bar, an even one a light space.
                    for (size_t i = 0; i < widths.size() && at >= widths[i]; ++i, ++bar) at -= widths[i];
                    v = bar % 2 ? 40 : 210;
                } else if (kind == 2) {
                    v = static_cast<int>(Next() % 256);
                } else {
                    v = ((x / 3 + y / 3) % 2) ? 40 : 210;
                }
                const int noise = static_cast<int>(Next() % 31) - 15;
                f.at(x, y) = static_cast<uint8_t>(std::clamp(v + noise, 0, 255));
            }
        BarScratch scratch;
        // Sized for the longer side, because the same scratch serves rows and columns.
        ASSERT_TRUE(scratch.Allocate(std::max(w, h)));
        for (const bool columns : {false, true})
            for (int at = 0; at < (columns ? w : h); ++at) {
                const bool got = LineCrossesBars(f.pixels.data(), w, h, w, columns, at, &scratch);
                ASSERT_EQ(got, PlainLineCrossesBars(f, columns, at)) << k << " " << columns << " " << at;
                crossing += got;
                ++lines;
            }
        scratch.Release();
    }
    EXPECT_GT(crossing, 200);
    // With both bounds, a function that gave the same answer for every line would fail here even
    // if both forms agreed.
    EXPECT_LT(crossing, lines / 2);
}

}  // namespace
