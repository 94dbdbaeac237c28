// Whether the finder search's centre fill of a window would reach the
// window's border, decided on a bit plane of the binarized image: a fill
// that does is turned down whatever else it finds, and on noise and texture
// nearly every fill does (after filling much of its window copy).
#ifndef VELLUM_QR_FILL_REACH_H
#define VELLUM_QR_FILL_REACH_H

#include <cstddef>
#include <cstdint>

namespace vellum::qr {

// Column stacks from which on a search makes the whole plane before its
// first fill: noise and texture of that many stacks make hundreds to
// thousands of fills, which read nearly every row. A search with fewer
// stacks (a symbol's frame makes a few dozen fills) makes each row of the
// plane when a fill first reads it.
constexpr int kBusyColumnStacks = 1024;

class FillReach {
public:
    FillReach() = default;
    FillReach(const FillReach&) = delete;
    FillReach& operator=(const FillReach&) = delete;
    ~FillReach();

    // The dark pixels (0) of a binarized image (rows `stride` bytes apart).
    // False when the image holds other values than 0 and 255 (the fill
    // treats those unlike the plane does) or out of memory: Reaches then
    // answers kUnknown.
    bool Build(const uint8_t* image, int width, int height, int stride);
    // The same plane with each row made when an answer first reads it (a
    // search that makes few fills reads few rows); the image must stay as
    // it is while the plane is asked. A row found to hold other values than
    // 0 and 255 turns the plane off: that answer and every later one are
    // kUnknown. False out of memory.
    bool BuildOnDemand(const uint8_t* image, int width, int height, int stride);

    enum Answer { kNo, kYes, kUnknown };
    // Whether the dark region of (ox + seedX, oy + seedY), 8-connected
    // within the ww x wh window at (ox, oy) (pixels outside the image
    // light), holds a pixel of the window's outermost rows or columns.
    // kUnknown for a window wider than kMaxWindowWidth, a light seed, or no
    // plane.
    Answer Reaches(int ox, int oy, int ww, int wh, int seedX, int seedY);

    static constexpr int kMaxWindowWidth = 128;

private:
    bool Prepare(const uint8_t* image, int width, int height, int stride);
    // Row y of the plane from the image; false when it holds other values.
    bool MakeRow(int y);
    uint64_t RowBits(int y, int x0, int n);
    template <typename Row, bool onDemand>
    Answer ReachesIn(int ox, int oy, int ww, int wh, int seedX, int seedY);

    uint64_t* plane_ = nullptr;
    size_t planeWords_ = 0;
    size_t pitch_ = 0;  // words per row, two clear ones past the image's
    int width_ = 0, height_ = 0;
    const uint8_t* image_ = nullptr;
    int stride_ = 0;
    uint8_t* made_ = nullptr;  // per row: made
    size_t madeRows_ = 0;
    bool onDemand_ = false;
    bool mixed_ = false;  // a row made holds other values
    bool ready_ = false;
    void* rows_ = nullptr;  // dark, then reached, per window row
    size_t rowBytes_ = 0;
};

}  // namespace vellum::qr

#endif
