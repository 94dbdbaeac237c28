// The finder scan's hits of one line: the positions of each window of five
// runs that passed the ratio test, and the marks of its centre run's ends.
#ifndef VELLUM_QR_RUN_HITS_H
#define VELLUM_QR_RUN_HITS_H

#include <cstdint>

namespace vellum::qr {

// The positions of a hit's five runs that the tracking and the fills read.
struct RunPositions {
    int32_t first;      // start of run 0
    int32_t centre;     // start of run 2
    int32_t centreEnd;  // start of run 3 (past the centre run)
    int32_t last;       // start of run 4
};

struct RunHit {
    RunPositions at;
    int32_t end;  // past run 4
    int32_t line;
};

// Hits past the `count` written that `hits` must have room for: the wide
// form stores eight entries a hit, the last two spilling into the next.
constexpr int kRunHitSpill = 1;

// For each window i = passing[w] (w < count) of the runs between the starts
// runStarts[0 .. runs] (runStarts read up to i + 7), writes hits[w] and
// marks the first and the last pixel of its centre run: marks[centre] |=
// startBit, marks[centreEnd - 1] |= endBit.
void WriteRunHits(const int32_t* passing, int count, const int32_t* runStarts, int line, RunHit* hits,
                  uint8_t* marks, uint8_t startBit, uint8_t endBit);

// Tests: false makes WriteRunHits write the hits field by field only.
void RunHitsUseWide(bool wide);

}  // namespace vellum::qr

#endif
