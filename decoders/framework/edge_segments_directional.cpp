// Edge maps in four directions from one image and their segments.
#include <cstdlib>
#include <cstring>

#include "decoders/framework/edge_segments.h"

namespace {

// Marks the pixels where the squared Sobel gradient peaks across an edge, in one byte map for each
// of four directions, and turns each map into straight segments. One edge can be marked in several
// maps, so the vertical and horizontal lists are then compared with the two diagonal ones and the
// shorter of two matching segments is dropped. The union for edgeMapOut must be written before the
// extraction, which clears the maps. On failure the list counts return to their values on entry.
Segment* Segments(DynArray* list) { return static_cast<Segment*>(list->data); }

int64_t LengthSquared(const Segment& s) {
    const int64_t dx = s.x1 - s.x0;
    const int64_t dy = s.y1 - s.y0;
    return dx * dx + dy * dy;
}

// Limits are inclusive: boxes sharing a single row or column overlap. Horizontal segments at y = 5
// and y = 6 do not, so they are kept as two even though they lie 1 pixel apart.
bool BoxesOverlap(const Segment& a, const Segment& b) {
    const int32_t aMinX = a.x0 < a.x1 ? a.x0 : a.x1, aMaxX = a.x0 < a.x1 ? a.x1 : a.x0;
    const int32_t aMinY = a.y0 < a.y1 ? a.y0 : a.y1, aMaxY = a.y0 < a.y1 ? a.y1 : a.y0;
    const int32_t bMinX = b.x0 < b.x1 ? b.x0 : b.x1, bMaxX = b.x0 < b.x1 ? b.x1 : b.x0;
    const int32_t bMinY = b.y0 < b.y1 ? b.y0 : b.y1, bMaxY = b.y0 < b.y1 ? b.y1 : b.y0;
    return aMinX <= bMaxX && bMinX <= aMaxX && aMinY <= bMaxY && bMinY <= aMaxY;
}

// Both ends of s must lie less than 2 pixels from the endless line through other. The test is not
// symmetric; callers pass the shorter segment, or either of two equally long ones, as s.
bool OnLineOf(const Segment& s, const Segment& other) {
    return PointLineDistanceSquared(other.x0, other.y0, other.x1, other.y1, s.x0, s.y0) < 4.0 &&
           PointLineDistanceSquared(other.x0, other.y0, other.x1, other.y1, s.x1, s.y1) < 4.0;
}

// Removes from the two lists the shorter of every overlapping pair that lies
// on the other's line (the first list's segment when they are equally long).
void RemoveDuplicates(DynArray* first, DynArray* second) {
    for (int32_t i = 0; i < first->count;) {
        bool removedP = false;
        for (int32_t j = 0; j < second->count;) {
            const Segment P = Segments(first)[i];
            const Segment S = Segments(second)[j];
            if (!BoxesOverlap(P, S)) {
                ++j;
                continue;
            }
            // P (5,0)-(5,10) against S (4,0)-(6,20): 100 <= 404, and P's ends lie about 1 and 0
            // pixels from S's line, so P is removed.
            if (LengthSquared(P) <= LengthSquared(S)) {
                if (OnLineOf(P, S)) {
                    // The last segment fills the gap, so list order is not kept. Index i must then
                    // stay where it is, to test the moved segment against the whole second list.
                    Segments(first)[i] = Segments(first)[first->count - 1];
                    --first->count;
                    removedP = true;
                    break;
                }
                ++j;
            } else if (OnLineOf(S, P)) {
                Segments(second)[j] = Segments(second)[second->count - 1];
                --second->count;
            } else {
                ++j;
            }
        }
        if (!removedP) ++i;
    }
}

}  // namespace

