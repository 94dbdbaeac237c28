// Data Matrix decode time: one 640 x 480 frame holding a 20 x 20, 48 x 48 or
// 12 x 64 (DMRE) symbol, a blank frame and a frame of noise (the cost of a
// frame without a symbol), and the module-matrix entry on a 144 x 144 symbol.
//
// BM_SideBySide/<set> decodes every frame of a set with our module and, when
// libzxing-dev is installed, with ZXing-cpp (Data Matrix only, no rotation,
// no downscaling), interleaved frame by frame. Counters: mean of the per-frame
// medians (ms), the worst frame's median, the frames read, the ratio ours /
// theirs, and the largest peak heap of one of our decodes (MiB). Sets: 0
// rendered Data Matrix frames, 1 frames without a symbol, 2 the shared
// photographs scaled into 640 x 480 (VELLUM_CORPUS_DIR or ../shared/corpus).
// DM_BENCH_FRAMES=1 prints each frame's medians to stderr.
#include <benchmark/benchmark.h>
#include <zint.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "bench/side_by_side/frame_sets.h"
#include "decoders/framework/module_contract.h"
#include "tests/support/symbol_render.h"

#ifdef VELLUM_BENCH_ZXING
#include <ZXing/ReadBarcode.h>
#endif

// Heap accounting for the peak of one decode: every allocation of the
// process passes here; only the bytes live between Reset and Peak count.
namespace {
std::atomic<long long> gLive{0}, gPeak{0};
void Account(long long delta) {
    const long long now = gLive.fetch_add(delta) + delta;
    long long peak = gPeak.load();
    while (now > peak && !gPeak.compare_exchange_weak(peak, now)) {
    }
}
}  // namespace

void* operator new(std::size_t n) {
    void* p = std::malloc(n + 16);
    if (p == nullptr) throw std::bad_alloc();
    *static_cast<std::size_t*>(p) = n;
    Account(static_cast<long long>(n));
    return static_cast<char*>(p) + 16;
}
void operator delete(void* p) noexcept {
    if (p == nullptr) return;
    char* base = static_cast<char*>(p) - 16;
    Account(-static_cast<long long>(*reinterpret_cast<std::size_t*>(base)));
    std::free(base);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }

