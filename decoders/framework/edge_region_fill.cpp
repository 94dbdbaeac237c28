// Scan-line fill of one edge-pixel region, in FloodFillRegion's order.
//
// Each stack entry is expanded into its whole run at once: the run's points
// are written in the order the pixel-by-pixel fill lists them (the entry,
// then rightwards, then leftwards), the run is cleared, and the rows above
// and below are seeded without branches. Room for a run's points and seeds
// is made once per entry, so the inner loops never grow a container, and the
// stack, its top and the point cursor live in registers.
#include "decoders/framework/edge_region_fill.h"

#include <cstdlib>
#include <cstring>

#include "decoders/framework/container_growth.h"

namespace {

bool GrowStack(EdgeRegionFill* f, int64_t needed) {
    int64_t next = f->capacity > 0 ? f->capacity : 256;
    while (next < needed) next *= 2;
    if (next > INT32_MAX) return false;
    if (next == f->capacity) return true;
    auto* grown = static_cast<Point*>(std::realloc(f->stack, sizeof(Point) * static_cast<size_t>(next)));
    if (grown == nullptr) return false;
    f->stack = grown;
    f->capacity = static_cast<int32_t>(next);
    return true;
}

// Pushes the last pixel of every run of edge pixels of row y within
// [left, right], from left to right; s has room for right - left + 2 more.
inline __attribute__((always_inline)) int32_t SeedRow(const uint8_t* row, int32_t y, int32_t left,
                                                      int32_t right, Point* __restrict s, int32_t top) {
    if (right - left == 2) {
        // Three pixels (a one-pixel run and its two diagonals): at most two
        // runs end there. Per pattern: the first end's offset from left and
        // the number of ends (a second end is always the last pixel).
        static constexpr uint8_t kFirst[8] = {0, 0, 1, 1, 2, 0, 2, 2};
        static constexpr uint8_t kCount[8] = {0, 1, 1, 1, 1, 2, 1, 1};
        const uint32_t code = uint32_t{row[left] != 0} | uint32_t{row[left + 1] != 0} << 1 |
                              uint32_t{row[left + 2] != 0} << 2;
        s[top + 1] = Point{left + kFirst[code], y};
        s[top + 2] = Point{right, y};
        return top + kCount[code];
    }
    int32_t next = row[left] != 0;
    for (int32_t x = left; x < right; ++x) {
        const int32_t open = next;
        next = row[x + 1] != 0;
        s[top + 1] = Point{x, y};
        top += open & (next ^ 1);
    }
    s[top + 1] = Point{right, y};
    return top + next;
}

}  // namespace

