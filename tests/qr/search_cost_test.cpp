// The finder search's cost bounds and its faster inner steps: they must give
// what the plain versions give. Run lengths against a direct count; module
// widths against a walk over the whole line; a search stopped at a record
// limit or a fill budget against the same search without one.
#include "decoders/framework/line_sampling.h"
#include "decoders/qr/qr_binarize.h"
#include "decoders/qr/qr_candidates.h"
#include "decoders/qr/qr_finder.h"
#include "decoders/qr/qr_run_windows.h"
#include "tests/qr/qr_test_util.h"

#include <gtest/gtest.h>
#include <zint.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace vellum::qr;

// Runs between the first and the last dark pixel, counted pixel by pixel.
std::vector<std::pair<int, int>> DirectRuns(const std::vector<uint8_t>& line) {
    std::vector<std::pair<int, int>> runs;  // (start, length)
    int first = -1, last = -1;
    for (int i = 0; i < static_cast<int>(line.size()); ++i)
        if (line[i] == 0) {
            if (first < 0) first = i;
            last = i;
        }
    if (first < 0) return runs;
    for (int i = first; i <= last; ++i) {
        if (runs.empty() || (line[i] == 0) != (line[runs.back().first] == 0)) runs.push_back({i, 0});
        ++runs.back().second;
    }
    return runs;
}

TEST(RunLengths, MatchADirectCountOnEdgeCasesAndRandomLines) {
    std::vector<std::vector<uint8_t>> lines = {
        {0},
        {255},
        {255, 255, 255},
        {0, 0, 0},
        {0, 255, 0},
        {255, 0, 255},
        {255, 255, 0, 0, 255, 0, 255, 255},
        {0, 7, 0, 200, 200, 0},  // any non-zero value is light
        {12, 0, 255, 255, 0, 0, 0, 9},
    };
    std::mt19937 rng(5);
    for (int k = 0; k < 200; ++k) {
        // Some lines long enough for the 64-pixel blocks.
        std::vector<uint8_t> line(k % 5 == 3 ? 64 + rng() % 640 : 1 + rng() % 90);
        const unsigned density = 1 + rng() % 4;
        for (uint8_t& v : line) v = rng() % density == 0 ? 0 : static_cast<uint8_t>(1 + rng() % 255);
        // Long light stretches at either end (the ends are found in blocks).
        if (k % 4 == 1) std::fill(line.begin() + static_cast<long>(rng() % line.size()), line.end(), 255);
        if (k % 4 == 2) std::fill(line.begin(), line.begin() + static_cast<long>(rng() % line.size()), 200);
        lines.push_back(line);
    }
    // A change at every pixel, or at most of them, over several blocks: full
    // groups of four, the last group of a block short by 1 .. 3, and the
    // most runs a line can have (the starts array's padding in use).
    for (int n : {64, 65, 66, 67, 128, 130, 193, 640}) {
        std::vector<uint8_t> alternating(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) alternating[static_cast<size_t>(i)] = i % 2 == 0 ? 0 : 255;
        lines.push_back(alternating);
        std::vector<uint8_t> dense = alternating;
        for (int i = 1; i < n; i += 1 + static_cast<int>(rng() % 9)) dense[static_cast<size_t>(i)] = dense[static_cast<size_t>(i - 1)];
        lines.push_back(dense);
    }
    // Wide blocks listed a byte of changes at a time where they have many,
    // a change at a time, or one pixel at a time.
    for (int form = 0; form < 3; ++form) {
        const bool bmi = form < 2;
        RunLengthsUseBmi(bmi);
        RunLengthsUseByteTable(form == 0);
        for (const auto& line : lines) {
            const int n = static_cast<int>(line.size());
            std::vector<int32_t> lengths(n, -1), starts(n + kRunStartPadding, -1);
            const int runs = RunLengths(line.data(), n, lengths.data(), starts.data());
            const auto expected = DirectRuns(line);
            if (expected.empty()) {
                EXPECT_EQ(runs, -7);
                continue;
            }
            ASSERT_EQ(runs, static_cast<int>(expected.size())) << "form " << form << " length " << n;
            for (int i = 0; i < runs; ++i) {
                EXPECT_EQ(starts[i], expected[i].first) << "form " << form << " run " << i;
                EXPECT_EQ(lengths[i], expected[i].second) << "form " << form << " run " << i;
            }
            // The line scan's form: the same starts, the last run's end after them.
            std::vector<int32_t> only(n + kRunStartPadding, -1);
            ASSERT_EQ(RunStarts(line.data(), n, only.data()), runs) << "form " << form << " length " << n;
            EXPECT_TRUE(std::equal(only.begin(), only.begin() + runs, starts.begin())) << "form " << form;
            EXPECT_EQ(only[runs], expected.back().first + expected.back().second) << "form " << form;
        }
    }
    RunLengthsUseBmi(true);
    RunLengthsUseByteTable(true);
}

