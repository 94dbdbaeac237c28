// Side-by-side decoding cost: our modules and the comparator library on the
// same grey frames, interleaved frame by frame in one run so that machine
// noise falls on both alike.
//
// usage: vellum-side-by-side [--corpus DIR] [--reps N] [--sets a,b,...]
//                            [--digest FILE] [--worst N] [--no-second-look] [--only TEXT]
//                            [--linear-only] [--hanxin-only] [--dump DIR]
//   --only TEXT    keeps the frames whose name contains TEXT
//   --no-second-look  times our decoders' first path alone
//   --worst N      also lists the N frames of each set on which our QR is slowest
//   --linear-only  times the linear module alone
//   --hanxin-only  times the Han Xin module alone
//   --dump DIR     writes every frame as a PGM file
//   sets: qr, linear, hanxin, datamatrix, empty-synthetic, empty-photographs,
//         worst, photographs (default: all)
//   --digest FILE  also writes what our modules read on every frame (status
//                  and text), first path alone and with the second look, for
//                  comparing two builds byte for byte
//   --dump DIR     also writes every frame as DIR/<set>-<n>.pgm (for profiling)
//   --linear-only  "our all" is our linear module alone (their side stays all
//                  formats), the "our QR" column is the linear first path
//                  without the second look (their QR is not timed), and the
//                  digest holds the linear module's reads
//   --hanxin-only  the same for the Han Xin module
//   --heap         instead of timing, the peak heap of one decode per frame:
//                  each of our modules alone and the comparator (QR, all);
//                  with --worst N, the N frames where ours rose highest
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/side_by_side/frame_sets.h"
#include "bench/side_by_side/readers.h"
#if VELLUM_SBS_HEAP
#include "bench/support/heap_count.h"
#else
#include <unistd.h>
#endif
#include "decoders/framework/second_look.h"

using namespace sbs;

