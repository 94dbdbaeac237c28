// Scan-line flood fill bounded by pixels of a border value.
#include "decoders/framework/image_ops.h"

namespace {

// Fills a region run by run: a seed taken from the stack is spread left and right to the border
// value, then the rows above and below are searched for open pixels that become new seeds. Fill
// holds the image, the optional outputs and the running count, all updated through Set. A false
// result from its methods means that memory ran out and ends the loop.
struct Fill {
    uint8_t* image;
    int32_t width;
    int32_t height;
    size_t rowStep;
    uint8_t newValue;
    uint8_t borderValue;
    DynArray* points;
    Box* box;
    int32_t count;

    uint8_t* Row(int32_t y) { return image + static_cast<size_t>(y) * rowStep; }

    bool Set(uint8_t* row, int32_t x, int32_t y) {
        row[x] = newValue;
        if (box) {
            if (x < box->minX) box->minX = x;
            if (y < box->minY) box->minY = y;
            if (x > box->maxX) box->maxX = x;
            if (y > box->maxY) box->maxY = y;
        }
        ++count;
        if (!points) return true;
        // Both containers hold Points here: append in place while there is
        // room, the container's own push grows it.
        if (points->count < points->capacity) {
            static_cast<Point*>(points->data)[points->count++] = Point{x, y};
            return true;
        }
        const Point p{x, y};
        return DynArrayPush(points, &p);
    }

    // Pixels that already have newValue are not open; otherwise two adjacent filled rows would
    // seed each other without end.
    bool Open(uint8_t v) const { return v != newValue && v != borderValue; }

    static bool Push(PointStack* stack, int32_t x, int32_t y) {
        // top is the index of the last point and -1 when the stack is empty, hence the + 1.
        if (stack->top + 1 < stack->capacity) {
            static_cast<Point*>(stack->data)[++stack->top] = Point{x, y};
            return true;
        }
        const Point p{x, y};
        return PointStackPush(stack, &p);
    }

    // Pushes the last pixel of every open run of row y within [left, right].
    bool SeedRow(PointStack* stack, int32_t y, int32_t left, int32_t right) {
        const uint8_t* row = Row(y);
        bool open = Open(row[left]);
        for (int32_t x = left; x <= right; ++x) {
            // At x = right the next pixel counts as closed, so a run reaching the limit still gets
            // its seed. Open pixels 2, 3 and 5 within [2, 5] give seeds 3 and 5.
            const bool nextOpen = x < right && Open(row[x + 1]);
            if (open && !nextOpen && !Push(stack, x, y)) return false;
            open = nextOpen;
        }
        return true;
    }
};

}  // namespace

int32_t FloodFillRegion(uint8_t* image, int32_t width, int32_t height, int32_t stride,
                        int32_t seedX, int32_t seedY, uint8_t newValue, uint8_t borderValue,
                        DynArray* points, Box* box) {
    if (!image || width <= 0 || height <= 0) return -5;
    if (seedX < 0 || seedX >= width || seedY < 0 || seedY >= height) return -5;
    if (points && (!points->data || points->elementSize != static_cast<int32_t>(sizeof(Point)))) {
        return -5;
    }
    // The box starts inverted, so the first pixel set replaces both minimums.
    if (box) *box = Box{width, height, 0, 0};
    Fill f{image, width, height, static_cast<size_t>(stride > width ? stride : width),
           newValue, borderValue, points, box, 0};

    PointStack stack;
    if (!PointStackInit(&stack, sizeof(Point))) return -4;
    const Point seed{seedX, seedY};
    bool ok = PointStackPush(&stack, &seed);
    while (ok && stack.top >= 0) {
        const Point p = static_cast<const Point*>(stack.data)[stack.top--];
        uint8_t* row = f.Row(p.y);
        ok = f.Set(row, p.x, p.y);
        int32_t right = p.x + 1;
        while (ok && right < width && row[right] != borderValue) ok = f.Set(row, right++, p.y);
        // Here right is the border pixel that ended the run, or the last column. A run 3..6
        // between borders at 2 and 7 searches 2..7 in the next rows, so the fill also passes
        // diagonally.
        if (right >= width) right = width - 1;
        int32_t left = p.x - 1;
        while (ok && left >= 0 && row[left] != borderValue) ok = f.Set(row, left--, p.y);
        if (left < 0) left = 0;
        if (ok && p.y + 1 < height) ok = f.SeedRow(&stack, p.y + 1, left, right);
        if (ok && p.y >= 1) ok = f.SeedRow(&stack, p.y - 1, left, right);
    }
    PointStackFree(&stack);
    // After -4 the pixels already set keep newValue.
    return ok ? f.count : -4;
}