// The windows of five runs that pass the finder ratio, picked eight at a
// time, against IsFinderRatio asked of every window: random runs (short
// ones as in noise, finder-like ones near the tolerance edges, lengths up to
// a long line's) and every count of runs around the block sizes.
TEST(FinderRatioWindows, MatchTheRatioTestOfEveryWindow) {
    std::mt19937 rng(23);
    int passingSeen = 0;
    for (int k = 0; k < 3000; ++k) {
        const int runs = static_cast<int>(rng() % (k % 4 == 0 ? 200 : 60));
        std::vector<int32_t> lengths(static_cast<size_t>(runs) + kRunWindowPadding, 0);
        const int scale = 1 + static_cast<int>(rng() % 7);
        for (int i = 0; i < runs; ++i) {
            switch (k % 3) {
                case 0: lengths[i] = 1 + static_cast<int32_t>(rng() % 4); break;
                // Module-sized runs with a centre of about three modules:
                // many windows land on either side of an edge of the test.
                case 1: lengths[i] = scale * (i % 2 == 0 && rng() % 2 ? 3 : 1) + static_cast<int32_t>(rng() % 3) - 1; break;
                default: lengths[i] = 1 + static_cast<int32_t>(rng() % 32767); break;
            }
            // Runs up to a few hundred pixels on lines shorter than 2^15
            // (clamped in the sixteen-bit lanes) beside modules up to 100.
            if (k % 7 == 6) lengths[i] = 1 + static_cast<int32_t>(rng() % 400);
            if (lengths[i] < 1) lengths[i] = 1;
        }
        // Stale values past the runs must not count.
        for (int i = runs; i < runs + kRunWindowPadding; ++i) lengths[i] = scale * (i % 2 == 0 ? 3 : 1);
        const int maxModule = k % 7 == 6 ? static_cast<int>(1 + rng() % 100)
                              : k % 3 == 2 ? 1560
                                           : static_cast<int>(1 + rng() % 40);
        std::vector<int32_t> expected;
        for (int i = 0; i + 4 < runs; i += 2)
            if (IsFinderRatio(lengths.data() + i, maxModule)) expected.push_back(i);
        passingSeen += static_cast<int>(expected.size());
        // The same runs as starts (the line scan's form), from an offset
        // as a line's first dark pixel gives, with stale entries past the end.
        std::vector<int32_t> starts(static_cast<size_t>(runs) + 1 + kRunStartWindowPadding, 0);
        starts[0] = static_cast<int32_t>(rng() % 50);
        for (int i = 0; i < runs; ++i) starts[i + 1] = starts[i] + lengths[i];
        for (int i = runs + 1; i < runs + 1 + kRunStartWindowPadding; ++i)
            starts[i] = starts[i - 1] + scale * (i % 2 == 0 ? 3 : 1);
        // Sixteen-bit lanes where the runs allow them, 32-bit lanes, plain.
        for (int form = 0; form < 3; ++form) {
            const bool wide = form < 2;
            FinderRatioUseWide(wide);
            FinderRatioUseNarrow(form == 0);
            std::vector<int32_t> got(static_cast<size_t>(runs / 2 + 1), -1);
            const int n = FinderRatioWindows(lengths.data(), runs, maxModule, got.data());
            got.resize(static_cast<size_t>(n));
            EXPECT_EQ(got, expected) << "case " << k << " runs " << runs << " form " << form;
            std::vector<int32_t> fromStarts(static_cast<size_t>(runs / 2 + 1), -1);
            const int m = FinderRatioWindowsOfStarts(starts.data(), runs, maxModule, fromStarts.data());
            fromStarts.resize(static_cast<size_t>(m));
            EXPECT_EQ(fromStarts, expected) << "starts, case " << k << " runs " << runs << " form " << form;
        }
    }
    FinderRatioUseWide(true);
    FinderRatioUseNarrow(true);
    EXPECT_GT(passingSeen, 500);  // the cases do reach the passing side
}

