// Decode time of the QR module per 640 x 480 grey frame, and the peak heap
// use of one decode call (counted by bench/support/heap_count).
#include "bench/support/heap_count.h"
#include "decoders/framework/module_contract.h"
#include "decoders/framework/second_look.h"
#include "tests/support/symbol_render.h"

#include <benchmark/benchmark.h>
#include <zint.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

vt::GreyImage FrameFor(int version, double modulePx) {
    if (version == 0) return vt::GreyImage(640, 480, 200);
    if (version < 0) {  // busy texture of random dark and light 2 x 2 blocks
        vt::GreyImage img(640, 480, 0);
        uint32_t state = 12345;
        for (int y = 0; y < 480; y += 2)
            for (int x = 0; x < 640; x += 2) {
                state = state * 1664525u + 1013904223u;
                const uint8_t v = (state >> 28) & 1 ? 30 : 220;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx) img.at(x + dx, y + dy) = v;
            }
        return img;
    }
    vt::ZintOptions o;
    o.option1 = 2;
    o.option2 = version;
    std::string data = "BENCHMARK VERSION " + std::to_string(version);
    vt::SymbolMatrix m;
    vt::EncodeSymbol(BARCODE_QRCODE, data, o, &m, nullptr);
    vt::Placement p;
    p.modulePx = modulePx;
    auto frame = vt::RenderToFrame(m, p);
    vt::AddNoise(frame, 3.0, 1);
    return frame;
}

void DecodeOnce(const DecoderModule* m, vt::GreyImage& frame, std::vector<uint8_t>& work, int* status) {
    work = frame.pixels;
    void* h = m->create();
    const auto w = static_cast<uint32_t>(frame.width), ht = static_cast<uint32_t>(frame.height);
    ImageRecord image{IMAGE_RECORD_MAGIC, PIXEL_FORMAT_GREY8, 0, w, w, ht, work.data()};
    DecodeResult* r = nullptr;
    *status = m->decode(h, nullptr, &image, &r, nullptr);
    if (r != nullptr) m->freeResults(r, 1);
    m->destroy(h);
}

void BM_QrDecode(benchmark::State& state) {
    const int version = static_cast<int>(state.range(0));
    const double modulePx = static_cast<double>(state.range(1)) / 10.0;
    const int secondLook = state.range(2) != 0 ? 1 : 0;
    DecoderSetSecondLook(secondLook);
    auto frame = FrameFor(version, modulePx);
    const DecoderModule* m = GetQrDecoderModule();
    std::vector<uint8_t> work;
    int status = 0;
    for (auto _ : state) {
        DecodeOnce(m, frame, work, &status);
        benchmark::DoNotOptimize(status);
    }
    // Peak heap of one call, beyond what was live before it.
    work = frame.pixels;
    benchheap::Start();
    DecodeOnce(m, frame, work, &status);
    const long long peak = benchheap::Stop();
    state.counters["status"] = status;
    state.counters["peak_heap_KiB"] = static_cast<double>(peak) / 1024.0;
    state.SetLabel(std::string(version == 0 ? "no symbol" : version < 0 ? "busy texture" : "version " + std::to_string(version)) +
                   (secondLook ? "" : ", first path only"));
    DecoderSetSecondLook(1);
}

// A fuzzer-made 267 x 370 luma frame (repeated noise bytes) whose finder
// search yields hundreds of small-module candidate triples; each one used to
// enlarge and binarize its own region, about 0.45 s per decode in all.
void BM_QrDecodeNoiseTriples(benchmark::State& state) {
    const std::string path = std::string(__FILE__).substr(0, std::string(__FILE__).rfind('/')) +
                             "/data/qr_noise_small_module_triples.pgm";
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, maxValue = 0;
    in >> magic >> width >> height >> maxValue;
    in.get();
    if (!in || magic != "P5" || width <= 0 || height <= 0 || maxValue != 255) {
        state.SkipWithError(("cannot read " + path).c_str());
        return;
    }
    vt::GreyImage frame(width, height, 0);
    in.read(reinterpret_cast<char*>(frame.pixels.data()), static_cast<std::streamsize>(frame.pixels.size()));
    if (!in) {
        state.SkipWithError(("short frame in " + path).c_str());
        return;
    }
    const DecoderModule* m = GetQrDecoderModule();
    std::vector<uint8_t> work;
    int status = 0;
    for (auto _ : state) {
        DecodeOnce(m, frame, work, &status);
        benchmark::DoNotOptimize(status);
    }
    state.counters["status"] = status;
    state.SetLabel("fuzzer noise frame, many small-module triples");
}
BENCHMARK(BM_QrDecodeNoiseTriples)->Unit(benchmark::kMillisecond);

// (version, module size x 10, second look): version 0 = flat frame without a
// symbol, -1 = busy texture without a symbol. Each frame runs with the second
// look off and on: on frames the first path reads the two must take the same
// time, on frames without a symbol the difference is the second look's cost.
BENCHMARK(BM_QrDecode)
    ->ArgsProduct({{1}, {60}, {0, 1}})
    ->ArgsProduct({{4}, {50}, {0, 1}})
    ->ArgsProduct({{10}, {40}, {0, 1}})
    ->ArgsProduct({{25}, {30}, {0, 1}})
    ->ArgsProduct({{40}, {24}, {0, 1}})
    ->ArgsProduct({{2}, {15}, {0, 1}})
    ->ArgsProduct({{4}, {15}, {0, 1}})
    ->ArgsProduct({{0}, {0}, {0, 1}})
    ->ArgsProduct({{-1}, {0}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
