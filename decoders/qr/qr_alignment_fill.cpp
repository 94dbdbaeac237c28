/*
 * Fills one region of a window span by span and gives up once its box exceeds a limit. Seeds wait
 * on a stack; each one grows into a horizontal span, which then seeds the rows below and above.
 * Spans are recorded so that a region given up can be repainted with the mark that stops later
 * fills. TwoValuedWindow must hold beforehand, or the window's own pixels could pass for marks.
 */
#include "decoders/qr/qr_alignment_fill.h"

#include "decoders/framework/geometry.h"

#include <cstring>

namespace vellum::qr {

bool TwoValuedWindow(const uint8_t* window, int count) {
    // v + 1 is 0 or 1 (mod 256) exactly for 0 and 255.
    uint8_t other = 0;
    for (int i = 0; i < count; ++i) other |= static_cast<uint8_t>(window[i] + 1) & 0xfe;
    return other == 0;
}

int FillRegionBounded(uint8_t* win, int w, int h, int seedX, int seedY, const BoundedFill& fill, DynArray* stack,
                      DynArray* spans, RegionSums* out) {
    const uint8_t value = fill.value, abandoned = fill.abandoned;
    DynArrayClear(stack);
    DynArrayClear(spans);
    auto push = [stack](int x, int y) { return PushFillPoint(stack, x, y); };
    auto open = [value](uint8_t v) { return v != value; };
    // Pushes the rightmost pixel of each open run: with 3 to 5 and 8 open between left and right,
    // 5 and 8 are pushed. Marked pixels count as open, so the fill gets to meet them.
    auto seedRow = [&](int y, int left, int right) {
        const uint8_t* row = win + static_cast<size_t>(y) * w;
        bool isOpen = open(row[left]);
        for (int x = left; x <= right; ++x) {
            const bool nextOpen = x < right && open(row[x + 1]);
            if (isOpen && !nextOpen && !push(x, y)) return false;
            isOpen = nextOpen;
        }
        return true;
    };
    // Marks what this fill has set: the region is too large.
    auto abandon = [&]() {
        const auto* s = static_cast<const FillSpan*>(spans->data);
        for (int i = 0; i < spans->count; ++i)
            std::memset(win + static_cast<size_t>(s[i].y) * w + s[i].a, abandoned, static_cast<size_t>(s[i].b - s[i].a + 1));
        return 0;
    };
    *out = RegionSums{0, 0, 0, Box{w, h, 0, 0}, false};
    if (!push(seedX, seedY)) return -4;
    while (stack->count > 0) {
        const Point p = static_cast<const Point*>(stack->data)[--stack->count];
        uint8_t* row = win + static_cast<size_t>(p.y) * w;
        if (row[p.x] == abandoned) return abandon();
        int right = p.x + 1;
        while (right < w && row[right] != value) {
            if (row[right] == abandoned) return abandon();
            ++right;
        }
        int left = p.x - 1;
        while (left >= 0 && row[left] != value) {
            if (row[left] == abandoned) return abandon();
            --left;
        }
        const int a = left + 1, b = right - 1, n = b - a + 1;
        std::memset(row + a, value, static_cast<size_t>(n));
        const FillSpan span{p.y, a, b};
        if (!DynArrayPush(spans, &span)) return -4;
        AddFillSpan(out, p.y, a, b, n);
        if (out->box.maxX - out->box.minX > fill.widthLimit || out->box.maxY - out->box.minY > fill.heightLimit)
            return abandon();
        // Both ends now stand one pixel outside the span, which makes the fill 8-connected: a span
        // of 4 to 9 seeds columns 3 to 10 of the adjoining rows. Clamping keeps them inside the
        // window.
        if (right >= w) right = w - 1;
        if (left < 0) left = 0;
        if (p.y + 1 < h && !seedRow(p.y + 1, left, right)) return -4;
        if (p.y >= 1 && !seedRow(p.y - 1, left, right)) return -4;
    }
    return 1;
}

}  // namespace vellum::qr