// The module width measurement as it was first written: every line walked
// over its full length.
double WidthOverFullLines(const FinderPattern& f, Point p1, Point p2) {
    const int w = f.windowWidth, h = f.windowHeight;
    const int dx = p2.x - p1.x, dy = p2.y - p1.y;
    const Point c{w / 2, h / 2};
    Segment perp{};
    PerpendicularSegmentAt(p1.x, p1.y, p2.x, p2.y, c.x, c.y, &perp);
    Point side1[3], side2[3];
    TraceLinePoints(c, Point{perp.x1, perp.y1}, side1, 3, 3);
    TraceLinePoints(c, Point{2 * c.x - perp.x1, 2 * c.y - perp.y1}, side2, 3, 3);
    const Point starts[5] = {c, side1[1], side1[2], side2[1], side2[2]};
    const int count = w + h;
    std::vector<uint8_t> fwd(count), bwd(count);
    std::vector<Point> fp(count), bp(count);
    auto dist = [](Point a, Point b) { return std::sqrt(double(a.x - b.x) * (a.x - b.x) + double(a.y - b.y) * (a.y - b.y)); };
    double sum = 0;
    int lines = 0;
    for (const Point& s : starts) {
        const int nf = SampleAlongLineWithPoints(f.window, w, h, w, s.x, s.y, s.x + dx, s.y + dy, fp.data(),
                                                 fwd.data(), count, count, 255);
        const int nb = SampleAlongLineWithPoints(f.window, w, h, w, s.x, s.y, s.x - dx, s.y - dy, bp.data(),
                                                 bwd.data(), count, count, 255);
        if (nf <= 0 || nb <= 0) continue;
        if (f.merged) {
            for (int i = nf - 1; i >= 0; --i)
                if (fwd[i] == 127) {
                    sum += dist(fp[i], fp[0]);
                    break;
                }
            for (int i = nb - 1; i >= 0; --i)
                if (bwd[i] == 127) {
                    sum += dist(bp[i], bp[0]);
                    ++lines;
                    break;
                }
        } else {
            int fi = -1, bi = -1;
            for (int i = 0; i + 1 < nf; ++i)
                if (fwd[i] == 0 && fwd[i + 1] == 255) {
                    fi = i + 1;
                    break;
                }
            for (int i = 0; i + 1 < nb; ++i)
                if (bwd[i] == 0 && bwd[i + 1] == 255) {
                    bi = i;
                    break;
                }
            if (fi >= 0 && bi >= 0) {
                sum += dist(fp[fi], bp[bi]);
                ++lines;
            }
        }
    }
    return lines == 0 ? 0.0 : sum / lines / 7.0;
}

// Symbols tiled over a frame: finder patterns everywhere, at several module
// sizes and angles, so that windows are cut by the frame and walks leave
// windows at every slope.
vt::GreyImage CrowdedFrame() {
    vt::GreyImage g(640, 480, 230);
    std::mt19937 rng(3);
    const double sizes[] = {2.0, 3.0, 4.5};
    int k = 0;
    for (int ty = -20; ty < 480; ty += 120)
        for (int tx = -30; tx < 640; tx += 130, ++k) {
            vt::ZintOptions o;
            o.option2 = 1 + k % 3;
            const vt::SymbolMatrix m = vt::MustEncode(BARCODE_QRCODE, "TILE " + std::to_string(k), o);
            vt::Placement p;
            p.modulePx = sizes[k % 3];
            p.angleDeg = (k * 17) % 90;
            const vt::GreyImage tile = vt::RenderToFrame(m, p, 128, 128);
            for (int y = 0; y < tile.height; ++y)
                for (int x = 0; x < tile.width; ++x) {
                    const int X = tx + x, Y = ty + y;
                    if (X >= 0 && Y >= 0 && X < g.width && Y < g.height) g.at(X, Y) = tile.at(x, y);
                }
        }
    vt::AddNoise(g, 6, rng());
    return g;
}

struct Searched {
    std::vector<uint8_t> bin;
    FinderLocator locator{};
    ~Searched() { ReleaseFinderLocator(&locator); }
};

void Search(const vt::GreyImage& frame, int recordLimit, int32_t* fills, Searched* out) {
    out->bin.resize(frame.pixels.size());
    ASSERT_EQ(BinarizeFrame(frame.pixels.data(), frame.width, frame.height, frame.width, out->bin.data()), 0);
    InitFinderLocator(&out->locator, out->bin.data(), frame.width, frame.height, frame.width);
    out->locator.recordLimit = recordLimit;
    out->locator.fillBudget = fills;
    FindFinderPatterns(&out->locator);
}

TEST(FinderWidthAlong, MatchesTheFullLineWalkOnEveryRecordAndDirection) {
    Searched s;
    Search(CrowdedFrame(), 0, nullptr, &s);
    const FinderLocator& l = s.locator;
    ASSERT_GE(l.finderCount, 20);
    int compared = 0;
    for (int i = 0; i < l.finderCount; ++i)
        for (int a = 0; a < l.finderCount; a += 3)
            for (int b = 1; b < l.finderCount; b += 5) {
                const Point pa{l.finders[a].cx, l.finders[a].cy}, pb{l.finders[b].cx, l.finders[b].cy};
                if (pa.x == pb.x && pa.y == pb.y) continue;
                const double fast = FinderWidthAlong(l.finders[i], pa, pb);
                const double full = WidthOverFullLines(l.finders[i], pa, pb);
                ASSERT_EQ(fast, full) << "record " << i << " along " << a << " -> " << b;
                ++compared;
            }
    EXPECT_GT(compared, 1000);
}