namespace {

double Ms(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// Masks out what the comparator read, so that a photograph becomes a frame
// without a symbol: the bounding box of its corners, grown by a quarter, is
// filled with the mean level of the ring around it.
bool MaskSymbol(Frame* f, const std::vector<int>& corners) {
    if (corners.size() < 8) return false;
    int x0 = f->width, y0 = f->height, x1 = 0, y1 = 0;
    for (size_t i = 0; i + 1 < corners.size(); i += 2) {
        x0 = std::min(x0, corners[i]);
        x1 = std::max(x1, corners[i]);
        y0 = std::min(y0, corners[i + 1]);
        y1 = std::max(y1, corners[i + 1]);
    }
    const int gx = std::max(8, (x1 - x0) / 4), gy = std::max(8, (y1 - y0) / 4);
    x0 = std::max(0, x0 - gx);
    y0 = std::max(0, y0 - gy);
    x1 = std::min(f->width - 1, x1 + gx);
    y1 = std::min(f->height - 1, y1 + gy);
    unsigned long sum = 0, n = 0;
    for (int y = std::max(0, y0 - 4); y <= std::min(f->height - 1, y1 + 4); ++y)
        for (int x = std::max(0, x0 - 4); x <= std::min(f->width - 1, x1 + 4); ++x)
            if (x < x0 || x > x1 || y < y0 || y > y1) {
                sum += f->pixels[static_cast<size_t>(y) * f->width + x];
                ++n;
            }
    const uint8_t fill = static_cast<uint8_t>(n ? sum / n : 128);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) f->pixels[static_cast<size_t>(y) * f->width + x] = fill;
    return true;
}

FrameSet MaskedPhotographs(const FrameSet& photos) {
    FrameSet set;
    set.name = "empty-photographs";
    std::vector<uint8_t> scratch;
    for (const Frame& photo : photos.frames) {
        Frame f = FitInto(photo, 640, 480);
        bool masked = false;
        for (int round = 0; round < 4; ++round) {
            const ReadOutcome theirs = ReadTheirs(f, Formats::kAll);
            if (!theirs.found) break;
            masked = MaskSymbol(&f, theirs.corners) || masked;
            if (!masked) break;
        }
        if (!masked) continue;  // where the symbol is, is not known: not usable
        if (ReadTheirs(f, Formats::kAll).found || ReadOurs(f, Formats::kAll, &scratch).found) continue;
        set.frames.push_back(std::move(f));
    }
    return set;
}

struct Timing {
    std::vector<double> ourQr, theirQr, ourAll, theirAll;  // per-frame medians
    int readOurQr = 0, readTheirQr = 0, readOurAll = 0, readTheirAll = 0;
    std::vector<std::string> names;
    std::string worstName;
    double worstOurs = 0;
};

Timing TimeSet(const FrameSet& set, int reps, Formats ourAll) {
    Timing t;
    std::vector<uint8_t> scratch;
    for (const Frame& f : set.frames) {
        std::vector<double> oq, tq, oa, ta;
        bool r[4] = {false, false, false, false};
        for (int rep = 0; rep < reps; ++rep) {
            // Rotate the order so that neither reader always runs on a warm cache.
            for (int k = 0; k < 4; ++k) {
                const int which = (k + rep) % 4;
                const bool linearOnly = ourAll == Formats::kLinear || ourAll == Formats::kHanXin;
                if (linearOnly && which == 1) continue;
                // One module alone: the first column is its first path without the second look.
                const int secondLook = DecoderSecondLookEnabled();
                if (linearOnly && which == 0) DecoderSetSecondLook(0);
                const auto start = std::chrono::steady_clock::now();
                bool found = false;
                switch (which) {
                    case 0: found = ReadOurs(f, linearOnly ? ourAll : Formats::kQr, &scratch).found; break;
                    case 1: found = ReadTheirs(f, Formats::kQr).found; break;
                    case 2: found = ReadOurs(f, ourAll, &scratch).found; break;
                    default: found = ReadTheirs(f, Formats::kAll).found; break;
                }
                const double ms = Ms(std::chrono::steady_clock::now() - start);
                if (linearOnly && which == 0) DecoderSetSecondLook(secondLook);
                (which == 0 ? oq : which == 1 ? tq : which == 2 ? oa : ta).push_back(ms);
                r[which] = found;
            }
        }
        t.names.push_back(f.name);
        t.ourQr.push_back(Median(oq));
        t.theirQr.push_back(Median(tq));
        t.ourAll.push_back(Median(oa));
        t.theirAll.push_back(Median(ta));
        t.readOurQr += r[0];
        t.readTheirQr += r[1];
        t.readOurAll += r[2];
        t.readTheirAll += r[3];
        const double worst = std::max(t.ourQr.back(), t.ourAll.back());
        if (worst > t.worstOurs) {
            t.worstOurs = worst;
            t.worstName = f.name;
        }
    }
    return t;
}

#if VELLUM_SBS_HEAP
// Peak heap above the level before the call, per frame, for each of our
// modules alone and for the comparator; printed as the set's median and
// largest, in KiB. Each decode runs on a thread of its own, so what a module
// keeps per thread between decodes (scratch) counts in every figure.
void PrintHeap(const FrameSet& set, int worstCount) {
    const char* names[5] = {"our QR", "our linear", "our Han Xin", "their QR", "their all"};
    std::vector<double> peaks[5];
    std::vector<uint8_t> scratch;
    for (const Frame& f : set.frames) {
        scratch.reserve(f.pixels.size());  // the pixel copy is not the decoder's
        for (int k = 0; k < 5; ++k) {
            long long peak = 0;
            std::thread([&] {
                benchheap::Start();
                switch (k) {
                    case 0: ReadOurs(f, Formats::kQr, &scratch); break;
                    case 1: ReadOurs(f, Formats::kLinear, &scratch); break;
                    case 2: ReadOurs(f, Formats::kHanXin, &scratch); break;
                    case 3: ReadTheirs(f, Formats::kQr); break;
                    default: ReadTheirs(f, Formats::kAll); break;
                }
                peak = benchheap::Stop();
            }).join();
            peaks[k].push_back(static_cast<double>(peak) / 1024.0);
        }
    }
    std::printf("%-18s %6zu |", set.name.c_str(), set.frames.size());
    for (int k = 0; k < 5; ++k)
        std::printf(" %s %7.0f (%7.0f)%s", names[k], Median(peaks[k]),
                    *std::max_element(peaks[k].begin(), peaks[k].end()), k < 4 ? " |" : "\n");
    // The frames on which one of our modules rose highest.
    std::vector<size_t> order(set.frames.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    const auto ours = [&](size_t i) { return std::max({peaks[0][i], peaks[1][i], peaks[2][i]}); };
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return ours(a) > ours(b); });
    for (size_t i = 0; i < order.size() && i < static_cast<size_t>(worstCount); ++i) {
        const size_t n = order[i];
        std::printf("    %-50s our QR %7.0f  our linear %7.0f  our Han Xin %7.0f  their all %7.0f\n",
                    set.frames[n].name.c_str(), peaks[0][n], peaks[1][n], peaks[2][n], peaks[4][n]);
    }
    std::fflush(stdout);
}
#endif

