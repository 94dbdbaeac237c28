// Scan-line fill of one edge-pixel region, in FloodFillRegion's order.
#include "decoders/framework/edge_region_fill.h"

#include <cstdlib>

namespace {

bool Grow(EdgeRegionFill* f) {
    const int32_t next = f->capacity > 0 ? 2 * f->capacity : 256;
    auto* grown = static_cast<Point*>(std::realloc(f->stack, sizeof(Point) * static_cast<size_t>(next)));
    if (grown == nullptr) return false;
    f->stack = grown;
    f->capacity = next;
    return true;
}

}  // namespace

int32_t EdgeRegionFillRun(EdgeRegionFill* f, int32_t seedX, int32_t seedY, DynArray* points,
                          Box* box) {
    const int32_t width = f->width;
    const int32_t height = f->height;
    int32_t minX = width, minY = height, maxX = 0, maxY = 0;
    int32_t count = 0;
    bool ok = true;
    // Clears one pixel and lists it.
    const auto set = [&](uint8_t* row, int32_t x, int32_t y) {
        row[x] = 0;
        minX = x < minX ? x : minX;
        minY = y < minY ? y : minY;
        maxX = x > maxX ? x : maxX;
        maxY = y > maxY ? y : maxY;
        ++count;
        if (points->count < points->capacity) {
            static_cast<Point*>(points->data)[points->count++] = Point{x, y};
            return true;
        }
        const Point p{x, y};
        return DynArrayPush(points, &p);
    };
    int32_t top = -1;
    const auto push = [&](int32_t x, int32_t y) {
        if (top + 1 >= f->capacity && !Grow(f)) return false;
        f->stack[++top] = Point{x, y};
        return true;
    };
    // The last pixel of every run of edge pixels of row y within [left, right].
    const auto seedRow = [&](int32_t y, int32_t left, int32_t right) {
        const uint8_t* row = f->map + static_cast<size_t>(y) * f->rowStep;
        bool open = row[left] != 0;
        for (int32_t x = left; x <= right; ++x) {
            const bool nextOpen = x < right && row[x + 1] != 0;
            if (open && !nextOpen && !push(x, y)) return false;
            open = nextOpen;
        }
        return true;
    };
    ok = push(seedX, seedY);
    while (ok && top >= 0) {
        const Point p = f->stack[top--];
        uint8_t* row = f->map + static_cast<size_t>(p.y) * f->rowStep;
        ok = set(row, p.x, p.y);
        int32_t right = p.x + 1;
        while (ok && right < width && row[right] != 0) ok = set(row, right++, p.y);
        if (right >= width) right = width - 1;
        int32_t left = p.x - 1;
        while (ok && left >= 0 && row[left] != 0) ok = set(row, left--, p.y);
        if (left < 0) left = 0;
        if (ok && p.y + 1 < height) ok = seedRow(p.y + 1, left, right);
        if (ok && p.y >= 1) ok = seedRow(p.y - 1, left, right);
    }
    *box = Box{minX, minY, maxX, maxY};
    return ok ? count : -4;
}

void EdgeRegionFillFree(EdgeRegionFill* f) {
    std::free(f->stack);
    f->stack = nullptr;
    f->capacity = 0;
}
