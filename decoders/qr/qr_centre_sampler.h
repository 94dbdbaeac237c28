// The module-centre reader of the second look: the grid is mapped through the
// three finder centres and the alignment pattern nearest the bottom-right
// corner (or the parallelogram's fourth point), every module is read as the
// mean grey of a few points around its centre, and the dark/light decision
// uses a threshold plane through the three finder patterns' own mid levels.
// A symbol that reads only transposed is a mirrored one.
#ifndef VELLUM_QR_CENTRE_SAMPLER_H
#define VELLUM_QR_CENTRE_SAMPLER_H

#include "decoders/qr/qr_bitstream.h"
#include "decoders/qr/qr_candidates.h"

#include <cstdint>

namespace vellum::qr {

// Where the module-centre reader looks.
struct CentreFrame {
    const uint8_t* grey;       // the symbol is dark on light in this grey
    const uint8_t* binarized;  // 0 dark, 255 light; used to find the alignment pattern
    int32_t width, height, stride;
    // Module reads (each the mean of five grey samples) the frame may still
    // spend on centre reading; null: no limit. A read that would need more
    // than is left gives up.
    int64_t* moduleReads;
};

// True when the candidate read with one of the versions its finder spacing
// allows; *text (null on entry) is malloc-owned then. matrix: kMatrixBytes.
// fits, when given, holds how many fourth-corner fits (the costly part, some
// hundred grid evaluations each) the frame may still spend; one is taken off
// for each fit made. formats, when given, gets kFormatStraight and
// kFormatTransposed set for the orientations in which some map read a
// correctable format word, kTimingAgreed where such a map's timing
// patterns also alternated and the grid was decoded whole (not where the
// module reads ran out first), and kTransposedDecoded where a grid was
// decoded whole transposed (as the mirrored symbol).
constexpr int kFormatStraight = 1;
constexpr int kFormatTransposed = 2;
constexpr int kTimingAgreed = 4;
constexpr int kTransposedDecoded = 8;
bool ReadByModuleCentres(const CentreFrame& frame, const SymbolCandidate& candidate, uint8_t* matrix,
                         uint8_t** text, int* length, AppendInfo* append, int* fits = nullptr,
                         int* formats = nullptr);

// Whether the reader takes its shortcuts (a matrix that failed to decode is
// not decoded again; a fourth-corner move stops scoring once it cannot beat
// the best): on by default, off only for tests that compare the two forms,
// which read the same.
void SetCentreReaderShortcuts(bool on);

// The versions the finder spacing of a candidate suggests, nearest first;
// returns how many were written (at most 3).
int SpacingVersions(const SymbolCandidate& candidate, int versions[3]);

// Bilinear grey at (x, y) in pixel-index coordinates; -1 outside the frame.
// Inline: every module read takes five of them.
inline int BilinearGreyAt(const uint8_t* grey, int width, int height, int stride, double x, double y) {
    if (!(x >= 0) || !(y >= 0) || x > width - 1 || y > height - 1) return -1;
    int ix = static_cast<int>(x), iy = static_cast<int>(y);
    if (ix > width - 2) ix = width - 2 < 0 ? 0 : width - 2;
    if (iy > height - 2) iy = height - 2 < 0 ? 0 : height - 2;
    const double fx = x - ix, fy = y - iy;
    const uint8_t* r0 = grey + static_cast<size_t>(iy) * stride;
    const uint8_t* r1 = height > 1 ? r0 + stride : r0;
    const int ix1 = width > 1 ? ix + 1 : ix;
    const double top = r0[ix] * (1 - fx) + r0[ix1] * fx;
    const double bottom = r1[ix] * (1 - fx) + r1[ix1] * fx;
    return static_cast<int>(top * (1 - fy) + bottom * fy + 0.5);
}

// Mean grey of five points around the centre of module (col, row), mapped to
// the image by map.Map(x, y, &u, &v); light (255) outside the frame, where a
// cut quiet zone would be.
template <class ModuleMap>
int ModuleCentreGrey(const uint8_t* grey, int width, int height, int stride, const ModuleMap& map, int col,
                     int row) {
    static constexpr double kOffsets[5][2] = {{0, 0}, {-0.22, -0.22}, {0.22, -0.22}, {-0.22, 0.22}, {0.22, 0.22}};
    int sum = 0, count = 0;
    for (const auto& o : kOffsets) {
        double u, v;
        if (!map.Map(col + 0.5 + o[0], row + 0.5 + o[1], &u, &v)) continue;
        const int g = BilinearGreyAt(grey, width, height, stride, u, v);
        if (g < 0) continue;
        sum += g;
        ++count;
    }
    return count == 0 ? 255 : sum / count;
}

}  // namespace vellum::qr

#endif
