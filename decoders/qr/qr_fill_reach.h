// Whether the finder search's centre fill of a window would reach the
// window's border, decided on a bit plane of the binarized image: a fill
// that does is turned down whatever else it finds, and on noise and texture
// nearly every fill does (after filling much of its window copy).
#ifndef VELLUM_QR_FILL_REACH_H
#define VELLUM_QR_FILL_REACH_H

#include <cstddef>
#include <cstdint>

namespace vellum::qr {

// Fills of one search made before the bit plane of FillReach is: the plane
// costs about as much as the fifty fills after it save, a search of a
// symbol makes a few dozen, one of texture or noise hundreds to thousands.
constexpr int kFillsBeforeReach = 128;

// Column stacks from which on a search makes the plane before its first
// fill: symbols' frames have at most a few hundred stacks, while noise and
// texture have thousands and make far more than kFillsBeforeReach fills, so
// the plane they would make anyway answers those first fills as well.
constexpr int kBusyColumnStacks = 1024;

// The fill (counted from 1) at which a search with `columnStacks` column
// stacks makes the plane.
inline int FillReachPlaneFill(int columnStacks) {
    return columnStacks >= kBusyColumnStacks ? 1 : kFillsBeforeReach;
}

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

    enum Answer { kNo, kYes, kUnknown };
    // Whether the dark region of (ox + seedX, oy + seedY), 8-connected
    // within the ww x wh window at (ox, oy) (pixels outside the image
    // light), holds a pixel of the window's outermost rows or columns.
    // kUnknown for a window wider than kMaxWindowWidth, a light seed, or no
    // plane.
    Answer Reaches(int ox, int oy, int ww, int wh, int seedX, int seedY);

    static constexpr int kMaxWindowWidth = 128;

private:
    uint64_t RowBits(int y, int x0, int n) const;
    template <typename Row>
    Answer ReachesIn(int ox, int oy, int ww, int wh, int seedX, int seedY);

    uint64_t* plane_ = nullptr;
    size_t planeWords_ = 0;
    size_t pitch_ = 0;  // words per row, two clear ones past the image's
    int width_ = 0, height_ = 0;
    bool ready_ = false;
    void* rows_ = nullptr;  // dark, then reached, per window row
    size_t rowBytes_ = 0;
};

}  // namespace vellum::qr

#endif
