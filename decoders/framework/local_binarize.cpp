// 3x3 local binarization that keeps thin lines: a pixel darker than both
// neighbours along one axis reads dark, one lighter than both reads light.
#include "decoders/framework/image_ops.h"

// padded carries a border of one pixel on each side, (width + 2) x (height + 2) bytes, so the 3x3
// window needs no edge tests. out is packed at width bytes per row, 1 for dark.
int32_t LocalBinarize3x3(const uint8_t* padded, int32_t width, int32_t height, uint8_t* out) {
    if (!padded || !out || width <= 0 || height <= 0) return -5;
    const size_t pstride = static_cast<size_t>(width) + 2;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* p = padded + static_cast<size_t>(y + 1) * pstride + (x + 1);
            int32_t lo = 255;
            int32_t hi = 0;
            for (int32_t dy = -1; dy <= 1; ++dy) {
                for (int32_t dx = -1; dx <= 1; ++dx) {
                    const int32_t v = p[static_cast<ptrdiff_t>(dy) * static_cast<ptrdiff_t>(pstride) + dx];
                    if (v < lo) lo = v;
                    if (v > hi) hi = v;
                }
            }
            const int32_t c = p[0];
            // The differences are negative where the centre is darker than that neighbour.
            const int32_t dt = c - p[-static_cast<ptrdiff_t>(pstride)];
            const int32_t db = c - p[pstride];
            const int32_t dl = c - p[-1];
            const int32_t dr = c - p[1];
            // Default choice: dark at or below the middle of the window's range, so a flat area
            // reads dark. With lo 40 and hi 201 the middle is 120: a centre of 120 gives 1, 121
            // gives 0.
            uint8_t v = ((hi + lo) >> 1) >= c ? 1 : 0;
            const bool saddle = (dt > 8 && db > 8 && dl < -8 && dr < -8) ||
                                (dl > 8 && dr > 8 && dt < -8 && db < -8);
            // A saddle is a ridge on one axis and a valley on the other, so both line rules below
            // would apply; the sign of the summed differences decides, a tie going to dark.
            if (saddle) {
                v = dt + db + dl + dr <= 0 ? 1 : 0;
            } else {
                // With saddles excluded, at most one of these two rules can hold. Both neighbours
                // must differ by more than 8: a centre of 100 between 109 and 109 becomes dark
                // whatever the middle says.
                if ((dt < -8 && db < -8) || (dl < -8 && dr < -8)) v = 1;
                if ((dt > 8 && db > 8) || (dl > 8 && dr > 8)) v = 0;
            }
            out[static_cast<size_t>(y) * width + x] = v;
        }
    }
    return 0;
}
