// Light falloff corrected before binarizing: each pixel is divided by the
// local light level (the brightest pixels around it), so that a symbol whose
// corners lie in a lens' or lamp's shadow comes out as even as its centre.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "decoders/hanxin/second_look.h"

namespace hx {

namespace {

constexpr int kBlock = 16;
constexpr int kReach = 1;  // blocks each way for the light level
constexpr int kTarget = 230;

}  // namespace

void FlattenLight(const GreyView& grey, uint8_t* out) {
    const int w = grey.width, h = grey.height;
    const int bw = (w + kBlock - 1) / kBlock, bh = (h + kBlock - 1) / kBlock;
    std::vector<int> blockMax(static_cast<size_t>(bw) * static_cast<size_t>(bh), 0);
    // Per block row the brightest pixel of each column (whole rows, which
    // vectorises), then of each block's columns.
    std::vector<uint8_t> columnMax(static_cast<size_t>(w));
    for (int by = 0; by < bh; ++by) {
        std::fill(columnMax.begin(), columnMax.end(), uint8_t{0});
        for (int y = by * kBlock; y < std::min(h, (by + 1) * kBlock); ++y) {
            const uint8_t* row = grey.pixels + static_cast<size_t>(y) * static_cast<size_t>(w);
            uint8_t* c = columnMax.data();
            for (int x = 0; x < w; ++x) c[x] = std::max(c[x], row[x]);
        }
        int* m = blockMax.data() + static_cast<size_t>(by) * static_cast<size_t>(bw);
        for (int x = 0; x < w; ++x) m[x / kBlock] = std::max<int>(m[x / kBlock], columnMax[static_cast<size_t>(x)]);
    }
    // The light level of a block: the brightest of its neighbourhood, so a
    // block inside a dark part of the symbol still sees the light modules
    // around it.
    std::vector<int> level(blockMax.size(), 0);
    for (int by = 0; by < bh; ++by)
        for (int bx = 0; bx < bw; ++bx) {
            int v = 0;
            for (int y = std::max(0, by - kReach); y <= std::min(bh - 1, by + kReach); ++y)
                for (int x = std::max(0, bx - kReach); x <= std::min(bw - 1, bx + kReach); ++x)
                    v = std::max(v, blockMax[static_cast<size_t>(y) * static_cast<size_t>(bw) + static_cast<size_t>(x)]);
            level[static_cast<size_t>(by) * static_cast<size_t>(bw) + static_cast<size_t>(bx)] = std::max(v, 8);
        }
    // Bilinear between block centres, in 1/256 steps; the division by the
    // level is a multiplication by its reciprocal in 1/65536. The columns
    // come in spans between the same two block centres.
    struct Span {
        int from, to, b0, b1;
    };
    std::vector<Span> spans;
    std::vector<int> txs(static_cast<size_t>(w));
    for (int x = 0; x < w; ++x) {
        const double fx = std::clamp((x + 0.5) / kBlock - 0.5, 0.0, bw - 1.0);
        const int b0 = static_cast<int>(fx), b1 = std::min(bw - 1, static_cast<int>(fx) + 1);
        txs[static_cast<size_t>(x)] = static_cast<int>((fx - static_cast<int>(fx)) * 256);
        if (spans.empty() || spans.back().b0 != b0 || spans.back().b1 != b1)
            spans.push_back({x, x + 1, b0, b1});
        else
            spans.back().to = x + 1;
    }
    std::vector<int> rowLevel(static_cast<size_t>(bw));
    std::vector<int32_t> pixelLevel(static_cast<size_t>(w));
    for (int y = 0; y < h; ++y) {
        const double fy = std::clamp((y + 0.5) / kBlock - 0.5, 0.0, bh - 1.0);
        const int y0 = static_cast<int>(fy), y1 = std::min(bh - 1, y0 + 1);
        const int ty = static_cast<int>((fy - y0) * 256);
        for (int bx = 0; bx < bw; ++bx) {
            const int a = level[static_cast<size_t>(y0) * static_cast<size_t>(bw) + static_cast<size_t>(bx)];
            const int b = level[static_cast<size_t>(y1) * static_cast<size_t>(bw) + static_cast<size_t>(bx)];
            rowLevel[static_cast<size_t>(bx)] = a * (256 - ty) + b * ty;  // level * 256
        }
        // The light level of each pixel (level * 65536, below 2^24):
        // a (256 - t) + b t, written 256 a + (b - a) t ...
        for (const Span& sp : spans) {
            const int32_t a = rowLevel[static_cast<size_t>(sp.b0)], d = rowLevel[static_cast<size_t>(sp.b1)] - a;
            int32_t* pl = pixelLevel.data();
            const int* t = txs.data();
            for (int x = sp.from; x < sp.to; ++x) pl[x] = 256 * a + d * t[x];
        }
        // ... and the pixel divided by it: (v * target * 65536 * 2 + l) /
        // (2 * l), rounded down. Both operands stay below 2^34, so the
        // quotient in double precision is off by far less than 1 / (2 * l),
        // and truncating it (it is not negative) gives the integer quotient.
        const uint8_t* row = grey.pixels + static_cast<size_t>(y) * static_cast<size_t>(w);
        uint8_t* o = out + static_cast<size_t>(y) * static_cast<size_t>(w);
        const int32_t* pl = pixelLevel.data();
        for (int x = 0; x < w; ++x) {
            const double l = static_cast<double>(pl[x]);
            const double num = static_cast<double>(row[x]) * (kTarget * 65536.0 * 2.0) + l;
            const int32_t q = static_cast<int32_t>(num / (2.0 * l));
            o[x] = static_cast<uint8_t>(std::min(q, 255));
        }
    }
}

}  // namespace hx
