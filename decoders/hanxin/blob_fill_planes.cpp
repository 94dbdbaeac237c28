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

// Bits pos .. pos + 63 of a plane row (zero past the row's words).
uint64_t Cut(const uint64_t* row, int words, int pos) {
    const int q = pos >> 6, r = pos & 63;
    uint64_t v = row[q] >> r;
    if (r != 0 && q + 1 < words) v |= row[q + 1] << (64 - r);
    return v;
}

template <int N>
class PlaneRows {
public:
    PlaneRows(const FillPlanes& p, const BlobWindow& window)
        : p_(p), x0_(window.x0), y0_(window.y0), w_(window.x1 - window.x0 + 1) {}

    void Load(int i, uint64_t* fillable, uint64_t* marks) const {
        const size_t at = static_cast<size_t>(y0_ + i) * static_cast<size_t>(p_.words);
        for (int k = 0; k < N; ++k) {
            const int left = w_ - 64 * k;
            if (left <= 0) {
                // Past the window (and maybe past the row): nothing to read.
                fillable[k] = marks[k] = 0;
                continue;
            }
            const uint64_t valid = left >= 64 ? ~uint64_t{0} : (uint64_t{1} << left) - 1;
            const int pos = x0_ + 64 * k;
            const uint64_t d = Cut(p_.dark + at, p_.words, pos), m = Cut(p_.marks + at, p_.words, pos);
            const uint64_t open = ~Cut(p_.filled + at, p_.words, pos) & valid;
            fillable[k] = (d | m) & open;
            marks[k] = m & open;
        }
    }

    void Store(int i, int k, uint64_t f) {
        uint64_t* row = p_.filled + static_cast<size_t>(y0_ + i) * static_cast<size_t>(p_.words);
        const int pos = x0_ + 64 * k, q = pos >> 6, r = pos & 63;
        row[q] |= f << r;
        if (r != 0 && q + 1 < p_.words) row[q + 1] |= f >> (64 - r);
    }

private:
    FillPlanes p_;
    int x0_, y0_, w_;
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