namespace {

vt::SymbolMatrix Symbol(int version, const std::string& text) {
    vt::ZintOptions o;
    o.option2 = version;
    vt::SymbolMatrix m;
    vt::EncodeSymbol(BARCODE_DATAMATRIX, text, o, &m);
    return m;
}

// Frame kinds: 0 blank, 1 noise, else a zint version.
vt::GreyImage Frame(int kind) {
    if (kind == 0) return vt::GreyImage(640, 480, 200);
    if (kind == 1) {
        vt::GreyImage g(640, 480, 128);
        vt::AddNoise(g, 50, 11);
        return g;
    }
    vt::Placement p;
    p.modulePx = kind == 14 ? 4.0 : 6.0;
    p.angleDeg = 12;
    vt::GreyImage g = vt::RenderToFrame(Symbol(kind, "DM bench 0123456789"), p);
    vt::AddNoise(g, 4, 5);
    return g;
}

void BM_DecodeFrame(benchmark::State& state) {
    const vt::GreyImage frame = Frame(static_cast<int>(state.range(0)));
    const DecoderModule* mod = GetDataMatrixDecoderModule();
    std::vector<uint8_t> pixels;
    int decoded = 0;
    for (auto _ : state) {
        pixels = frame.pixels;
        ImageRecord r{IMAGE_RECORD_MAGIC, PIXEL_FORMAT_GREY8, 0, 640, 640, 480, pixels.data()};
        DecodeResult* result = nullptr;
        if (mod->decode(nullptr, nullptr, &r, &result, nullptr) == 0) {
            ++decoded;
            mod->freeResults(result, 1);
        }
    }
    state.counters["decoded"] = benchmark::Counter(decoded, benchmark::Counter::kAvgIterations);
}
// 6: 20 x 20, 14: 48 x 48, 37: 12 x 64; 0 blank, 1 noise.
BENCHMARK(BM_DecodeFrame)->Arg(6)->Arg(14)->Arg(37)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_DecodeMatrix144(benchmark::State& state) {
    std::string text;
    for (int i = 0; i < 1500; ++i) text.push_back(static_cast<char>('a' + i % 26));
    const vt::SymbolMatrix m = Symbol(24, text);
    const DecoderModule* mod = GetDataMatrixDecoderModule();
    std::vector<uint8_t> modules;
    int decoded = 0;
    for (auto _ : state) {
        modules = m.modules;
        ModuleMatrix mm{MODULE_MATRIX_MAGIC, MODULE_MATRIX_FORMAT_BYTES, 0, 144, 144, modules.data()};
        DecodeResult* result = nullptr;
        if (mod->decodeMatrix(nullptr, &mm, &result) == 0) {
            ++decoded;
            mod->freeResults(result, 1);
        }
    }
    state.counters["decoded"] = benchmark::Counter(decoded, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DecodeMatrix144)->Unit(benchmark::kMillisecond);

sbs::FrameSet SideBySideSet(int which) {
    if (which == 0) return sbs::RenderedSet("datamatrix");
    if (which == 1) return sbs::SyntheticEmptySet();
    const char* env = std::getenv("VELLUM_CORPUS_DIR");
    sbs::FrameSet set = sbs::PhotographSet(env != nullptr ? env : "../shared/corpus");
    for (sbs::Frame& f : set.frames) f = sbs::FitInto(f, 640, 480);
    return set;
}

double Ms(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

bool ReadOurs(const sbs::Frame& f, std::vector<uint8_t>* scratch) {
    const DecoderModule* mod = GetDataMatrixDecoderModule();
    *scratch = f.pixels;
    ImageRecord r{IMAGE_RECORD_MAGIC, PIXEL_FORMAT_GREY8, 0, static_cast<uint32_t>(f.width), static_cast<uint32_t>(f.width),
                  static_cast<uint32_t>(f.height), scratch->data()};
    DecodeResult* result = nullptr;
    if (mod->decode(nullptr, nullptr, &r, &result, nullptr) != 0) return false;
    mod->freeResults(result, 1);
    return true;
}

bool ReadTheirs(const sbs::Frame& f) {
#ifdef VELLUM_BENCH_ZXING
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::DataMatrix);
    hints.setTryRotate(false);
    hints.setTryDownscale(false);
    const ZXing::ImageView view(f.pixels.data(), f.width, f.height, ZXing::ImageFormat::Lum);
    return ZXing::ReadBarcode(view, hints).isValid();
#else
    (void)f;
    return false;
#endif
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void BM_SideBySide(benchmark::State& state) {
    const sbs::FrameSet set = SideBySideSet(static_cast<int>(state.range(0)));
    if (set.frames.empty()) {
        state.SkipWithError("no frames");
        return;
    }
    const size_t n = set.frames.size();
    std::vector<std::vector<double>> ours(n), theirs(n);
    std::vector<uint8_t> scratch;
    int readOurs = 0, readTheirs = 0;
    long long peak = 0;
    bool first = true;
    for (auto _ : state) {
        for (size_t i = 0; i < n; ++i) {
            const sbs::Frame& f = set.frames[i];
            scratch.reserve(f.pixels.size());
            gPeak.store(gLive.load());
            const long long base = gLive.load();
            auto t0 = std::chrono::steady_clock::now();
            const bool a = ReadOurs(f, &scratch);
            auto t1 = std::chrono::steady_clock::now();
            peak = std::max(peak, gPeak.load() - base);
            const bool b = ReadTheirs(f);
            auto t2 = std::chrono::steady_clock::now();
            ours[i].push_back(Ms(t0, t1));
            theirs[i].push_back(Ms(t1, t2));
            if (first) {
                readOurs += a;
                readTheirs += b;
            }
        }
        first = false;
    }
    double sumOurs = 0, sumTheirs = 0, worst = 0, worstTheirs = 0;
    const bool print = std::getenv("DM_BENCH_FRAMES") != nullptr;
    for (size_t i = 0; i < n; ++i) {
        const double o = Median(ours[i]), t = Median(theirs[i]);
        sumOurs += o;
        sumTheirs += t;
        worst = std::max(worst, o);
        worstTheirs = std::max(worstTheirs, t);
        if (print) std::fprintf(stderr, "%-40s ours %8.3f ms  theirs %8.3f ms\n", set.frames[i].name.c_str(), o, t);
    }
    state.counters["frames"] = static_cast<double>(n);
    state.counters["ours_ms"] = sumOurs / static_cast<double>(n);
    state.counters["ours_worst_ms"] = worst;
    state.counters["ours_read"] = readOurs;
    state.counters["peak_heap_MiB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
#ifdef VELLUM_BENCH_ZXING
    state.counters["theirs_ms"] = sumTheirs / static_cast<double>(n);
    state.counters["theirs_worst_ms"] = worstTheirs;
    state.counters["theirs_read"] = readTheirs;
    state.counters["ratio"] = sumTheirs > 0 ? sumOurs / sumTheirs : 0;
#endif
}
// 0 rendered symbols, 1 frames without a symbol, 2 photographs.
BENCHMARK(BM_SideBySide)->Arg(0)->Arg(1)->Arg(2)->Iterations(7)->Unit(benchmark::kMillisecond);

}  // namespace
