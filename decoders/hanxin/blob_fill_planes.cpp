// The finder-core fill on bit planes: the window rows' masks are cut out of
// the planes with two shifts a word, and the filled pixels go back as bits,
// so that the grouping needs no byte copy of the image. Windows beyond
// kBitFillWindow pixels are filled by spans on a byte copy of the window.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "decoders/hanxin/blob_fill.h"
#include "decoders/hanxin/blob_fill_words.h"

namespace hx {

namespace {

// The window's rows cut out of the planes: word k of a window row holds
// bits pos .. pos + 63 of the plane row (pos = x0 + 64 k), the same word
// and shift in every row, worked out once.
template <int N>
class PlaneRows {
public:
    PlaneRows(const FillPlanes& p, const BlobWindow& window) : p_(p), y0_(window.y0) {
        const int w = window.x1 - window.x0 + 1;
        for (int k = 0; k < N; ++k) {
            const int left = w - 64 * k, pos = window.x0 + 64 * k;
            // Past the window (and maybe past the row): nothing to read.
            live_[k] = left > 0;
            q_[k] = live_[k] ? pos >> 6 : 0;
            r_[k] = pos & 63;
            high_[k] = live_[k] && r_[k] != 0 && q_[k] + 1 < p.words;
            valid_[k] = left >= 64 ? ~uint64_t{0} : left <= 0 ? 0 : (uint64_t{1} << left) - 1;
        }
    }

    void Load(int i, uint64_t* fillable, uint64_t* marks) const {
        const size_t at = static_cast<size_t>(y0_ + i) * static_cast<size_t>(p_.words);
        const uint64_t *dark = p_.dark + at, *mark = p_.marks + at, *filled = p_.filled + at;
        for (int k = 0; k < N; ++k) {
            if (!live_[k]) {
                fillable[k] = marks[k] = 0;
                continue;
            }
            const int q = q_[k], r = r_[k];
            uint64_t d = dark[q] >> r, m = mark[q] >> r, f = filled[q] >> r;
            if (high_[k]) {
                d |= dark[q + 1] << (64 - r);
                m |= mark[q + 1] << (64 - r);
                f |= filled[q + 1] << (64 - r);
            }
            const uint64_t open = ~f & valid_[k];
            fillable[k] = (d | m) & open;
            marks[k] = m & open;
        }
    }

    void Store(int i, int k, uint64_t f) {
        uint64_t* row = p_.filled + static_cast<size_t>(y0_ + i) * static_cast<size_t>(p_.words);
        row[q_[k]] |= f << r_[k];
        if (high_[k]) row[q_[k] + 1] |= f >> (64 - r_[k]);
    }

private:
    FillPlanes p_;
    int y0_;
    int q_[N], r_[N];
    bool live_[N], high_[N];
    uint64_t valid_[N];
};

template <int N>
BlobStats FillPlaneWords(const FillPlanes& planes, int x, int y, const BlobWindow& window) {
    PlaneRows<N> rows(planes, window);
    return blob_words::FillWords<N>(rows, x, y, window);
}

bool Bit(const uint64_t* plane, int words, int x, int y) {
    return ((plane[static_cast<size_t>(y) * static_cast<size_t>(words) + static_cast<size_t>(x >> 6)] >> (x & 63)) & 1) != 0;
}

// A byte copy of the window (light, dark, mark, filled as in the byte form),
// the span fill on it, and its newly filled pixels back into the plane.
BlobStats FillLargeWindow(const FillPlanes& p, int x, int y, const BlobWindow& window, std::vector<Point>& stack) {
    const int w = window.x1 - window.x0 + 1, h = window.y1 - window.y0 + 1;
    std::vector<uint8_t> bytes(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            const int px = window.x0 + i, py = window.y0 + j;
            uint8_t v = kBlobLight;
            if (Bit(p.filled, p.words, px, py)) v = kBlobFilled;
            else if (Bit(p.marks, p.words, px, py)) v = kBlobMark;
            else if (Bit(p.dark, p.words, px, py)) v = 0;
            bytes[static_cast<size_t>(j) * static_cast<size_t>(w) + static_cast<size_t>(i)] = v;
        }
    const BlobWindow local{0, w - 1, 0, h - 1};
    BlobStats b = FillBlobSpans(bytes.data(), w, x - window.x0, y - window.y0, local, stack);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            if (bytes[static_cast<size_t>(j) * static_cast<size_t>(w) + static_cast<size_t>(i)] == kBlobFilled) {
                const int px = window.x0 + i, py = window.y0 + j;
                p.filled[static_cast<size_t>(py) * static_cast<size_t>(p.words) + static_cast<size_t>(px >> 6)] |=
                    uint64_t{1} << (px & 63);
            }
    b.sumX += static_cast<int64_t>(window.x0) * b.count;
    b.sumY += static_cast<int64_t>(window.y0) * b.count;
    b.minX += window.x0;
    b.maxX += window.x0;
    b.minY += window.y0;
    b.maxY += window.y0;
    return b;
}

}  // namespace

BlobStats FillBlobPlanes(const FillPlanes& planes, int x, int y, const BlobWindow& window, std::vector<Point>& stack) {
    const int w = window.x1 - window.x0 + 1, h = window.y1 - window.y0 + 1;
    if (w > kBitFillWindow || h > kBitFillWindow) return FillLargeWindow(planes, x, y, window, stack);
    if (w <= 64) return FillPlaneWords<1>(planes, x, y, window);
    if (w <= 128) return FillPlaneWords<2>(planes, x, y, window);
    return FillPlaneWords<4>(planes, x, y, window);
}

}  // namespace hx
