// The symbol reader: format check beside the finder patterns, version from
// finder spacing or the version blocks, then sampling and decoding.
#ifndef VELLUM_QR_SYMBOL_READER_H
#define VELLUM_QR_SYMBOL_READER_H

#include "decoders/qr/qr_bitstream.h"
#include "decoders/qr/qr_candidates.h"

#include <cstdint>

namespace vellum::qr {

struct AlignmentMemo;

struct ReaderContext {
    const uint8_t* grey;
    const uint8_t* binarized;
    int32_t width, height, stride;
    SymbolCandidate candidate;
};

struct VersionResult {
    int primary;
    int alternative;
};

// True when a text was decoded; *text (null on entry) is malloc-owned.
// samplings, when not null, is what the caller still allows of grid samplings
// (each candidate whose format information checks spends one); a candidate
// that finds none left is not read. alignments, when not null, keeps the
// alignment searches of this frame for its later candidates.
bool ReadSymbolCandidate(const uint8_t* grey, const uint8_t* binarized, int width, int height,
                         int stride, const SymbolCandidate& candidate, uint8_t* matrix,
                         uint8_t** text, int* length, AppendInfo* append, int* samplings = nullptr,
                         AlignmentMemo* alignments = nullptr);

int SampleModuleBit(const ReaderContext& c, double x, double y);
int CheckFormatInformation(const ReaderContext& c);
VersionResult DetermineVersion(const ReaderContext& c);

}  // namespace vellum::qr

#endif
