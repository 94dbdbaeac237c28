// Han Xin decode time: one 640 x 480 frame holding a symbol of version 1, 10
// or 30 (or none), and the module-matrix entry on a version-84 symbol.
#include <benchmark/benchmark.h>
#include <zint.h>

#include <algorithm>
#include <string>
#include <vector>

#include "decoders/framework/module_contract.h"
#include "decoders/framework/second_look.h"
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

// Arg 0: the version (0: no symbol); arg 1: the second look off (0) or on (1).
// A frame the first path reads pays the second look only the grey copy taken
// before the in-place binarization.
void BM_DecodeFrame(benchmark::State& state) {
    const int version = static_cast<int>(state.range(0));
    DecoderSetSecondLook(static_cast<int>(state.range(1)));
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
    DecoderSetSecondLook(1);
    state.counters["decoded"] = benchmark::Counter(decoded, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DecodeFrame)->ArgsProduct({{1, 10, 30, 0}, {0, 1}})->Unit(benchmark::kMillisecond);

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

// Decode rate on 270 rendered 640 x 480 frames: versions 1..40 (15 of them),
// angles 0, 90, 180, 270, 7 and 33 degrees, each clean, blurred (sigma 0.8)
// and noisy (sigma 10); modules 2.5..6 px (smaller at 33 degrees).
void BM_DecodeRateSet(benchmark::State& state) {
    const DecoderModule* mod = GetHanXinDecoderModule();
    int decoded = 0, total = 0;
    for (auto _ : state) {
        decoded = total = 0;
        for (int v : {1, 2, 3, 4, 5, 7, 10, 11, 15, 20, 22, 25, 30, 35, 40}) {
            for (double angle : {0.0, 90.0, 180.0, 270.0, 7.0, 33.0}) {
                for (int degrade = 0; degrade < 3; ++degrade) {
                    const std::string data = "HX" + std::to_string(v) + " test";
                    vt::ZintOptions o;
                    o.option1 = 1 + v % 4;
                    o.option2 = v;
                    vt::SymbolMatrix m;
                    if (!vt::EncodeSymbol(BARCODE_HANXIN, data, o, &m)) continue;
                    vt::Placement p;
                    p.modulePx = std::min(6.0, static_cast<int>(440.0 / (m.width + 8)) * 0.9);
                    if (angle == 33.0) p.modulePx *= 0.7;
                    p.angleDeg = angle;
                    vt::GreyImage f = vt::RenderToFrame(m, p);
                    if (degrade == 1) vt::GaussianBlur(f, 0.8);
                    if (degrade == 2) vt::AddNoise(f, 10, 5);
                    ImageRecord r{IMAGE_RECORD_MAGIC, PIXEL_FORMAT_GREY8, 0, 640, 640, 480, f.pixels.data()};
                    DecodeResult* result = nullptr;
                    ++total;
                    if (mod->decode(nullptr, nullptr, &r, &result, nullptr) == 0) {
                        if (std::string(reinterpret_cast<char*>(result->text), static_cast<size_t>(result->length)) == data)
                            ++decoded;
                        mod->freeResults(result, 1);
                    }
                }
            }
        }
    }
    state.counters["frames"] = total;
    state.counters["decoded"] = decoded;
    state.counters["rate"] = total > 0 ? static_cast<double>(decoded) / total : 0.0;
}
BENCHMARK(BM_DecodeRateSet)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
