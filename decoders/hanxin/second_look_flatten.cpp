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
        for (int bx = 0; bx < bw; ++bx) {
            uint8_t v = 0;
            for (int x = bx * kBlock; x < std::min(w, (bx + 1) * kBlock); ++x) v = std::max(v, columnMax[static_cast<size_t>(x)]);
            m[bx] = v;
        }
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
    // The light level of each pixel (level * 65536, below 2^24) is
    // r0 (256 - t) + r1 t, written 256 r0 + (r1 - r0) t, of the row's levels
    // r = l0 (256 - ty) + l1 ty at the two block columns, l0 and l1 those of
    // the block rows above and below. Being linear in l0 and l1, it is
    // 256 p0 + ty (p1 - p0) with p0 and p1 the levels of each block row
    // interpolated along it (level * 256), made once per pair of block rows;
    // in double precision, where these integers are exact, so that the row
    // loop is one vectorised pass.
    std::vector<int32_t> along[2];
    along[0].resize(static_cast<size_t>(w));
    along[1].resize(static_cast<size_t>(w));
    std::vector<double> base(static_cast<size_t>(w)), rise(static_cast<size_t>(w));
    int alongRows[2] = {-1, -1};
    for (int y = 0; y < h; ++y) {
        const double fy = std::clamp((y + 0.5) / kBlock - 0.5, 0.0, bh - 1.0);
        const int y0 = static_cast<int>(fy), y1 = std::min(bh - 1, y0 + 1);
        const int ty = static_cast<int>((fy - y0) * 256);
        if (alongRows[0] != y0 || alongRows[1] != y1) {
            for (int k = 0; k < 2; ++k) {
                const int* l = level.data() + static_cast<size_t>(k == 0 ? y0 : y1) * static_cast<size_t>(bw);
                int32_t* p = along[k].data();
                const int* t = txs.data();
                for (const Span& sp : spans) {
                    const int32_t a = l[sp.b0], d = l[sp.b1] - a;
                    for (int x = sp.from; x < sp.to; ++x) p[x] = 256 * a + d * t[x];
                }
            }
            for (int x = 0; x < w; ++x) {
                base[static_cast<size_t>(x)] = 256.0 * along[0][static_cast<size_t>(x)];
                rise[static_cast<size_t>(x)] = static_cast<double>(along[1][static_cast<size_t>(x)] - along[0][static_cast<size_t>(x)]);
            }
            alongRows[0] = y0, alongRows[1] = y1;
        }
        // The pixel divided by its level l: (v * target * 65536 * 2 + l) /
        // (2 * l), rounded down. Both operands stay below 2^34, so the
        // quotient in double precision is off by far less than 1 / (2 * l),
        // and truncating it (it is not negative) gives the integer quotient.
        const uint8_t* row = grey.pixels + static_cast<size_t>(y) * static_cast<size_t>(w);
        uint8_t* o = out + static_cast<size_t>(y) * static_cast<size_t>(w);
        const double* b0 = base.data();
        const double* r0 = rise.data();
        const double tyd = ty;
        for (int x = 0; x < w; ++x) {
            const double l = b0[x] + tyd * r0[x];
            const double num = static_cast<double>(row[x]) * (kTarget * 65536.0 * 2.0) + l;
            const int32_t q = static_cast<int32_t>(num / (2.0 * l));
            o[x] = static_cast<uint8_t>(std::min(q, 255));
        }
    }
}

}  // namespace hx