void WriteDigest(std::ofstream& out, const FrameSet& set, Formats single) {
    const bool linearOnly = single != Formats::kAll;
    std::vector<uint8_t> scratch;
    for (const Frame& f : set.frames) {
        for (int second = 0; second < 2; ++second) {
            DecoderSetSecondLook(second);
            for (Formats formats : {Formats::kQr, Formats::kAll}) {
                if (linearOnly) formats = formats == Formats::kQr ? single : Formats::kAll;
                if (linearOnly && formats == Formats::kAll) continue;
                const ReadOutcome o = ReadOurs(f, formats, &scratch);
                out << set.name << '\t' << f.name << '\t' << (second ? "second-look" : "first-path") << '\t'
                    << (formats == Formats::kQr        ? "qr"
                        : formats == Formats::kLinear  ? "linear"
                        : formats == Formats::kHanXin ? "hanxin"
                                                       : "all") << '\t' << o.status << '\t';
                for (unsigned char c : o.text) {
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

}  // namespace

int main(int argc, char** argv) {
    std::string corpus = "../shared/corpus";
    int reps = 5;
    std::string digestPath;
    int worstCount = 0;
    bool firstPathOnly = false;
    std::string only;
    std::set<std::string> wanted;
    bool linearOnly = false, hanxinOnly = false, heap = false;
    std::string dumpDir;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--corpus" && i + 1 < argc) {
            corpus = argv[++i];
        } else if (a == "--reps" && i + 1 < argc) {
            reps = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--digest" && i + 1 < argc) {
            digestPath = argv[++i];
        } else if (a == "--only" && i + 1 < argc) {
            only = argv[++i];
        } else if (a == "--no-second-look") {
            firstPathOnly = true;
        } else if (a == "--worst" && i + 1 < argc) {
            worstCount = std::max(0, std::atoi(argv[++i]));
        } else if (a == "--dump" && i + 1 < argc) {
            dumpDir = argv[++i];
        } else if (a == "--linear-only") {
            linearOnly = true;
        } else if (a == "--hanxin-only") {
            hanxinOnly = true;
        } else if (a == "--heap") {
            heap = true;
        } else if (a == "--sets" && i + 1 < argc) {
            std::stringstream ss(argv[++i]);
            for (std::string s; std::getline(ss, s, ',');) wanted.insert(s);
        } else {
            std::fprintf(stderr, "usage: vellum-side-by-side [--corpus DIR] [--reps N] [--sets a,b] [--digest FILE] [--worst N] [--no-second-look] [--only TEXT] [--dump DIR] [--linear-only] [--hanxin-only] [--heap]\n");
            return 2;
        }
    }
#if !VELLUM_SBS_HEAP
    if (heap) {
        // Counting allocations is the heap program's: it lies beside this one.
        const std::string self = argv[0];
        const size_t slash = self.rfind('/');
        const std::string other = (slash == std::string::npos ? std::string() : self.substr(0, slash + 1)) +
                                  "vellum-side-by-side-heap";
        std::fflush(stdout);
        execv(other.c_str(), argv);
        std::fprintf(stderr, "vellum-side-by-side: cannot run %s\n", other.c_str());
        return 2;
    }
#endif
    const Formats single = hanxinOnly ? Formats::kHanXin : linearOnly ? Formats::kLinear : Formats::kAll;
    auto want = [&](const std::string& s) { return wanted.empty() || wanted.count(s) > 0; };

    std::vector<FrameSet> sets;
    for (const char* s : {"qr", "linear", "hanxin", "datamatrix"})
        if (want(s)) sets.push_back(RenderedSet(s));
    if (want("empty-synthetic")) sets.push_back(SyntheticEmptySet());
    FrameSet photos;
    if (want("empty-photographs") || want("photographs")) photos = PhotographSet(corpus);
    if (want("empty-photographs")) sets.push_back(MaskedPhotographs(photos));
    if (want("worst")) sets.push_back(WorstCaseSet());
    if (want("photographs")) sets.push_back(photos);

    if (!only.empty())
        for (FrameSet& s : sets)
            s.frames.erase(std::remove_if(s.frames.begin(), s.frames.end(),
                                          [&](const Frame& f) { return f.name.find(only) == std::string::npos; }),
                           s.frames.end());
    if (!dumpDir.empty()) {
        for (const FrameSet& s : sets)
            for (size_t i = 0; i < s.frames.size(); ++i) {
                const Frame& f = s.frames[i];
                std::ofstream pgm(dumpDir + "/" + s.name + "-" + std::to_string(i) + ".pgm", std::ios::binary);
                pgm << "P5\n" << f.width << ' ' << f.height << "\n255\n";
                pgm.write(reinterpret_cast<const char*>(f.pixels.data()), static_cast<std::streamsize>(f.pixels.size()));
            }
    }
    if (!digestPath.empty()) {
        std::ofstream out(digestPath);
        for (const FrameSet& s : sets) WriteDigest(out, s, single);
        if (!out) {
            std::fprintf(stderr, "vellum-side-by-side: cannot write %s\n", digestPath.c_str());
            return 2;
        }
    }

    DecoderSetSecondLook(firstPathOnly ? 0 : 1);
#if VELLUM_SBS_HEAP
    if (heap) {
        std::printf("peak heap of one decode above the level before it, KiB: median over the set's frames "
                    "(largest in brackets)\n");
        for (const FrameSet& s : sets)
            if (!s.frames.empty()) PrintHeap(s, worstCount);
        return 0;
    }
#endif
    std::printf("per-frame medians over %d interleaved runs; ms per frame, median over the set's frames "
                "(worst frame in brackets)\n", reps);
    std::printf("%-18s %6s | %9s %16s %16s %6s | %9s %16s %16s %6s | %s\n", "set", "frames", "read QR",
                "our QR", "their QR", "ratio", "read all", "our all", "their all", "ratio", "our worst frame");
    for (const FrameSet& s : sets) {
        if (s.frames.empty()) continue;
        const Timing t = TimeSet(s, reps, single);
        auto cell = [](const std::vector<double>& v) {
            char b[40];
            std::snprintf(b, sizeof b, "%6.2f (%7.2f)", Median(v), *std::max_element(v.begin(), v.end()));
            return std::string(b);
        };
        const double rq = Median(t.theirQr) > 0 ? Median(t.ourQr) / Median(t.theirQr) : 0;
        const double ra = Median(t.theirAll) > 0 ? Median(t.ourAll) / Median(t.theirAll) : 0;
        char readQr[24], readAll[24];
        std::snprintf(readQr, sizeof readQr, "%d/%d", t.readOurQr, t.readTheirQr);
        std::snprintf(readAll, sizeof readAll, "%d/%d", t.readOurAll, t.readTheirAll);
        std::printf("%-18s %6zu | %9s %16s %16s %6.2f | %9s %16s %16s %6.2f | %s %.1f ms\n", s.name.c_str(),
                    s.frames.size(), readQr, cell(t.ourQr).c_str(), cell(t.theirQr).c_str(), rq, readAll,
                    cell(t.ourAll).c_str(), cell(t.theirAll).c_str(), ra, t.worstName.c_str(), t.worstOurs);
        if (worstCount > 0) {
            std::vector<size_t> order(t.names.size());
            for (size_t i = 0; i < order.size(); ++i) order[i] = i;
            std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return t.ourQr[a] > t.ourQr[b]; });
            for (size_t i = 0; i < order.size() && i < static_cast<size_t>(worstCount); ++i)
                std::printf("    %-50s our QR %8.2f  their QR %7.2f  our all %8.2f\n", t.names[order[i]].c_str(),
                            t.ourQr[order[i]], t.theirQr[order[i]], t.ourAll[order[i]]);
        }
        std::fflush(stdout);
    }
    std::printf("read: frames where ours / theirs gave a text%s\n",
                single != Formats::kAll ? "; one module alone: \"our QR\" is its first path, \"our all\" with the second look" : "");
    return 0;
}
