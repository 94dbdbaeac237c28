// Data Matrix decode time: one 640 x 480 frame holding a 20 x 20, 48 x 48 or
// 12 x 64 (DMRE) symbol, a blank frame and a frame of noise (the cost of a
// frame without a symbol), and the module-matrix entry on a 144 x 144 symbol.
#include <benchmark/benchmark.h>
#include <zint.h>

#include <string>
#include <vector>

#include "decoders/framework/module_contract.h"
#include "tests/support/symbol_render.h"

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

}  // namespace
