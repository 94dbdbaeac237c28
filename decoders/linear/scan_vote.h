// Reading candidate pairs along many scan lines with per-character voting.
#ifndef VELLUM_LINEAR_SCAN_VOTE_H
#define VELLUM_LINEAR_SCAN_VOTE_H

#include <stdint.h>

#include "decoders/framework/containers.h"
#include "decoders/linear/guard_search.h"

namespace vellum::linear {

struct VoteScratch {
    uint8_t* samples;  // width + height
    int32_t* widths;   // width + height
    int32_t* edges;    // width + height
};

// Reads the pairs (forward list first), best first, until one yields a
// finished symbol; returns it with its text in values, or null. The value
// buffers of all pairs stay owned by the pairs (release with ReleasePairs).
CandidatePair* ScanAndVote(DynArray pairs[2], const uint8_t* image, int32_t width, int32_t height,
                           int32_t stride, int pass, const VoteScratch& scratch);

// Whether a pair's scan lines take the widths of equal lines of the pair
// read before it (on by default; off measures every line, the plain form).
// Not for use while a decode runs.
void SetScanLineMemory(bool on);
// Lines whose widths were taken from the pair before, since the start.
int64_t ScanLinesRemembered();
// Tests: measure each line taken over as well and count those whose widths
// differ from the ones taken over.
void SetScanLineMemoryCheck(bool on);
int64_t ScanLineMemoryMismatches();

// Frees the value buffers of every pair in both lists except keep.
void ReleasePairValues(DynArray pairs[2], const CandidatePair* keep);

}  // namespace vellum::linear

#endif
