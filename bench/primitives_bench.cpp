// Speed of the shared decoder primitives on camera-sized (640 x 480) frames.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "decoders/framework/containers.h"
#include "decoders/framework/geometry.h"
#include "decoders/framework/image_ops.h"
#include "decoders/framework/line_sampling.h"

namespace {

constexpr int32_t kW = 640;
constexpr int32_t kH = 480;

// A grey frame of 8 px squares in two levels under a lighting slope and noise.
std::vector<uint8_t> TestFrame(int32_t w = kW, int32_t h = kH) {
    // A fixed seed gives the same noise on each run, so timings of different builds compare the
    // same pixels.
    std::mt19937 rng(3);
    std::vector<uint8_t> f(static_cast<size_t>(w) * h);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            // Squares on every third diagonal are dark: square (0,0) is dark, (1,0) and (2,0) are
            // light, (3,0) is dark again.
            const int base = ((x / 8 + y / 8) % 3 == 0) ? 40 : 200;
            // The light rises from 60 % at the left edge to 99 % at the right, in integer steps:
            // light squares go from 120 to 198 and dark ones from 24 to 39. Noise adds -10 to 10,
            // so values stay within 14 to 208 and the clamp below matters only if these constants
            // change.
            const int v = base * (60 + 40 * x / w) / 100 + static_cast<int>(rng() % 21) - 10;
            f[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
        }
    }
    return f;
}

void BM_TileThresholdMapAndBinarize(benchmark::State& state) {
    const std::vector<uint8_t> frame = TestFrame();
    std::vector<uint8_t> map(frame.size());
    std::vector<uint8_t> out(frame.size());
    const int32_t tile = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        BuildTileThresholdMap(frame.data(), kW, kH, kW, tile, tile, map.data());
        BinarizeByThresholdMap(frame.data(), map.data(), out.data(), kW, kH, kW, 0, 255);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_TileThresholdMapAndBinarize)->Arg(16)->Arg(40)->Unit(benchmark::kMicrosecond);

void BM_LocalBinarize3x3(benchmark::State& state) {
    // One extra pixel on each side, 642 x 482, gives the 3 x 3 neighbourhood of an edge pixel real
    // data; the output is still 640 x 480.
    const std::vector<uint8_t> padded = TestFrame(kW + 2, kH + 2);
    std::vector<uint8_t> out(static_cast<size_t>(kW) * kH);
    for (auto _ : state) {
        LocalBinarize3x3(padded.data(), kW, kH, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_LocalBinarize3x3)->Unit(benchmark::kMicrosecond);

// Erases every blob of a 0/1 map of a binarized frame, as a blob labelling
// pass does; the copy of the map is part of each iteration.
void BM_FloodFillAllBlobs(benchmark::State& state) {
    const std::vector<uint8_t> frame = TestFrame();
    std::vector<uint8_t> bits(frame.size());
    // 100 separates the two levels across the whole slope: dark pixels reach at most 49 and light
    // ones are at least 110.
    for (size_t i = 0; i < frame.size(); ++i) bits[i] = frame[i] < 100 ? 1 : 0;
    std::vector<uint8_t> work(bits.size());
    DynArray points;
    DynArrayInit(&points, sizeof(Point));
    int64_t pixels = 0;
    for (auto _ : state) {
        // The fill erases blobs from work, so without a fresh copy the second iteration would find
        // none left to fill.
        work = bits;
        for (int32_t y = 0; y < kH; ++y) {
            for (int32_t x = 0; x < kW; ++x) {
                // Pixels erased by an earlier fill no longer read 1, so a blob is entered once,
                // from its first pixel in row order.
                if (work[static_cast<size_t>(y) * kW + x] != 1) continue;
                DynArrayClear(&points);
                Box box;
                pixels += FloodFillRegion(work.data(), kW, kH, kW, x, y, 0, 0, &points, &box);
            }
        }
        benchmark::DoNotOptimize(work.data());
    }
    DynArrayFree(&points);
    // pixels sums over all iterations, hence the division.
    state.counters["pixels/iter"] = static_cast<double>(pixels) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FloodFillAllBlobs)->Unit(benchmark::kMicrosecond);

void BM_SampleAlongLine(benchmark::State& state) {
    const std::vector<uint8_t> frame = TestFrame();
    std::vector<uint8_t> out(1024);
    std::vector<Point> pts(1024);
    for (auto _ : state) {
        // Both end points lie outside the frame, at x = -20 and x = 660, so the run also covers
        // the off-image parts of a line.
        const int32_t n = SampleAlongLineWithPoints(frame.data(), kW, kH, kW, -20, 5, 660, 470, pts.data(),
                                                    out.data(), 0, 1024, 255);
        benchmark::DoNotOptimize(n);
    }
    // 681 is the number of columns from -20 to 660 inclusive, the longer axis of the line; change
    // it together with the end points, and keep it within the 1024-entry buffers.
    state.SetItemsProcessed(state.iterations() * 681);
}
BENCHMARK(BM_SampleAlongLine);

void BM_PerspectiveMapPoint(benchmark::State& state) {
    const Quad from{{{0, 0}, {29, 0}, {29, 29}, {0, 29}}};
    const Quad to{{{210, 96}, {420, 110}, {431, 350}, {198, 331}}};
    Point p;
    double x = 0;
    for (auto _ : state) {
        PerspectiveMapPoint(&to, &from, x, 14.5, &p);
        // Steps x through 0 to 29 and back to 0, so successive calls map different points.
        x = x < 29 ? x + 1 : 0;
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_PerspectiveMapPoint);

void BM_DynArrayPush(benchmark::State& state) {
    const int32_t n = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        // A new array per iteration puts growth from empty, and the final free, into the measured
        // time.
        DynArray a;
        DynArrayInit(&a, sizeof(Point));
        for (int32_t i = 0; i < n; ++i) {
            const Point p{i, -i};
            DynArrayPush(&a, &p);
        }
        benchmark::DoNotOptimize(a.data);
        DynArrayFree(&a);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
// Comparing the item rates of the two sizes shows whether the cost per push stays flat as the
// array grows.
BENCHMARK(BM_DynArrayPush)->Arg(1000)->Arg(100000);

}  // namespace
