#include <algorithm>
#include <cmath>
// One view of the second look: finder cores, corner hypotheses and the read
// of each hypothesis, sampled from the binarized view and then from the grey
// levels.
#include "decoders/framework/containers.h"
#include "decoders/framework/module_contract.h"
#include "decoders/hanxin/locate_points.h"
#include "decoders/hanxin/module_sampling.h"
#include "decoders/hanxin/scratch_bytes.h"
#include "decoders/hanxin/second_look.h"
#include "decoders/hanxin/structure_info.h"
#include "decoders/hanxin/symbol_decoder.h"

namespace hx {

namespace {

// A symbol holds at least one character: an empty text is what a grid laid
// over a blank area gives (all-zero codewords pass every Reed-Solomon check
// under mask 0), not a read.
bool TryDecode(const HxVersionInfo& version, int mask, std::vector<uint8_t>& modules, std::vector<uint8_t>& text) {
    HxSymbol symbol;
    symbol.version = &version;
    symbol.mask = mask;
    symbol.modules = modules.data();
    symbol.size = version.size;
    if (DecodeSymbol(symbol) != 0 || symbol.text.empty()) return false;
    text.swap(symbol.text);
    return true;
}

bool Present(Point p) { return !(p.x == -1 && p.y == -1); }

double Distance(Point a, Point b) { return std::hypot(static_cast<double>(a.x - b.x), static_cast<double>(a.y - b.y)); }

// The structural information's version must agree with the symbol's size
// measured in modules between two neighbouring cores: a misread version would
// lay a grid of the wrong size over the symbol.
bool SizeAgrees(const HxCandidate& c, int size) {
    const double module = c.moduleH > 0 && c.moduleV > 0 ? 0.5 * (c.moduleH + c.moduleV)
                                                         : std::max(c.moduleH, c.moduleV);
    if (module <= 0) return false;
    double span = -1;  // core-to-core distance in modules for this size
    double pixels = 0;
    if (Present(c.tl) && Present(c.tr)) {
        span = size - 11, pixels = Distance(c.tl, c.tr);
    } else if (Present(c.tr) && Present(c.br)) {
        span = size - 11, pixels = Distance(c.tr, c.br);
    } else if (Present(c.bl) && Present(c.br)) {
        span = std::hypot(size - 7.0, 4.0), pixels = Distance(c.bl, c.br);
    } else if (Present(c.bl) && Present(c.tl)) {
        span = std::hypot(size - 7.0, 4.0), pixels = Distance(c.bl, c.tl);
    }
    if (span <= 0) return false;
    const double measured = pixels / module;
    return std::fabs(measured - span) <= 0.25 * span + 4.0;
}

// The data modules of a large symbol make core-like patterns of their own;
// its finder cores are the outermost points. With more points than the
// hypotheses can afford, the two outermost in each of eight directions are
// kept (in list order).
std::vector<Point> OutermostPoints(const std::vector<Point>& all) {
    if (static_cast<int>(all.size()) <= kMaxFinderPoints) return all;
    static constexpr int kDirs[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    std::vector<bool> keep(all.size(), false);
    std::vector<size_t> order(all.size());
    for (const auto& d : kDirs) {
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        auto score = [&](size_t i) { return static_cast<int64_t>(d[0]) * all[i].x + static_cast<int64_t>(d[1]) * all[i].y; };
        std::partial_sort(order.begin(), order.begin() + 2, order.end(),
                          [&](size_t a, size_t b) { return score(a) > score(b); });
        keep[order[0]] = keep[order[1]] = true;
    }
    std::vector<Point> out;
    for (size_t i = 0; i < all.size(); ++i)
        if (keep[i]) out.push_back(all[i]);
    return out;
}

}  // namespace

int ReadView(const uint8_t* binary, const GreyView& frameGrey, std::vector<uint8_t>& text, int* hypotheses,
             bool invertGrey) {
    if (hypotheses != nullptr) *hypotheses = 0;
    const int width = frameGrey.width, height = frameGrey.height;
    const BinaryImage img{binary, width, height, width};
    FinderPointList found;
    if (!DynArrayInit(&found.array, static_cast<int32_t>(sizeof(Point)))) return DECODER_NO_MEMORY;
    {
        CLocatePoints locator(binary, width, height, width);
        if (locator.CollectPoints(&found.array) <= 0) return DECODER_NOT_FOUND;
    }
    std::vector<Point> all;
    for (int i = 0; i < found.array.count; ++i) all.push_back(*static_cast<const Point*>(DynArrayAt(&found.array, i)));
    const std::vector<Point> points = OutermostPoints(all);
    std::vector<HxCandidate> candidates;
    const int built = BuildHypotheses(img, points, candidates);
    if (hypotheses != nullptr) *hypotheses = built;
    if (built <= 0) return DECODER_NOT_FOUND;

    std::vector<Point> centres;
    std::vector<uint8_t> modules;
    // The grey levels as the view reads them, inverted on first use.
    ScratchBytes inverted;
    GreyView grey = frameGrey;
    auto greyLevels = [&]() -> const GreyView& {
        if (invertGrey && inverted.empty()) {
            const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
            inverted.Reset(count);
            InvertPixels(frameGrey.pixels, count, inverted.data());
            grey.pixels = inverted.data();
        }
        return grey;
    };
    for (const HxCandidate& c : candidates) {
        StructureInfo info;
        if (!ReadStructureInfo(img, c, &info)) continue;
        const HxVersionInfo& version = TheVersionLib().Get(info.version, info.level);
        if (!SizeAgrees(c, version.size)) continue;
        const GridSource sources[2] = {GridSource::kTraced, GridSource::kWholeSymbol};
        const int tries = version.alignM > 0 ? 2 : 1;
        for (int t = 0; t < tries; ++t) {
            if (!SampleHxSymbol(img, c, version, centres, modules, sources[t])) continue;
            if (TryDecode(version, info.mask, modules, text)) return DECODER_OK;
            if (SampleWithFinderLevels(greyLevels(), version, centres, modules) &&
                TryDecode(version, info.mask, modules, text))
                return DECODER_OK;
            if (SampleWithModuleMean(greyLevels(), version.size, centres, modules) &&
                TryDecode(version, info.mask, modules, text))
                return DECODER_OK;
        }
    }
    return DECODER_NOT_FOUND;
}

}  // namespace hx
