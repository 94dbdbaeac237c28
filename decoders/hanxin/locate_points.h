// Location of the finder-pattern cores (the 3 x 3-module dark squares of the
// four position detection patterns) in a binarized image.
#ifndef VELLUM_HANXIN_LOCATE_POINTS_H
#define VELLUM_HANXIN_LOCATE_POINTS_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "decoders/framework/containers.h"
#include "decoders/framework/geometry.h"

namespace hx {

// Five run widths: 1 for 1:1:1:1:3 (core last), 2 for 3:1:1:1:1 (core
// first), 0 otherwise.
int ClassifyRuns(const int w[5]);

class CLocatePoints {
public:
    // source: binarized pixels (0 dark, 255 light), borrowed.
    CLocatePoints(const uint8_t* source, int width, int height, int stride);
    virtual ~CLocatePoints() = default;
    CLocatePoints(const CLocatePoints&) = delete;
    CLocatePoints& operator=(const CLocatePoints&) = delete;

    // Runs both scans and the grouping; appends one Point per accepted core.
    // -1 when fewer than 2 marks were made, else the number of points held.
    int CollectPoints(DynArray* points);

    int markCount() const { return markCount_; }

private:
    static constexpr uint8_t kMark = 200;
    static constexpr uint8_t kFilled = 128;

    uint8_t At(int x, int y) const { return work_[static_cast<std::size_t>(y) * static_cast<std::size_t>(stride_) + static_cast<std::size_t>(x)]; }
    void ScanRows();
    void ScanColumns();
    // Walks a line of the image (a row or a column) and marks confirmed cores.
    template <typename Pixel, typename Confirm>
    void ScanLine(int length, Pixel pixel, Confirm confirm);
    // The 3:1:1:1:1 test along a diagonal from (cx, cy) towards (dx, dy).
    bool DiagonalTest(int cx, int cy, int dx, int dy) const;
    void Mark(int x, int y, int coreWidth);
    // Fills the blob at the mark inside the window; false when rejected.
    bool FillBlob(int x, int y, int radius, Point* centre);

    const uint8_t* source_;
    std::vector<uint8_t> work_;
    std::vector<int32_t> sizeMap_;
    int width_, height_, stride_;
    int markCount_ = 0;
};

}  // namespace hx

#endif
