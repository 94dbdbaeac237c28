// Runs of set bits in a 64-bit word (a row of a bit plane, bit 0 leftmost).
#ifndef VELLUM_BIT_RUNS_H
#define VELLUM_BIT_RUNS_H

#include <stdint.h>

// The runs of ones of `runs` that hold a bit of `seeds`, whole (seed bits
// outside the runs count for nothing): upwards by one addition, whose carry
// from a run's lowest seed clears the rest of the run, then downwards in six
// doubling steps.
inline uint64_t GrowAlongRuns(uint64_t seeds, uint64_t runs) {
    const uint64_t s = seeds & runs;
    uint64_t grown = (runs & ~(runs + s)) | s;
    uint64_t p = runs;
    grown |= p & (grown >> 1);
    p &= p >> 1;
    grown |= p & (grown >> 2);
    p &= p >> 2;
    grown |= p & (grown >> 4);
    p &= p >> 4;
    grown |= p & (grown >> 8);
    p &= p >> 8;
    grown |= p & (grown >> 16);
    p &= p >> 16;
    grown |= p & (grown >> 32);
    return grown;
}

#endif
