#include "decoders/datamatrix/image_decoder.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "decoders/datamatrix/binarize.h"
#include "decoders/datamatrix/components.h"
#include "decoders/datamatrix/finder_edges.h"
#include "decoders/datamatrix/grid_sampling.h"
#include "decoders/datamatrix/matrix_decoder.h"
#include "decoders/datamatrix/symbol_sizes.h"

namespace dm {

namespace {

constexpr int kMaxCandidates = 40;
constexpr double kMinArmSolidity = 0.4;
constexpr int kCornersTried = 2;
constexpr double kMinRankScore = 0.65;  // worth refining
constexpr double kMinBorderScore = 0.8;  // worth decoding
// Worth counting the timing runs of every size.
constexpr double kMinTimingSearchScore = 0.7;
constexpr int kSizesTried = 3;

// What one pass shares: the grey frame, the polarity, and a count of the
// quads that looked like a symbol (some size matched the border).
struct Attempt {
    GreyView grey;
    bool inverted;
    int* plausible;
};

bool TryQuad(const BinaryImage& image, const Attempt& a, const SymbolQuad& quad, DecodedData& out) {
    const std::vector<SizeHypothesis> sizes = RankSizes(image, quad, kMinRankScore);
    if (!sizes.empty()) ++*a.plausible;
    for (size_t i = 0; i < sizes.size() && i < static_cast<size_t>(kSizesTried); ++i) {
        const SymbolSize& s = SymbolSizeAt(sizes[i].sizeIndex);
        SymbolQuad refined = quad;
        if (sizes[i].score < 1.0 && RefineQuad(image, &refined, s.rows, s.cols) < kMinBorderScore) continue;
        std::vector<uint8_t> modules = SampleModules(image, refined, s.rows, s.cols);
        int corrected = 0;
        if (DecodeUprightSymbol(modules.data(), s.rows, s.cols, out, &corrected) == 0) return true;
        SymbolQuad fine = refined;
        RefineQuadGrey(a.grey, &fine, s.rows, s.cols, a.inverted);
        if (SampleModulesGrey(a.grey, fine, s.rows, s.cols, a.inverted, &modules) &&
            DecodeUprightSymbol(modules.data(), s.rows, s.cols, out, &corrected) == 0)
            return true;
        if (SampleModulesAlongTiming(image, refined, s.rows, s.cols, &modules) &&
            DecodeUprightSymbol(modules.data(), s.rows, s.cols, out, &corrected) == 0)
            return true;
    }
    if (sizes.empty() || sizes[0].score < kMinTimingSearchScore) return false;
    // Uneven module widths spoil the projective border match of the right
    // size; the timing edges still count its modules. Every size of fitting
    // proportions whose timing rows show one run per module is read along
    // them.
    for (int i = 0; i < SymbolSizeCount(); ++i) {
        bool tried = false;
        for (size_t j = 0; j < sizes.size() && j < static_cast<size_t>(kSizesTried); ++j) tried |= sizes[j].sizeIndex == i;
        if (tried || !FitsProportions(quad, SymbolSizeAt(i))) continue;
        const SymbolSize& s = SymbolSizeAt(i);
        std::vector<uint8_t> modules;
        int corrected = 0;
        if (SampleModulesAlongTiming(image, quad, s.rows, s.cols, &modules) &&
            DecodeUprightSymbol(modules.data(), s.rows, s.cols, out, &corrected) == 0)
            return true;
    }
    return false;
}

bool TryCandidate(const BinaryImage& image, const Attempt& a, const Candidate& cand, DecodedData& out) {
    EdgeLine edge[4];
    for (int k = 0; k < 4; ++k) {
        edge[k] = FitSideEdge(image, cand, k);
        if (!edge[k].valid) return false;
    }
    // corner[k] lies between edge k - 1 and edge k.
    Vec2 corner[4];
    for (int k = 0; k < 4; ++k)
        if (!IntersectEdges(edge[(k + 3) % 4], edge[k], &corner[k])) return false;
    // The L's corner joins two solid edges; every corner that qualifies is
    // tried, the most solid first (print close to a timing edge can make it
    // look solid too).
    int order[4] = {0, 1, 2, 3};
    double solidity[4];
    for (int k = 0; k < 4; ++k) solidity[k] = edge[(k + 3) % 4].solidity + edge[k].solidity;
    std::sort(order, order + 4, [&](int a, int b) { return solidity[a] > solidity[b]; });
    int tried = 0;
    for (int best : order) {
        if (tried == kCornersTried) break;
        if (edge[(best + 3) % 4].solidity < kMinArmSolidity || edge[best].solidity < kMinArmSolidity) continue;
        ++tried;
        const Vec2& l = corner[best];
        const Vec2& end1 = corner[(best + 3) % 4];
        const Vec2& end2 = corner[(best + 1) % 4];
        const Vec2& opposite = corner[(best + 2) % 4];
        // Either arm may be the vertical one: that reads mirrored symbols too.
        const SymbolQuad quads[2] = {{end1, opposite, end2, l}, {end2, opposite, end1, l}};
        // The unmirrored assignment first.
        const double cross = (end1.x - l.x) * (end2.y - l.y) - (end1.y - l.y) * (end2.x - l.x);
        const int first = cross > 0 ? 0 : 1;
        if (TryQuad(image, a, quads[first], out)) return true;
        if (TryQuad(image, a, quads[1 - first], out)) return true;
    }
    return false;
}

bool TryCandidates(const BinaryImage& image, const Attempt& a, const std::vector<Candidate>& candidates,
                   DecodedData& out) {
    for (const Candidate& c : candidates)
        if (TryCandidate(image, a, c, out)) return true;
    return false;
}

// One pass over a binarized frame; inverted: the symbol is light on dark.
bool DecodePasses(const BinaryImage& image, const GreyView& grey, int* plausible, DecodedData& out) {
    const Attempt darkOnLight{grey, false, plausible}, lightOnDark{grey, true, plausible};
    const std::vector<Candidate> dark = FindCandidates(image, kMaxCandidates);
    if (TryCandidates(image, darkOnLight, dark, out)) return true;
    const BinaryImage inverted = Inverted(image);
    const std::vector<Candidate> light = FindCandidates(inverted, kMaxCandidates);
    if (TryCandidates(inverted, lightOnDark, light, out)) return true;
    // A light-on-dark symbol whose modules touch the light print around it
    // forms no component of its own, but its dark quiet zone does: the quiet
    // zone's rectangle holds the symbol's edges.
    return TryCandidates(inverted, lightOnDark, dark, out);
}

// 3 x 3 box filter: noise and sensor grain break the finder into pieces.
// Separable: row sums of three, then column sums of three (edges repeat).
std::vector<uint8_t> Smoothed(const uint8_t* pixels, int width, int height, int stride) {
    const size_t w = static_cast<size_t>(width);
    std::vector<uint16_t> rows(w * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = pixels + static_cast<size_t>(y) * static_cast<size_t>(stride);
        uint16_t* out = rows.data() + static_cast<size_t>(y) * w;
        for (int x = 0; x < width; ++x) {
            const int l = x > 0 ? x - 1 : x, r = x + 1 < width ? x + 1 : x;
            out[x] = static_cast<uint16_t>(in[l] + in[x] + in[r]);
        }
    }
    std::vector<uint8_t> out(w * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        const uint16_t* up = rows.data() + static_cast<size_t>(y > 0 ? y - 1 : y) * w;
        const uint16_t* mid = rows.data() + static_cast<size_t>(y) * w;
        const uint16_t* down = rows.data() + static_cast<size_t>(y + 1 < height ? y + 1 : y) * w;
        uint8_t* o = out.data() + static_cast<size_t>(y) * w;
        for (int x = 0; x < width; ++x) o[x] = static_cast<uint8_t>((up[x] + mid[x] + down[x] + 4) / 9);
    }
    return out;
}

}  // namespace

int DecodeImage(const uint8_t* pixels, int width, int height, int stride, DecodedData& out) {
    int plausible = 0;
    if (DecodePasses(Binarize(pixels, width, height, stride), GreyView{pixels, width, height, stride}, &plausible, out))
        return 0;
    // Frames where nothing looked like a symbol (most frames without one)
    // are not smoothed and searched again.
    if (plausible == 0) return -2;
    const std::vector<uint8_t> smooth = Smoothed(pixels, width, height, stride);
    const GreyView smoothView{smooth.data(), width, height, width};
    if (DecodePasses(Binarize(smooth.data(), width, height, width), smoothView, &plausible, out)) return 0;
    return -2;
}

}  // namespace dm