int32_t EdgeRegionFillRun(EdgeRegionFill* f, int32_t seedX, int32_t seedY, DynArray* points,
                          Box* box) {
    const int32_t width = f->width;
    const int32_t height = f->height;
    uint8_t* const map = f->map;
    const size_t rowStep = f->rowStep;
    int32_t minX = width, minY = height, maxX = 0, maxY = 0;
    const int32_t before = points->count;
    bool ok = f->capacity >= 1 || GrowStack(f, 1);
    int32_t top = -1;
    if (ok) f->stack[++top] = Point{seedX, seedY};
    Point* stack = f->stack;
    int32_t count = points->count;
    Point p{};
    while (ok && top >= 0) {
        p = stack[top--];
    chained:
        const int32_t y = p.y;
        uint8_t* row = map + static_cast<size_t>(y) * rowStep;
        row[p.x] = 0;
        const bool leftOpen = p.x >= 1 && row[p.x - 1] != 0;
        const bool rightOpen = p.x + 1 < width && row[p.x + 1] != 0;
        if (!leftOpen && !rightOpen && p.x >= 1 && p.x + 1 < width) {
            // A one-pixel run inside the row: the common case in maps of
            // gradient maxima along a row.
            if (count == points->capacity &&
                !ContainerDouble(&points->data, &points->capacity, count, points->elementSize)) {
                ok = false;
                break;
            }
            static_cast<Point*>(points->data)[count++] = Point{p.x, y};
            minX = p.x < minX ? p.x : minX;
            maxX = p.x > maxX ? p.x : maxX;
            minY = y < minY ? y : minY;
            maxY = y > maxY ? y : maxY;
            // A chain: nothing left above and one pixel below. That pixel's
            // seed would be pushed alone and popped next; it is taken at
            // once, and while it is a one-pixel run inside its row it is
            // listed here, a row at a time.
            int32_t cx = p.x, cy = y;
            uint8_t* crow = row;
            // Room for a point in every row left, so that the walk needs no
            // check; the points and the box stay in registers (the map's
            // byte stores could alias them).
            while (points->capacity - count < height - cy) {
                if (!ContainerDouble(&points->data, &points->capacity, count, points->elementSize)) {
                    ok = false;
                    break;
                }
            }
            if (!ok) break;
            Point* __restrict listed = static_cast<Point*>(points->data);
            int32_t n = count, lowX = minX, highX = maxX;
            bool generic = false;
            // The pixels beside the current one are clear (a one-pixel
            // run), and it is cleared itself: after a step straight down the
            // row above holds nothing near it.
            bool aboveClear = false;
            while (cy >= 1 && cy + 1 < height) {
                const uint8_t* above = crow - rowStep + cx - 1;
                uint8_t* below = crow + rowStep;
                if (!aboveClear && (above[0] | above[1] | above[2]) != 0) break;
                const uint32_t code = uint32_t{below[cx - 1] != 0} | uint32_t{below[cx] != 0} << 1 |
                                      uint32_t{below[cx + 1] != 0} << 2;
                if (code != 1 && code != 2 && code != 4) break;
                const int32_t nx = cx - 1 + static_cast<int32_t>(code >> 1);
                // Straight down, the pixels beside the next one are the
                // clear ones of the code.
                aboveClear = code == 2;
                if (code != 2 && (nx < 1 || nx + 1 >= width || below[nx - 1] != 0 || below[nx + 1] != 0)) {
                    p = Point{nx, cy + 1};
                    generic = true;
                    break;
                }
                below[nx] = 0;
                ++cy;
                cx = nx;
                crow = below;
                listed[n++] = Point{cx, cy};
                lowX = cx < lowX ? cx : lowX;
                highX = cx > highX ? cx : highX;
            }
            count = n;
            minX = lowX;
            maxX = highX;
            maxY = cy > maxY ? cy : maxY;
            if (generic) goto chained;  // its pixel is taken as if popped
            // The rows around the chain's last pixel are seeded as usual.
            if (top + 5 >= f->capacity) {
                if (!GrowStack(f, static_cast<int64_t>(top) + 6)) {
                    ok = false;
                    break;
                }
                stack = f->stack;
            }
            if (cy + 1 < height) top = SeedRow(crow + rowStep, cy + 1, cx - 1, cx + 1, stack, top);
            if (cy >= 1) top = SeedRow(crow - rowStep, cy - 1, cx - 1, cx + 1, stack, top);
            continue;
        }
        int32_t right = p.x + 1;
        while (right < width && row[right] != 0) ++right;
        int32_t left = p.x - 1;
        while (left >= 0 && row[left] != 0) --left;
        // Points p.x, p.x + 1 ... right - 1, then p.x - 1 down to left + 1.
        const int32_t runLength = right - left - 1;
        while (points->capacity - count < runLength) {
            if (!ContainerDouble(&points->data, &points->capacity, count, points->elementSize)) {
                ok = false;
                break;
            }
        }
        if (!ok) break;
        Point* __restrict out = static_cast<Point*>(points->data) + count;
        out[0] = Point{p.x, y};
        if (runLength > 1) {
            int32_t k = 1;
            for (int32_t x = p.x + 1; x < right; ++x) out[k++] = Point{x, y};
            for (int32_t x = p.x - 1; x > left; --x) out[k++] = Point{x, y};
            std::memset(row + left + 1, 0, static_cast<size_t>(runLength));
        }
        count += runLength;
        minX = left + 1 < minX ? left + 1 : minX;
        maxX = right - 1 > maxX ? right - 1 : maxX;
        minY = y < minY ? y : minY;
        maxY = y > maxY ? y : maxY;
        const int32_t from = left < 0 ? 0 : left;
        const int32_t to = right >= width ? width - 1 : right;
        const int64_t needed = static_cast<int64_t>(top) + 2 * (to - from + 2) + 1;
        if (needed >= f->capacity) {
            if (!GrowStack(f, needed + 1)) {
                ok = false;
                break;
            }
            stack = f->stack;
        }
        if (y + 1 < height) top = SeedRow(row + rowStep, y + 1, from, to, stack, top);
        if (y >= 1) top = SeedRow(row - rowStep, y - 1, from, to, stack, top);
    }
    points->count = count;
    *box = Box{minX, minY, maxX, maxY};
    return ok ? count - before : -4;
}

void EdgeRegionFillFree(EdgeRegionFill* f) {
    std::free(f->stack);
    f->stack = nullptr;
    f->capacity = 0;
}
