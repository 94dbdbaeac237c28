// Han Xin module alone on the side-by-side frame sets (rendered Han Xin
// frames, frames without a symbol, the worst cases, the shared photographs
// fitted into 640 x 480): per set the median of the per-frame decode times
// and the worst frame, second look off (arg 1 = 0) and on (1).
//
// With VELLUM_HX_DIGEST=FILE the run also writes, per frame, the status and
// the text (hex) of the first path alone and with the second look, to compare
// two builds byte for byte; with VELLUM_HX_FRAMES=DIR it writes every frame
// as DIR/<set>-<frame>.pgm (for a profiler run through vellum-decode).
// VELLUM_CORPUS names the corpus folder
// (default: the shared corpus beside the source tree).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/side_by_side/frame_sets.h"
#include "decoders/framework/module_contract.h"
#include "decoders/framework/second_look.h"
#include "tests/hanxin/camera_frames.h"

namespace {

const char* const kSets[] = {"hanxin", "empty-synthetic", "worst", "photographs", "classes"};

sbs::Frame FromGrey(const std::string& name, const vt::GreyImage& g) {
    sbs::Frame f;
    f.name = name;
    f.width = g.width;
    f.height = g.height;
    f.pixels = g.pixels;
    return f;
}

// The class frames of the Han Xin read-rate table (40 per class) and the
// frames without a symbol of its cost benchmark.
sbs::FrameSet ClassFrames() {
    sbs::FrameSet set;
    set.name = "classes";
    for (int c = 0; c < static_cast<int>(hxt::FrameClass::kCount); ++c)
        for (int i = 0; i < 40; ++i) {
            hxt::ClassFrame f;
            if (hxt::MakeClassFrame(static_cast<hxt::FrameClass>(c), i, &f))
                set.frames.push_back(FromGrey(std::string(hxt::FrameClassName(static_cast<hxt::FrameClass>(c))) + "-" +
                                                  std::to_string(i),
                                              f.image));
        }
    for (int kind = 0; kind < 5; ++kind)
        for (int i = 0; i < 4; ++i)
            set.frames.push_back(FromGrey("empty-" + std::to_string(kind) + "-" + std::to_string(i),
                                          hxt::MakeEmptyFrame(kind, i)));
    return set;
}

sbs::FrameSet LoadSet(int index) {
    const std::string name = kSets[index];
    if (name == "hanxin") return sbs::RenderedSet("hanxin");
    if (name == "empty-synthetic") return sbs::SyntheticEmptySet();
    if (name == "worst") return sbs::WorstCaseSet();
    if (name == "classes") return ClassFrames();
    const char* corpus = std::getenv("VELLUM_CORPUS");
    sbs::FrameSet photos = sbs::PhotographSet(corpus != nullptr ? corpus : VELLUM_HX_CORPUS);
    for (sbs::Frame& f : photos.frames) f = sbs::FitInto(f, 640, 480);
    photos.name = name;
    return photos;
}

const sbs::FrameSet& Set(int index) {
    static std::vector<sbs::FrameSet> sets(std::size(kSets));
    static std::vector<bool> loaded(std::size(kSets), false);
    if (!loaded[static_cast<size_t>(index)]) {
        sets[static_cast<size_t>(index)] = LoadSet(index);
        loaded[static_cast<size_t>(index)] = true;
    }
    return sets[static_cast<size_t>(index)];
}

int Decode(const sbs::Frame& f, std::vector<uint8_t>& scratch, std::string* text) {
    const DecoderModule* mod = GetHanXinDecoderModule();
    scratch.assign(f.pixels.begin(), f.pixels.end());  // decode binarizes in place
    ImageRecord r{IMAGE_RECORD_MAGIC, PIXEL_FORMAT_GREY8, 0, static_cast<uint32_t>(f.width),
                  static_cast<uint32_t>(f.width), static_cast<uint32_t>(f.height), scratch.data()};
    DecodeResult* result = nullptr;
    const int status = mod->decode(nullptr, nullptr, &r, &result, nullptr);
    if (status == 0) {
        if (text != nullptr) text->assign(reinterpret_cast<const char*>(result->text), static_cast<size_t>(result->length));
        mod->freeResults(result, 1);
    }
    return status;
}

void WriteFrames() {
    const char* dir = std::getenv("VELLUM_HX_FRAMES");
    if (dir == nullptr) return;
    for (int s = 0; s < static_cast<int>(std::size(kSets)); ++s) {
        for (const sbs::Frame& f : Set(s).frames) {
            std::string name = f.name;
            std::replace(name.begin(), name.end(), '/', '_');
            std::ofstream out(std::string(dir) + "/" + kSets[s] + "-" + name + ".pgm", std::ios::binary);
            out << "P5\n" << f.width << ' ' << f.height << "\n255\n";
            out.write(reinterpret_cast<const char*>(f.pixels.data()), static_cast<std::streamsize>(f.pixels.size()));
        }
    }
}

void WriteDigest() {
    const char* path = std::getenv("VELLUM_HX_DIGEST");
    if (path == nullptr) return;
    std::ofstream out(path);
    std::vector<uint8_t> scratch;
    for (int s = 0; s < static_cast<int>(std::size(kSets)); ++s) {
        for (const sbs::Frame& f : Set(s).frames) {
            for (int look = 0; look < 2; ++look) {
                DecoderSetSecondLook(look);
                std::string text;
                const int status = Decode(f, scratch, &text);
                out << kSets[s] << '\t' << f.name << '\t' << (look ? "second-look" : "first-path") << '\t' << status
                    << '\t';
                for (unsigned char c : text) {
                    char hex[4];
                    std::snprintf(hex, sizeof hex, "%02x", c);
                    out << hex;
                }
                out << '\n';
            }
        }
    }
    DecoderSetSecondLook(1);
}

// Per frame the median of 5 decodes; counters: the median over the set's
// frames, the worst frame (ms) and the frames read.
void BM_HanXinSet(benchmark::State& state) {
    static const bool digest = (WriteFrames(), WriteDigest(), true);
    (void)digest;
    const sbs::FrameSet& set = Set(static_cast<int>(state.range(0)));
    state.SetLabel(kSets[state.range(0)]);
    DecoderSetSecondLook(static_cast<int>(state.range(1)));
    std::vector<uint8_t> scratch;
    std::vector<double> medians;
    double worst = 0;
    int read = 0;
    for (auto _ : state) {
        medians.clear();
        worst = 0;
        read = 0;
        for (const sbs::Frame& f : set.frames) {
            double ms[5];
            int status = 0;
            for (double& m : ms) {
                const auto t0 = std::chrono::steady_clock::now();
                status = Decode(f, scratch, nullptr);
                m = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            }
            std::sort(ms, ms + 5);
            medians.push_back(ms[2]);
            worst = std::max(worst, ms[2]);
            read += status == 0;
        }
    }
    DecoderSetSecondLook(1);
    std::sort(medians.begin(), medians.end());
    state.counters["frames"] = static_cast<double>(set.frames.size());
    state.counters["read"] = read;
    state.counters["median_ms"] = medians.empty() ? 0 : medians[medians.size() / 2];
    state.counters["worst_ms"] = worst;
}
BENCHMARK(BM_HanXinSet)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
