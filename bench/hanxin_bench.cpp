// Han Xin decode time: one 640 x 480 frame holding a symbol of version 1, 10
// or 30 (or none), and the module-matrix entry on a version-84 symbol.
#include <benchmark/benchmark.h>
#include <zint.h>

#include <string>
#include <vector>

#include "decoders/framework/module_contract.h"
#include "tests/support/symbol_render.h"

namespace {

vt::SymbolMatrix Symbol(int version) {
    vt::ZintOptions o;
    o.option1 = 2;
    o.option2 = version;
    vt::SymbolMatrix m;
    vt::EncodeSymbol(BARCODE_HANXIN, "HX bench 01", o, &m);
    return m;
}

void BM_DecodeFrame(benchmark::State& state) {
    const int version = static_cast<int>(state.range(0));
    vt::GreyImage frame(640, 480, 200);
    if (version > 0) {
        vt::Placement p;
        const vt::SymbolMatrix m = Symbol(version);
        p.modulePx = version >= 30 ? 4.0 : version >= 10 ? 6.0 : 8.0;
        frame = vt::RenderToFrame(m, p);
    }
    const DecoderModule* mod = GetHanXinDecoderModule();
    std::vector<uint8_t> pixels;
    int decoded = 0;
    for (auto _ : state) {
        pixels = frame.pixels;  // decode binarizes in place
        ImageRecord r{IMAGE_RECORD_MAGIC, PIXEL_FORMAT_GREY8, 0, 640, 640, 480, pixels.data()};
        DecodeResult* result = nullptr;
        if (mod->decode(nullptr, nullptr, &r, &result, nullptr) == 0) {
            ++decoded;
            mod->freeResults(result, 1);
        }
    }
    state.counters["decoded"] = benchmark::Counter(decoded, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DecodeFrame)->Arg(1)->Arg(10)->Arg(30)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_DecodeMatrixVersion84(benchmark::State& state) {
    const vt::SymbolMatrix m = Symbol(84);
    const DecoderModule* mod = GetHanXinDecoderModule();
    std::vector<uint8_t> modules;
    int decoded = 0;
    for (auto _ : state) {
        modules = m.modules;  // decodeMatrix unmasks in place
        ModuleMatrix mm{MODULE_MATRIX_MAGIC, 2, 0, 189, 189, modules.data()};
        DecodeResult* result = nullptr;
        if (mod->decodeMatrix(nullptr, &mm, &result) == 0) {
            ++decoded;
            mod->freeResults(result, 1);
        }
    }
    state.counters["decoded"] = benchmark::Counter(decoded, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DecodeMatrixVersion84)->Unit(benchmark::kMicrosecond);

}  // namespace
