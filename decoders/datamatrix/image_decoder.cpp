#include "decoders/datamatrix/image_decoder.h"

#include <cstddef>

#include <cmath>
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
constexpr double kMinArmSolidity = 0.7;
constexpr double kMinBorderScore = 0.8;
constexpr int kSizesTried = 3;

bool TryQuad(const BinaryImage& image, const SymbolQuad& quad, DecodedData& out) {
    const std::vector<SizeHypothesis> sizes = RankSizes(image, quad, kMinBorderScore);
    for (size_t i = 0; i < sizes.size() && i < static_cast<size_t>(kSizesTried); ++i) {
        const SymbolSize& s = SymbolSizeAt(sizes[i].sizeIndex);
        const std::vector<uint8_t> modules = SampleModules(image, quad, s.rows, s.cols);
        int corrected = 0;
        if (DecodeUprightSymbol(modules.data(), s.rows, s.cols, out, &corrected) == 0) return true;
    }
    return false;
}

bool TryCandidate(const BinaryImage& image, const Candidate& cand, DecodedData& out) {
    EdgeLine edge[4];
    for (int k = 0; k < 4; ++k) {
        edge[k] = FitSideEdge(image, cand, k);
        if (!edge[k].valid) return false;
    }
    // corner[k] lies between edge k - 1 and edge k.
    Vec2 corner[4];
    for (int k = 0; k < 4; ++k)
        if (!IntersectEdges(edge[(k + 3) % 4], edge[k], &corner[k])) return false;
    int best = -1;
    double bestSolidity = 0;
    for (int k = 0; k < 4; ++k) {
        const double a = edge[(k + 3) % 4].solidity, b = edge[k].solidity;
        if (a < kMinArmSolidity || b < kMinArmSolidity) continue;
        if (a + b > bestSolidity) {
            bestSolidity = a + b;
            best = k;
        }
    }
    if (best < 0) return false;
    const Vec2& l = corner[best];
    const Vec2& end1 = corner[(best + 3) % 4];
    const Vec2& end2 = corner[(best + 1) % 4];
    const Vec2& opposite = corner[(best + 2) % 4];
    // Either arm may be the vertical one: that reads mirrored symbols too.
    const SymbolQuad quads[2] = {{end1, opposite, end2, l}, {end2, opposite, end1, l}};
    // The unmirrored assignment first: top-left, bottom-left, bottom-right
    // turn clockwise on screen.
    const double cross = (end1.x - l.x) * (end2.y - l.y) - (end1.y - l.y) * (end2.x - l.x);
    const int first = cross > 0 ? 0 : 1;
    if (TryQuad(image, quads[first], out)) return true;
    return TryQuad(image, quads[1 - first], out);
}

bool DecodeBinary(const BinaryImage& image, DecodedData& out) {
    const std::vector<Candidate> candidates = FindCandidates(image, kMaxCandidates);
    for (const Candidate& c : candidates)
        if (TryCandidate(image, c, out)) return true;
    return false;
}

}  // namespace

int DecodeImage(const uint8_t* pixels, int width, int height, int stride, DecodedData& out) {
    const BinaryImage image = Binarize(pixels, width, height, stride);
    if (DecodeBinary(image, out)) return 0;
    if (DecodeBinary(Inverted(image), out)) return 0;
    return -2;
}

}  // namespace dm
