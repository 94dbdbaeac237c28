// Start and stop patterns along short scan lines between the boundary
// segments, grouped into guard lines and paired into candidate symbols.
//
// A symbol whose start pattern is on the left of the image is forward (kind
// 1), one whose start pattern is on the right is reversed (kind 3).
#ifndef VELLUM_LINEAR_GUARD_SEARCH_H
#define VELLUM_LINEAR_GUARD_SEARCH_H

#include <stdint.h>

#include "decoders/framework/containers.h"
#include "decoders/linear/locate.h"

namespace vellum::linear {

inline constexpr int32_t kForward = 1;
inline constexpr int32_t kReversed = 3;
inline constexpr int32_t kPatternStart = 0;
inline constexpr int32_t kPatternStop = 2;

// Hit lists: 0 start patterns from the left boundary, 1 start patterns from
// the right boundary, 2 stop patterns from the right boundary read
// backwards, 3 stop patterns from the left boundary read backwards.
struct GuardHit {
    int32_t code;
    int32_t kind;
    int32_t pattern;
    int32_t value;
    int32_t x, y;   // where the pattern's first element begins along the scan line
    int32_t width;  // one character in pixels
};

// A guard line x = -b*y - c (a = 1), one per printed start or stop pattern.
struct GuardLine {
    int32_t code, kind, pattern, value;
    int32_t widthSum;
    int32_t meanWidth;
    int32_t nearX, minY, farX, maxY;
    double a, b, c;
    int32_t sumX, sumY;
    double sumXX, sumYY, sumXY;
    int32_t count;
};

struct CandidatePair {
    int32_t code;
    int32_t kind;
    double score;
    GuardLine* start;
    GuardLine* stop;
    uint8_t* values;  // malloc-owned; the text once the pair is read
    int32_t textLength;
};

// Scratch of the guard search, sized for width + height samples.
struct GuardScratch {
    uint8_t* samples;  // 2n
    Point* points;     // 2n
    int32_t* widths;   // 2n
    int32_t* edges;    // 2n
    Point* left;       // n: points of the three boundary lines
    Point* middle;
    Point* right;
    uint8_t* lineSamples;  // n
    int32_t* lastWidths;   // 2n: the widths of the last half line searched
    uint8_t* lastSamples;  // 2n: its samples
};

int32_t FindGuardHits(DynArray hits[4], const uint8_t* image, int32_t width, int32_t height,
                      int32_t stride, int pass, const Boundary& left, const Boundary& right,
                      const GuardScratch& scratch);

int32_t ClusterGuardHits(DynArray lines[4], DynArray hits[4]);

int32_t PairGuardClusters(DynArray pairs[2], DynArray lines[4], int32_t width, int32_t height);

double DistanceToLine(double px, double py, double x1, double y1, double x2, double y2);

// (int) of a double, saturating instead of overflowing; NaN gives 0.
int32_t TruncateToInt(double v);

}  // namespace vellum::linear

#endif
