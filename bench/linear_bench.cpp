// Decode time of the linear module per 640 x 480 grey frame: one EAN-13, one
// Code 128, and a frame without any symbol.
#include <benchmark/benchmark.h>
#include <zint.h>

#include <vector>

#include "device/pipeline_params.h"

#include "decoders/framework/module_contract.h"
#include "decoders/framework/second_look.h"
#include "tests/support/symbol_render.h"

namespace {

vt::GreyImage Frame(int symbology, const char* data) {
    vt::Placement pl;
    pl.modulePx = 2.5;
    pl.angleDeg = 6;
    vt::GreyImage img = vt::RenderToFrame(vt::MustEncode(symbology, data), pl);
    vt::AddNoise(img, 4, 3);
    return img;
}

vt::GreyImage Empty() {
    vt::GreyImage img(640, 480, 0);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) img.at(x, y) = static_cast<uint8_t>(90 + (x + 2 * y) % 80);
    vt::AddNoise(img, 6, 5);
    return img;
}

void Run(benchmark::State& state, const vt::GreyImage& frame, int expected) {
    const DecoderModule* m = GetLinearDecoderModule();
    LinearParams p = PipelineLinearParams();  // as the frame pipeline runs it
    std::vector<uint8_t> pixels;
    for (auto _ : state) {
        state.PauseTiming();
        pixels = frame.pixels;  // the decoder may binarize in place
        state.ResumeTiming();
        ImageRecord rec{IMAGE_RECORD_MAGIC, PIXEL_FORMAT_GREY8, 0, 640, 640, 480, pixels.data()};
        DecodeResult* r = nullptr;
        const int32_t s = m->decode(nullptr, &p, &rec, &r, nullptr);
        if ((s == 0) != (expected == 0)) state.SkipWithError("unexpected decode status");
        if (r != nullptr) m->freeResults(r, 1);
        benchmark::DoNotOptimize(s);
    }
}

void BM_LinearEan13(benchmark::State& state) { Run(state, Frame(BARCODE_EANX, "590123412345"), 0); }
void BM_LinearCode128(benchmark::State& state) {
    Run(state, Frame(BARCODE_CODE128, "VELLUM-128-BENCH"), 0);
}
void BM_LinearNoSymbol(benchmark::State& state) { Run(state, Empty(), -1); }

// The same frames with the first path alone: the difference to the runs
// above is what the second look costs.
void FirstPathOnly(benchmark::State& state, const vt::GreyImage& frame, int expected) {
    DecoderSetSecondLook(0);
    Run(state, frame, expected);
    DecoderSetSecondLook(1);
}
void BM_LinearEan13FirstPath(benchmark::State& state) {
    FirstPathOnly(state, Frame(BARCODE_EANX, "590123412345"), 0);
}
void BM_LinearNoSymbolFirstPath(benchmark::State& state) { FirstPathOnly(state, Empty(), -1); }

BENCHMARK(BM_LinearEan13)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinearCode128)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinearNoSymbol)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinearEan13FirstPath)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinearNoSymbolFirstPath)->Unit(benchmark::kMillisecond);

}  // namespace