TEST(FinderSearchBounds, ALimitedSearchMakesTheFirstRecordsOfTheFullOne) {
    const vt::GreyImage frame = CrowdedFrame();
    Searched full;
    Search(frame, 0, nullptr, &full);
    ASSERT_GT(full.locator.finderCount, kMaxCandidateFinders);

    Searched limited;
    Search(frame, kMaxCandidateFinders, nullptr, &limited);
    ASSERT_EQ(limited.locator.finderCount, kMaxCandidateFinders);

    int32_t fills = 40;
    Searched budgeted;
    Search(frame, 0, &fills, &budgeted);
    EXPECT_EQ(fills, 0);
    ASSERT_GT(budgeted.locator.finderCount, 0);
    ASSERT_LT(budgeted.locator.finderCount, full.locator.finderCount);

    for (const Searched* part : {&limited, &budgeted})
        for (int i = 0; i < part->locator.finderCount; ++i) {
            const FinderPattern &a = part->locator.finders[i], &b = full.locator.finders[i];
            EXPECT_EQ(a.cx256, b.cx256) << i;
            EXPECT_EQ(a.cy256, b.cy256) << i;
            EXPECT_EQ(a.merged, b.merged) << i;
            EXPECT_EQ(a.weight, b.weight) << i;
        }
}

// Frames without a symbol that make the search spend its fills (noise,
// blotchy texture), beside symbols tiled over a frame.
std::vector<vt::GreyImage> BusyFrames() {
    std::vector<vt::GreyImage> frames;
    for (double sigma : {6.0, 45.0}) {
        vt::GreyImage g(640, 480, 128);
        vt::AddNoise(g, sigma, static_cast<uint32_t>(sigma * 10));
        frames.push_back(g);
    }
    for (double blur : {1.5, 4.0}) {
        vt::GreyImage g(320, 240, 128);
        vt::AddNoise(g, 60, static_cast<uint32_t>(blur * 100));
        vt::GaussianBlur(g, blur);
        for (auto& p : g.pixels) p = static_cast<uint8_t>(std::clamp((p - 128) * 5 + 128, 0, 255));
        frames.push_back(g);
    }
    frames.push_back(CrowdedFrame());
    return frames;
}

// The cover plane (column stacks meeting no row stack are passed over) and
// the fill-reach plane (fills that would reach their window's border are
// not made) against the search without them: the same records, windows
// included, and the same fills spent, with the first path's bounds and
// without any. The plane is made as the search makes it (whole on the noise
// frames, row by row as fills read them elsewhere) and, for every frame,
// whole.
TEST(FinderSearchPlanes, TheSearchFindsWhatItFindsWithoutThem) {
    int fillsSpent = 0;
    for (const vt::GreyImage& frame : BusyFrames())
        for (bool bounded : {true, false})
            for (bool wholePlane : {false, true}) {
                SCOPED_TRACE(::testing::Message()
                             << "bounded " << bounded << ", whole plane " << wholePlane);
                Searched got[2];
                int32_t left[2] = {2048, 2048};
                for (int plain = 0; plain < 2; ++plain) {
                    FinderSearchUsePlanes(plain == 0);
                    FinderSearchWholePlane(wholePlane);
                    Search(frame, bounded ? kMaxCandidateFinders : 0, bounded ? &left[plain] : nullptr, &got[plain]);
                }
                FinderSearchUsePlanes(true);
                FinderSearchWholePlane(false);
                const FinderLocator &a = got[0].locator, &b = got[1].locator;
                EXPECT_EQ(left[0], left[1]);
                fillsSpent += 2048 - left[1];
                ASSERT_EQ(a.finderCount, b.finderCount);
                for (int i = 0; i < a.finderCount; ++i) {
                    const FinderPattern &f = a.finders[i], &g = b.finders[i];
                    EXPECT_EQ(f.cx256, g.cx256) << i;
                    EXPECT_EQ(f.cy256, g.cy256) << i;
                    EXPECT_EQ(f.left, g.left) << i;
                    EXPECT_EQ(f.top, g.top) << i;
                    EXPECT_EQ(f.right, g.right) << i;
                    EXPECT_EQ(f.bottom, g.bottom) << i;
                    EXPECT_EQ(f.merged, g.merged) << i;
                    EXPECT_EQ(f.weight, g.weight) << i;
                    ASSERT_EQ(f.windowWidth, g.windowWidth) << i;
                    ASSERT_EQ(f.windowHeight, g.windowHeight) << i;
                    const size_t bytes = static_cast<size_t>(f.windowWidth) * f.windowHeight;
                    EXPECT_TRUE(std::equal(f.window, f.window + bytes, g.window)) << i;
                }
            }
    // The frames do spend fills by the thousand.
    EXPECT_GT(fillsSpent, 3000);
}

}  // namespace
