// Scan-line fill of one edge-pixel region, in FloodFillRegion's order.
//
// Each stack entry is expanded into its whole run at once: the run's points
// are written in the order the pixel-by-pixel fill lists them (the entry,
// then rightwards, then leftwards), the run is cleared with one store, and the
// rows above and below are seeded without branches. Room for a run's points
// and seeds is made before they are written, so the inner loops never grow a
// container.
#include "decoders/framework/edge_region_fill.h"

#include <cstdlib>
#include <cstring>

#include "decoders/framework/container_growth.h"

namespace {

bool GrowStack(EdgeRegionFill* f, int32_t needed) {
    int32_t next = f->capacity > 0 ? f->capacity : 256;
    while (next < needed) {
        if (next > INT32_MAX / 2) return false;
        next *= 2;
    }
    if (next == f->capacity) return true;
    auto* grown = static_cast<Point*>(std::realloc(f->stack, sizeof(Point) * static_cast<size_t>(next)));
    if (grown == nullptr) return false;
    f->stack = grown;
    f->capacity = next;
    return true;
}

bool ReservePoints(DynArray* points, int32_t more) {
    while (points->capacity - points->count < more)
        if (!ContainerDouble(&points->data, &points->capacity, points->count, points->elementSize))
            return false;
    return true;
}

}  // namespace

int32_t EdgeRegionFillRun(EdgeRegionFill* f, int32_t seedX, int32_t seedY, DynArray* points,
                          Box* box) {
    const int32_t width = f->width;
    const int32_t height = f->height;
    int32_t minX = width, minY = height, maxX = 0, maxY = 0;
    const int32_t before = points->count;
    bool ok = true;
    int32_t top = -1;
    // Pushes the last pixel of every run of edge pixels of row y within
    // [left, right], from left to right.
    const auto seedRow = [&](int32_t y, int32_t left, int32_t right) {
        if (top + (right - left) + 2 >= f->capacity && !GrowStack(f, top + (right - left) + 3))
            return false;
        const uint8_t* row = f->map + static_cast<size_t>(y) * f->rowStep;
        Point* __restrict s = f->stack;
        int32_t t = top;
        int32_t next = row[left] != 0;
        for (int32_t x = left; x < right; ++x) {
            const int32_t open = next;
            next = row[x + 1] != 0;
            s[t + 1] = Point{x, y};
            t += open & (next ^ 1);
        }
        s[t + 1] = Point{right, y};
        t += next;
        top = t;
        return true;
    };
    if (f->capacity < 1) ok = GrowStack(f, 1);
    if (ok) f->stack[++top] = Point{seedX, seedY};
    while (ok && top >= 0) {
        const Point p = f->stack[top--];
        const int32_t y = p.y;
        uint8_t* row = f->map + static_cast<size_t>(y) * f->rowStep;
        row[p.x] = 0;
        int32_t right = p.x + 1;
        while (right < width && row[right] != 0) ++right;
        int32_t left = p.x - 1;
        while (left >= 0 && row[left] != 0) --left;
        // Points p.x, p.x + 1 ... right - 1, then p.x - 1 down to left + 1.
        const int32_t runLength = right - left - 1;
        if (!ReservePoints(points, runLength)) {
            ok = false;
            break;
        }
        Point* __restrict out = static_cast<Point*>(points->data) + points->count;
        int32_t k = 0;
        for (int32_t x = p.x; x < right; ++x) out[k++] = Point{x, y};
        for (int32_t x = p.x - 1; x > left; --x) out[k++] = Point{x, y};
        points->count += runLength;
        if (right - p.x > 1) std::memset(row + p.x + 1, 0, static_cast<size_t>(right - p.x - 1));
        if (p.x - left > 1) std::memset(row + left + 1, 0, static_cast<size_t>(p.x - left - 1));
        minX = left + 1 < minX ? left + 1 : minX;
        maxX = right - 1 > maxX ? right - 1 : maxX;
        minY = y < minY ? y : minY;
        maxY = y > maxY ? y : maxY;
        const int32_t from = left < 0 ? 0 : left;
        const int32_t to = right >= width ? width - 1 : right;
        if (y + 1 < height) ok = seedRow(y + 1, from, to);
        if (ok && y >= 1) ok = seedRow(y - 1, from, to);
    }
    *box = Box{minX, minY, maxX, maxY};
    return ok ? points->count - before : -4;
}

void EdgeRegionFillFree(EdgeRegionFill* f) {
    std::free(f->stack);
    f->stack = nullptr;
    f->capacity = 0;
}
