// The flood fill that groups finder-core marks into blobs: from a mark,
// every pixel reachable inside a window that is neither light (255) nor
// filled already (128) is set to 128 (8-connected, by row spans), counting
// the pixels, the marks (200) among them, their coordinate sums and their
// bounding box.
#ifndef VELLUM_HANXIN_BLOB_FILL_H
#define VELLUM_HANXIN_BLOB_FILL_H

#include <cstdint>
#include <vector>

#include "decoders/framework/geometry.h"

namespace hx {

constexpr uint8_t kBlobLight = 255, kBlobMark = 200, kBlobFilled = 128;

// Columns x0..x1 and rows y0..y1, inclusive, inside the image.
struct BlobWindow {
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
};

struct BlobStats {
    int64_t sumX = 0, sumY = 0;
    int count = 0, marks = 0;
    int minX = 0, maxX = 0, minY = 0, maxY = 0;  // the start's pixel when nothing was filled
};

// The span fill from (x, y) in the window of work (rows stride bytes apart);
// stack is scratch space.
BlobStats FillBlobSpans(uint8_t* work, int stride, int x, int y, const BlobWindow& window, std::vector<Point>& stack);

// The same fill, with the same result, on 64-bit masks (up to four per
// window row): for windows up to kBitFillWindow pixels each way.
constexpr int kBitFillWindow = 255;
BlobStats FillBlobBits(uint8_t* work, int stride, int x, int y, const BlobWindow& window);

// The fill's image as bit planes, rows of `words` 64-bit words (bit x of a
// row is pixel x): the source's dark pixels, the marks and the pixels filled
// so far. A pixel fills where it is dark or a mark and not filled yet, as a
// byte that is neither light nor filled does in the byte form.
struct FillPlanes {
    const uint64_t* dark = nullptr;
    const uint64_t* marks = nullptr;
    uint64_t* filled = nullptr;
    int words = 0;
};

// The same fill, with the same result, on the planes (any window size);
// sets the filled bits. stack is scratch space for windows beyond
// kBitFillWindow pixels.
BlobStats FillBlobPlanes(const FillPlanes& planes, int x, int y, const BlobWindow& window, std::vector<Point>& stack);

}  // namespace hx

#endif
