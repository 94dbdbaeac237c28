// Alignment patterns and module sampling for versions 2 to 40: the alignment
// grid is located near its predicted positions, completed where patterns are
// missing, and the modules are sampled through perspective maps anchored on
// finder and alignment centres. Version 1 goes to the corner readers.
#ifndef VELLUM_QR_ALIGNMENT_H
#define VELLUM_QR_ALIGNMENT_H

#include "decoders/framework/geometry.h"
#include "decoders/qr/qr_sampling.h"

namespace vellum::qr {

// 0 when the matrix (N x N) was written; negative status otherwise.
int SampleQrSymbol(SamplerContext* c, int version, uint8_t* matrix);

int SetUpAlignmentGrid(SamplerContext* c, int version);

// Refines *point to the centre of an alignment pattern near it; 0 or -2/-4.
int LocateAlignmentPattern(const uint8_t* binarized, int width, int height, int stride, double mx,
                           double my, Point* point);

int CompleteAlignmentGrid(SamplerContext* c);

// The alignment searches of one binarized frame, kept across the frame's
// candidates: triples that share finder patterns predict the same places
// with the same module sizes, and a search depends on nothing else.
struct AlignmentMemo {
    static constexpr int kEntries = 256;
    struct Entry {
        double mx, my;
        Point from, found;
        int status;
    };
    const uint8_t* binarized = nullptr;
    int width = 0, height = 0, stride = 0;
    int count = 0;
    Entry entries[kEntries];
};

// LocateAlignmentPattern through the memo (when it is for this frame).
int LocateAlignmentPatternOnce(AlignmentMemo* memo, const uint8_t* binarized, int width, int height, int stride,
                               double mx, double my, Point* point);

}  // namespace vellum::qr

#endif
