// Finder pattern search: run-length hits in rows and columns, stacked over
// consecutive lines, paired where horizontal and vertical stacks cross, and
// confirmed by flood-filling the centre stone in a window copy.
#ifndef VELLUM_QR_FINDER_H
#define VELLUM_QR_FINDER_H

#include "decoders/framework/containers.h"

#include <cstdint>

namespace vellum::qr {

struct FinderPattern {
    int32_t cx, cy;
    int32_t cx256, cy256;
    int32_t merged;
    int32_t left, top, right, bottom;
    double moduleWidth;
    double moduleHeight;
    double weight;  // 1.0 clean, 0.8 merged crossing, 0.6 one direction, 0 absent
    int32_t borrowed;
    uint8_t* window;  // 127 filled region, 0 other dark, 255 light
    int32_t windowWidth, windowHeight;
};

void InitFinderPattern(FinderPattern* f);
// Copies every field; the copy borrows the window.
void CopyFinderPattern(FinderPattern* to, const FinderPattern& from);
// Frees the window when owned.
void ReleaseFinderPattern(FinderPattern* f);

struct SymbolCandidate;

struct FinderLocator {
    const uint8_t* image;  // binarized: 0 dark, 255 light
    int32_t width, height, stride;
    FinderPattern* finders;
    int32_t finderCount;
    SymbolCandidate* candidates;
    int32_t candidateCount;
    // Records the search makes at most (0: no limit). The search stops at the
    // limit; the records made are those it would make first without one.
    int32_t recordLimit;
    // Window fills the search may still make (null: no limit); each centre
    // flood fill takes one, and the search stops when none is left.
    int32_t* fillBudget;
};

void InitFinderLocator(FinderLocator* l, const uint8_t* binarized, int width, int height, int stride);
void ReleaseFinderLocator(FinderLocator* l);

// Number of finder patterns, -5 (no image, or fewer than two stacks), -4.
int FindFinderPatterns(FinderLocator* l);

// Tests: false makes the search walk every column stack's rows and make
// every fill in full (no cover plane, no fill-reach plane).
void FinderSearchUsePlanes(bool use);
// Tests: true makes every search make the whole fill-reach plane at its
// first fill, however few column stacks it has (else searches with few
// make its rows as their fills read them).
void FinderSearchWholePlane(bool whole);

// Entries past `length` that RunLengths' starts array must have: the block
// scan writes (and leaves unread) up to seven past the last run, and the
// last run's end follows it.
constexpr int kRunStartPadding = 8;

// Runs between the first and the last dark pixel (0) of a line; run 0 dark.
// Writes lengths (up to `length` entries) and starts (up to `length` +
// kRunStartPadding); -7 without dark.
int RunLengths(const uint8_t* line, int length, int32_t* runLengths, int32_t* runStarts);

// RunLengths without the lengths: the starts of the runs and, past the last
// one, its end (runStarts[runs]); the same padding. The line scan reads the
// runs off the starts.
int RunStarts(const uint8_t* line, int length, int32_t* runStarts);

// Tests: false makes RunLengths and RunStarts list the changes of their
// 64-pixel blocks one at a time only.
void RunLengthsUseBmi(bool use);
// Tests: false keeps the 64-pixel blocks of many changes off the byte
// table (they take the one-change-at-a-time loop then).
void RunLengthsUseByteTable(bool use);

// Columns are scanned in strips of this many, transposed first.
constexpr int kStripColumns = 16;

// Copies `columns` (at most kStripColumns) columns of `rows` rows, starting at
// `image`, into out: column k at out + k * rows.
void TransposeStrip(const uint8_t* image, int stride, int rows, int columns, uint8_t* out);

// Five runs in the finder pattern's 1:1:3:1:1 ratio within the tolerance,
// their middle three at most 5 * maxModule long. Inline: the line scan asks
// it of every second window of runs.
inline bool IsFinderRatio(const int32_t r[5], int m) {
    const int s = r[1] + r[2] + r[3];
    // The centre test first: it turns down most windows of texture and
    // noise (runs of like lengths) at once. All tests must pass.
    if (40 * r[2] < 16 * s || s > 5 * m) return false;
    const int outer[4] = {r[0], r[1], r[3], r[4]};
    for (int v : outer)
        if (!(s <= 40 * v && 40 * v <= 24 * s)) return false;
    return true;
}

// Centre of a flood-filled region: n points with coordinate sums sx, sy in a
// window placed at (ox, oy).
void SetFinderCentre(FinderPattern* f, int64_t n, int64_t sx, int64_t sy, int ox, int oy);

}  // namespace vellum::qr

#endif
