#include "decoders/hanxin/image_decoder.h"

#include <cstring>

#include "decoders/framework/containers.h"
#include "decoders/framework/module_contract.h"
#include "decoders/framework/second_look.h"
#include "decoders/hanxin/cell_binarize.h"
#include "decoders/hanxin/corner_hypotheses.h"
#include "decoders/hanxin/locate_points.h"
#include "decoders/hanxin/module_sampling.h"
#include "decoders/hanxin/scratch_bytes.h"
#include "decoders/hanxin/second_look.h"
#include "decoders/hanxin/structure_info.h"
#include "decoders/hanxin/symbol_decoder.h"

namespace hx {

namespace {

// The first path: cell binarization in place, finder cores, hypotheses,
// one read per hypothesis (and grid source).
int DecodeFirstPath(uint8_t* pixels, int width, int height, int stride, std::vector<uint8_t>& text) {
    int status = BinarizeByCells(pixels, width, height, stride, width / 16, height / 16, 0, 255);
    if (status != DECODER_OK) return status;
    stride = stride < width ? width : stride;
    const BinaryImage img{pixels, width, height, stride};

    FinderPointList finderPoints;
    if (!DynArrayInit(&finderPoints.array, static_cast<int32_t>(sizeof(Point)))) return DECODER_NO_MEMORY;
    int found;
    {
        CLocatePoints locator(pixels, width, height, stride);
        // Only the first kMaxFinderPoints points make hypotheses.
        found = locator.CollectPoints(&finderPoints.array, kMaxFinderPoints);
    }
    if (found <= 0) return DECODER_NOT_FOUND;
    std::vector<Point> points;
    for (int i = 0; i < finderPoints.array.count && i < kMaxFinderPoints; ++i)
        points.push_back(*static_cast<const Point*>(DynArrayAt(&finderPoints.array, i)));

    std::vector<HxCandidate> candidates;
    if (BuildHypotheses(img, points, candidates) <= 0) return DECODER_NOT_FOUND;

    std::vector<Point> centres;
    std::vector<uint8_t> modules;
    for (const HxCandidate& c : candidates) {
        StructureInfo info;
        if (!ReadStructureInfo(img, c, &info)) continue;
        const HxVersionInfo& version = TheVersionLib().Get(info.version, info.level);
        // The traced grid follows bent or distorted symbols; when it does not
        // decode, the symbol is tried once more as one projective cell.
        const GridSource sources[2] = {GridSource::kTraced, GridSource::kWholeSymbol};
        const int tries = version.alignM > 0 ? 2 : 1;
        for (int t = 0; t < tries; ++t) {
            if (!SampleHxSymbol(img, c, version, centres, modules, sources[t])) continue;
            HxSymbol symbol;
            symbol.version = &version;
            symbol.mask = info.mask;
            symbol.modules = modules.data();
            symbol.size = version.size;
            if (DecodeSymbol(symbol) == 0) {
                text.swap(symbol.text);
                return DECODER_OK;
            }
        }
    }
    return DECODER_NOT_FOUND;
}

}  // namespace

int DecodeImage(uint8_t* pixels, int width, int height, int stride, std::vector<uint8_t>& text) {
    text.clear();
    // The second look works on the grey levels, which the first path's
    // binarization overwrites; the caller's pixels keep the first path's
    // binarization either way.
    ScratchBytes grey;
    if (DecoderSecondLookEnabled() != 0 && width >= 16 && height >= 16) {
        const size_t rowStep = static_cast<size_t>(stride < width ? width : stride);
        grey.Reset(static_cast<size_t>(width) * static_cast<size_t>(height));
        for (int y = 0; y < height; ++y)
            std::memcpy(grey.data() + static_cast<size_t>(y) * static_cast<size_t>(width),
                        pixels + static_cast<size_t>(y) * rowStep, static_cast<size_t>(width));
    }
    const int status = DecodeFirstPath(pixels, width, height, stride, text);
    if (status != DECODER_NOT_FOUND || grey.empty()) return status;
    return SecondLook(grey.data(), width, height, text) == DECODER_OK ? DECODER_OK : DECODER_NOT_FOUND;
}

}  // namespace hx
