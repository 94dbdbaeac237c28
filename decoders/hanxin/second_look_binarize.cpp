// Image preparation of the second look: local-mean binarization, inversion,
// mirroring and 2x enlargement.
#include <algorithm>
#include <cstring>
#include <vector>

#include "decoders/hanxin/second_look.h"

namespace hx {

void BinarizeLocalMeanPlain(const GreyView& grey, int radius, uint8_t* out) {
    // The mean is taken over blocks of 4 x 4 pixels: block sums, their
    // summed-area table, and one threshold per block from the blocks within
    // the radius; each pixel is then one comparison.
    constexpr int kBlock = 4;  // the block row sums below add four columns
    const int w = grey.width, h = grey.height;
    const int bw = (w + kBlock - 1) / kBlock, bh = (h + kBlock - 1) / kBlock;
    const int rb = std::max(1, radius / kBlock);
    std::vector<uint32_t> area(static_cast<size_t>(bw + 1) * static_cast<size_t>(bh + 1), 0);
    std::vector<uint32_t> pixelsIn(area.size(), 0);
    const size_t areaRow = static_cast<size_t>(bw) + 1;
    std::vector<uint32_t> rowSum(static_cast<size_t>(bw));
    std::vector<uint16_t> columnSum(static_cast<size_t>(w));
    for (int by = 0; by < bh; ++by) {
        const int y0 = by * kBlock, y1 = std::min(h, y0 + kBlock);
        // The block row's column sums first (whole rows, which vectorises),
        // then four columns to a block.
        std::fill(columnSum.begin(), columnSum.end(), uint16_t{0});
        for (int y = y0; y < y1; ++y) {
            const uint8_t* row = grey.pixels + static_cast<size_t>(y) * static_cast<size_t>(w);
            uint16_t* c = columnSum.data();
            for (int x = 0; x < w; ++x) c[x] = static_cast<uint16_t>(c[x] + row[x]);
        }
        const uint16_t* c = columnSum.data();
        const int whole = w / kBlock;
        for (int bx = 0; bx < whole; ++bx) {
            const uint16_t* b = c + static_cast<size_t>(bx) * kBlock;
            rowSum[static_cast<size_t>(bx)] = uint32_t{b[0]} + b[1] + b[2] + b[3];
        }
        if (whole < bw) {
            uint32_t tail = 0;
            for (int x = whole * kBlock; x < w; ++x) tail += c[x];
            rowSum[static_cast<size_t>(whole)] = tail;
        }
        // Pixels per block: kBlock columns but in a last, narrower block.
        const uint32_t fullCount = static_cast<uint32_t>(kBlock * (y1 - y0));
        const uint32_t lastCount = static_cast<uint32_t>((w - (bw - 1) * kBlock) * (y1 - y0));
        const uint32_t* areaAbove = area.data() + static_cast<size_t>(by) * areaRow;
        const uint32_t* inAbove = pixelsIn.data() + static_cast<size_t>(by) * areaRow;
        uint32_t* areaHere = area.data() + static_cast<size_t>(by + 1) * areaRow;
        uint32_t* inHere = pixelsIn.data() + static_cast<size_t>(by + 1) * areaRow;
        uint32_t runSum = 0, runCount = 0;
        for (int bx = 0; bx < bw; ++bx) {
            runSum += rowSum[static_cast<size_t>(bx)];
            runCount += bx + 1 < bw ? fullCount : lastCount;
            areaHere[bx + 1] = areaAbove[bx + 1] + runSum;
            inHere[bx + 1] = inAbove[bx + 1] + runCount;
        }
    }
    std::vector<uint8_t> threshold(static_cast<size_t>(bw) * static_cast<size_t>(bh));
    for (int by = 0; by < bh; ++by) {
        const int y0 = std::max(0, by - rb), y1 = std::min(bh, by + rb + 1);
        const uint32_t* a0 = area.data() + static_cast<size_t>(y0) * areaRow;
        const uint32_t* a1 = area.data() + static_cast<size_t>(y1) * areaRow;
        const uint32_t* n0 = pixelsIn.data() + static_cast<size_t>(y0) * areaRow;
        const uint32_t* n1 = pixelsIn.data() + static_cast<size_t>(y1) * areaRow;
        for (int bx = 0; bx < bw; ++bx) {
            const int x0 = std::max(0, bx - rb), x1 = std::min(bw, bx + rb + 1);
            const uint64_t sum = a1[x1] - a1[x0] - a0[x1] + a0[x0];
            const uint64_t n = n1[x1] - n1[x0] - n0[x1] + n0[x0];
            // dark when v < 15/16 of the mean (rounded up); the operands stay
            // far below 2^53, so the double quotient, truncated, is exact
            const int64_t t = static_cast<int64_t>(static_cast<double>(static_cast<int64_t>(sum * 15u + 16u * n - 1u)) /
                                                   static_cast<double>(static_cast<int64_t>(16u * n)));
            threshold[static_cast<size_t>(by) * static_cast<size_t>(bw) + static_cast<size_t>(bx)] =
                static_cast<uint8_t>(std::min<int64_t>(t, 255));
        }
    }
    std::vector<uint8_t> rowThreshold(static_cast<size_t>(bw) * kBlock);
    for (int y = 0; y < h; ++y) {
        if (y % kBlock == 0) {
            const uint8_t* t = threshold.data() + static_cast<size_t>(y / kBlock) * static_cast<size_t>(bw);
            for (int bx = 0; bx < bw; ++bx)
                std::memset(rowThreshold.data() + static_cast<size_t>(bx) * kBlock, t[bx], kBlock);
        }
        const uint8_t* row = grey.pixels + static_cast<size_t>(y) * static_cast<size_t>(w);
        const uint8_t* t = rowThreshold.data();
        uint8_t* o = out + static_cast<size_t>(y) * static_cast<size_t>(w);
        for (int x = 0; x < w; ++x) o[x] = row[x] < t[x] ? 0 : 255;
    }
}

void InvertPixels(const uint8_t* in, size_t count, uint8_t* out) {
    for (size_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(255 - in[i]);
}

void MirrorRows(const uint8_t* in, int width, int height, uint8_t* out) {
    for (int y = 0; y < height; ++y) {
        const uint8_t* r = in + static_cast<size_t>(y) * static_cast<size_t>(width);
        uint8_t* o = out + static_cast<size_t>(y) * static_cast<size_t>(width);
        int x = 0;
        // Eight pixels at a time: the word ending at the mirrored place,
        // its bytes reversed.
        for (; x + 8 <= width; x += 8) {
            uint64_t word;
            std::memcpy(&word, r + width - 8 - x, 8);
            word = __builtin_bswap64(word);
            std::memcpy(o + x, &word, 8);
        }
        for (; x < width; ++x) o[x] = r[width - 1 - x];
    }
}

void Enlarge2x(const GreyView& grey, int left, int top, int right, int bottom, uint8_t* out) {
    const int w = right - left, h = bottom - top;
    const int ow = 2 * w;
    // Source columns (centre, left, right) and rows, clamped to the image
    // once rather than at every sample.
    std::vector<int> xc(static_cast<size_t>(w)), xl(static_cast<size_t>(w)), xr(static_cast<size_t>(w));
    for (int x = 0; x < w; ++x) {
        const int sx = left + x;
        xc[static_cast<size_t>(x)] = std::clamp(sx, 0, grey.width - 1);
        xl[static_cast<size_t>(x)] = std::clamp(sx - 1, 0, grey.width - 1);
        xr[static_cast<size_t>(x)] = std::clamp(sx + 1, 0, grey.width - 1);
    }
    auto rowAt = [&](int y) {
        return grey.pixels + static_cast<size_t>(std::clamp(y, 0, grey.height - 1)) * static_cast<size_t>(grey.width);
    };
    // Output pixel 2x + i samples the source at x - 0.25 (i = 0) or
    // x + 0.25 (i = 1): weights 1/4 and 3/4 on each axis.
    for (int y = 0; y < h; ++y) {
        const int sy = top + y;
        const uint8_t* rc = rowAt(sy);
        for (int j = 0; j < 2; ++j) {
            const uint8_t* rv = rowAt(j == 0 ? sy - 1 : sy + 1);
            uint8_t* o = out + static_cast<size_t>(2 * y + j) * static_cast<size_t>(ow);
            auto pixelPair = [&](int x, size_t c0, size_t l0, size_t r0) {
                const int colC = 3 * rc[c0] + rv[c0], colL = 3 * rc[l0] + rv[l0], colR = 3 * rc[r0] + rv[r0];
                o[2 * x] = static_cast<uint8_t>((3 * colC + colL + 8) / 16);
                o[2 * x + 1] = static_cast<uint8_t>((3 * colC + colR + 8) / 16);
            };
            // Columns whose neighbours lie inside the image need no clamping.
            const int inFrom = std::clamp(1 - left, 0, w), inTo = std::clamp(grey.width - 1 - left, inFrom, w);
            for (int x = 0; x < inFrom; ++x)
                pixelPair(x, static_cast<size_t>(xc[static_cast<size_t>(x)]), static_cast<size_t>(xl[static_cast<size_t>(x)]),
                          static_cast<size_t>(xr[static_cast<size_t>(x)]));
            for (int x = inFrom; x < inTo; ++x) {
                const size_t c0 = static_cast<size_t>(left + x);
                pixelPair(x, c0, c0 - 1, c0 + 1);
            }
            for (int x = inTo; x < w; ++x)
                pixelPair(x, static_cast<size_t>(xc[static_cast<size_t>(x)]), static_cast<size_t>(xl[static_cast<size_t>(x)]),
                          static_cast<size_t>(xr[static_cast<size_t>(x)]));
        }
    }
}

}  // namespace hx
