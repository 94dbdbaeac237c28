// Location of the finder-pattern cores (the 3 x 3-module dark squares of the
// four position detection patterns) in a binarized image.
#ifndef VELLUM_HANXIN_LOCATE_POINTS_H
#define VELLUM_HANXIN_LOCATE_POINTS_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "decoders/framework/containers.h"
#include "decoders/framework/geometry.h"
#include "decoders/hanxin/blob_fill.h"
#include "decoders/hanxin/finder_bit_lines.h"
#include "decoders/hanxin/scratch_bytes.h"

namespace hx {

// More finder points than this come from clutter, not from a few symbols; the
// corner hypotheses grow with the fourth power of the count.
constexpr int kMaxFinderPoints = 16;

// A DynArray of finder points that frees itself.
struct FinderPointList {
    DynArray array{};
    FinderPointList() = default;
    FinderPointList(const FinderPointList&) = delete;
    FinderPointList& operator=(const FinderPointList&) = delete;
    ~FinderPointList() { DynArrayFree(&array); }
};

// Five run widths: 1 for 1:1:1:1:3 (core last), 2 for 3:1:1:1:1 (core
// first), 0 otherwise.
inline int ClassifyRuns(const int w[5]) {
    const int t = w[0] + w[1] + w[2] + w[3] + w[4];
    auto one = [t](int x) { return 14 * x >= t && 14 * x <= 3 * t; };
    auto three = [t](int x) { return 14 * x >= 5 * t && 14 * x <= 7 * t; };
    if (one(w[0]) && one(w[1]) && one(w[2]) && one(w[3]) && three(w[4])) return 1;
    if (three(w[0]) && one(w[1]) && one(w[2]) && one(w[3]) && one(w[4])) return 2;
    return 0;
}

class CLocatePoints {
public:
    // source: binarized pixels (0 dark, 255 light, no other value), borrowed.
    CLocatePoints(const uint8_t* source, int width, int height, int stride);
    virtual ~CLocatePoints() = default;
    CLocatePoints(const CLocatePoints&) = delete;
    CLocatePoints& operator=(const CLocatePoints&) = delete;

    // Runs both scans and the grouping; appends one Point per accepted core,
    // and stops grouping once the list holds maxPoints (a caller that uses
    // only the first ones need not group the rest).
    // -1 when fewer than 2 marks were made, else the number of points held.
    int CollectPoints(DynArray* points, int maxPoints = INT32_MAX);

    int markCount() const { return markCount_; }

    // The plain form of the grouping, for comparison: every fill runs in the
    // order of the marks, none waits.
    void RunEveryFill() { everyFill_ = true; }
    // Fills that waited, and those of them that ran before a later fill.
    int waitedFills() const { return waitedFills_; }
    int lateFills() const { return lateFills_; }
    // The plain form of the scans, for comparison: every run of every row
    // and column of the bytes walked in turn, every diagonal walked in full.
    void RunPlainScan() { plainScan_ = true; }
    // The plain form of the fills, for comparison: on a byte copy of the
    // image with the marks written into it, not on bit planes.
    void RunPlainFill() { plainFill_ = true; }
    // Runs the two scans alone; the marks (x, y, twice the core's run width)
    // in the order they were made.
    struct ScanMark {
        int x, y, size;
    };
    std::vector<ScanMark> ScanMarks();

private:
    static constexpr uint8_t kMark = kBlobMark;

    // A confirmed core: its pixel, twice its run width, and the scan that
    // made it (a column scan's mark overrides a row scan's at one pixel).
    struct MarkAt {
        int y, x, size, order;
    };

    void ScanRows();
    void ScanColumns();
    // Both scans on the image packed as bits.
    void ScanBits();
    // The finder test on a window of runs; confirm(type, centre, core) as
    // in ScanLine.
    template <typename Confirm>
    static bool TestWindow(const RunWindow& r, Confirm confirm);
    // Walks a line of the image (a row, or a row of the transposed image for
    // a column) and marks confirmed cores.
    template <typename Confirm>
    void ScanLine(const uint8_t* line, int length, Confirm confirm);
    // The 3:1:1:1:1 test along a diagonal from (cx, cy) towards (dx, dy).
    bool DiagonalTest(int cx, int cy, int dx, int dy) const;
    void Mark(int x, int y, int coreWidth);
    // Fills the blob at the mark inside the window; false when rejected.
    bool FillBlob(int x, int y, int radius, Point* centre);
    // True when a fill took the mark's pixel.
    bool Taken(int x, int y) const;
    // True when the mark's window holds at most two marks not yet filled:
    // its blob cannot take more than two, and is rejected.
    bool FewMarks(const MarkAt& m) const;
    // Drops the waiting fills that no fill from row y on can need.
    void DropUnreachable(int y);

    const uint8_t* source_;
    // The fill's working copy of the source with the marks, made only when
    // there are marks enough to group.
    ScratchBytes work_;
    std::vector<MarkAt> marks_;
    // Indices into marks_, in order, of the rejected fills not run yet (see
    // CollectPoints), and scratch space for their selection.
    std::vector<size_t> waiting_, chosen_;
    int maxMarkSize_ = 0;
    bool everyFill_ = false;
    bool plainScan_ = false;
    bool plainFill_ = false;
    // The rows packed as bits (1 dark), made by the bit scans or for the
    // fill; the fill's planes of marks and of filled pixels.
    BitLines dark_;
    bool darkPacked_ = false;
    std::vector<uint64_t> markBits_, filledBits_;
    int waitedFills_ = 0, lateFills_ = 0;
    std::vector<Point> stack_;
    ScratchBytes columns_;  // the source transposed
    int width_, height_, stride_;
    int markCount_ = 0;
};

}  // namespace hx

#endif
