// Han Xin read rate by class of camera difficulty, first path alone and with
// the second look, on the rendered frames of tests/hanxin/camera_frames (40
// per class); and the decode time of frames without a symbol, second look
// off and on.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "decoders/framework/module_contract.h"
#include "decoders/framework/second_look.h"
#include "tests/hanxin/camera_frames.h"

namespace {

constexpr int kFramesPerClass = 40;

// 0 and the text when the frame decodes, else the status.
int Decode(const vt::GreyImage& frame, std::string* text) {
    const DecoderModule* mod = GetHanXinDecoderModule();
    std::vector<uint8_t> pixels = frame.pixels;  // decode binarizes in place
    ImageRecord r{IMAGE_RECORD_MAGIC, PIXEL_FORMAT_GREY8, 0, static_cast<uint32_t>(frame.width),
                  static_cast<uint32_t>(frame.width), static_cast<uint32_t>(frame.height), pixels.data()};
    DecodeResult* result = nullptr;
    const int status = mod->decode(nullptr, nullptr, &r, &result, nullptr);
    if (status == 0) {
        text->assign(reinterpret_cast<const char*>(result->text), static_cast<size_t>(result->length));
        mod->freeResults(result, 1);
    }
    return status;
}

// Counters: frames, first (read by the first path), second (read with the
// second look on), wrong (a text other than the symbol's, either way).
void BM_ClassRate(benchmark::State& state) {
    const auto c = static_cast<hxt::FrameClass>(state.range(0));
    state.SetLabel(hxt::FrameClassName(c));
    std::vector<hxt::ClassFrame> frames;
    for (int i = 0; i < kFramesPerClass; ++i) {
        hxt::ClassFrame f;
        if (hxt::MakeClassFrame(c, i, &f)) frames.push_back(std::move(f));
    }
    int first = 0, second = 0, wrong = 0;
    for (auto _ : state) {
        first = second = wrong = 0;
        for (const hxt::ClassFrame& f : frames) {
            for (int look = 0; look < 2; ++look) {
                DecoderSetSecondLook(look);
                std::string text;
                if (Decode(f.image, &text) != 0) continue;
                if (text != f.text) {
                    std::fprintf(stderr, "wrong: %s frame v%d l%d look %d: '%s'\n", hxt::FrameClassName(c), f.version, f.level, look, text.c_str());
                    ++wrong;
                    continue;
                }
                ++(look == 0 ? first : second);
            }
        }
    }
    DecoderSetSecondLook(1);
    state.counters["frames"] = static_cast<double>(frames.size());
    state.counters["first"] = first;
    state.counters["second"] = second;
    state.counters["wrong"] = wrong;
}
BENCHMARK(BM_ClassRate)->DenseRange(0, static_cast<int>(hxt::FrameClass::kCount) - 1)->Iterations(1)->Unit(benchmark::kMillisecond);

// A 640 x 480 frame without a symbol (kind as in MakeEmptyFrame), second look
// off (arg 2 = 0) or on (1).
void BM_EmptyFrame(benchmark::State& state) {
    const vt::GreyImage frame = hxt::MakeEmptyFrame(static_cast<int>(state.range(0)), 1);
    DecoderSetSecondLook(static_cast<int>(state.range(1)));
    int decoded = 0;
    for (auto _ : state) {
        std::string text;
        if (Decode(frame, &text) == 0) ++decoded;
    }
    DecoderSetSecondLook(1);
    state.counters["decoded"] = decoded;
}
BENCHMARK(BM_EmptyFrame)->ArgsProduct({{4, 0, 1, 2, 3}, {0, 1}})->Unit(benchmark::kMillisecond);

}  // namespace