extern "C" int32_t FindDirectionalSegments(const uint8_t* image, int32_t width, int32_t height,
                                           int32_t stride, uint8_t* edgeMapOut, int32_t level,
                                           int32_t minLength, int32_t mergeDistance,
                                           int32_t joinDistance, int32_t minKeep,
                                           DynArray* verticalList, DynArray* horizontalList,
                                           DynArray* diagonalList, DynArray* antiDiagonalList) {
    if (image == nullptr || verticalList == nullptr || horizontalList == nullptr ||
        diagonalList == nullptr || antiDiagonalList == nullptr || width < 0 || height < 0)
        return EDGE_SEGMENTS_BAD_ARGUMENT;
    DynArray* lists[4] = {verticalList, horizontalList, diagonalList, antiDiagonalList};
    for (DynArray* l : lists)
        if (l->data == nullptr) return EDGE_SEGMENTS_BAD_ARGUMENT;
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (n == 0) {
        return EDGE_SEGMENTS_OK;
    }
    auto* gx = static_cast<int16_t*>(std::malloc(n * sizeof(int16_t)));
    auto* gy = static_cast<int16_t*>(std::malloc(n * sizeof(int16_t)));
    auto* g2 = static_cast<int32_t*>(std::calloc(n, sizeof(int32_t)));
    // Zeroed because the marking loop leaves out the border pixels. The maps lie in the same order
    // as lists, so map k belongs to lists[k].
    auto* maps = static_cast<uint8_t*>(std::calloc(4 * n, 1));
    const int32_t counts[4] = {verticalList->count, horizontalList->count, diagonalList->count,
                               antiDiagonalList->count};
    int32_t status = EDGE_SEGMENTS_OK;
    if (gx == nullptr || gy == nullptr || g2 == nullptr || maps == nullptr) {
        status = EDGE_SEGMENTS_NO_MEMORY;
    } else {
        SobelGradients(image, width, height, stride, gx, gy);
        for (size_t i = 0; i < n; ++i) g2[i] = gx[i] * gx[i] + gy[i] * gy[i];
        // Threshold: the mean of the strong gradients in the central part.
        int64_t sum = 0, count = 0;
        for (int32_t y = height / 4 - 1; y <= 3 * height / 4 - 2; ++y) {
            // Small images need this skip: with height 3 the loop starts at y = -1, which would
            // index before the array.
            if (y < 1 || y >= height - 1) continue;
            for (int32_t x = width / 4; x <= 3 * width / 4 - 1; ++x) {
                if (x < 1 || x >= width - 1) continue;
                const int32_t v = g2[static_cast<size_t>(y) * width + x];
                if (v > 70 * 70) {
                    sum += v;
                    ++count;
                }
            }
        }
        // T is in squared gradient units, like g2. The level counts only when the central part has
        // no strong gradient: level 10 gives 6400, a gradient of 80.
        const int64_t T = count > 0 ? sum / count : static_cast<int64_t>(level) * level * 64;
        uint8_t* vmap = maps;
        uint8_t* hmap = maps + n;
        uint8_t* dmap = maps + 2 * n;
        uint8_t* amap = maps + 3 * n;
        const size_t w = static_cast<size_t>(width);
        for (int32_t y = 1; y + 1 < height; ++y) {
            for (int32_t x = 1; x + 1 < width; ++x) {
                const size_t i = static_cast<size_t>(y) * w + x;
                const int32_t g = g2[i];
                if (g <= T) continue;
                const int32_t sx2 = gx[i] * gx[i], sy2 = gy[i] * gy[i];
                const int32_t prod = gx[i] * gy[i];
                // The >= on one side and > on the other mark one pixel of a plateau: in 6000,
                // 9000, 9000, 6000 only the second 9000 passes. With > on both sides such an edge
                // would vanish.
                if (sx2 >= sy2 && g >= g2[i - 1] && g > g2[i + 1]) vmap[i] = 1;
                if (sy2 >= sx2 && g >= g2[i - w] && g > g2[i + w]) hmap[i] = 1;
                // Equal signs of gx and gy mean that the brightness changes along the down-right
                // diagonal, so the neighbours on it are compared. A product of 0 enters both
                // diagonal tests, one source of the duplicates removed below.
                if (prod >= 0 && g >= g2[i - w - 1] && g > g2[i + w + 1]) dmap[i] = 1;
                if (prod <= 0 && g >= g2[i - w + 1] && g > g2[i + w - 1]) amap[i] = 1;
            }
        }
        if (edgeMapOut != nullptr)
            for (size_t i = 0; i < n; ++i)
                edgeMapOut[i] = (vmap[i] | hmap[i] | dmap[i] | amap[i]) ? 255 : 0;
        for (int k = 0; k < 4 && status == EDGE_SEGMENTS_OK; ++k) {
            const int32_t r = ExtractEdgeSegments(maps + k * n, width, height, width, gx, gy,
                                                  minLength, mergeDistance, joinDistance, minKeep,
                                                  lists[k]);
            if (r < 0) status = r;
        }
        if (status == EDGE_SEGMENTS_OK) {
            // Among equally long matches the vertical or horizontal segment goes. Segments already
            // in the lists before the call take part too.
            RemoveDuplicates(verticalList, diagonalList);
            RemoveDuplicates(verticalList, antiDiagonalList);
            RemoveDuplicates(horizontalList, diagonalList);
            RemoveDuplicates(horizontalList, antiDiagonalList);
        }
    }
    if (status != EDGE_SEGMENTS_OK)
        for (int k = 0; k < 4; ++k) lists[k]->count = counts[k];
    std::free(gx);
    std::free(gy);
    std::free(g2);
    std::free(maps);
    return status;
}
