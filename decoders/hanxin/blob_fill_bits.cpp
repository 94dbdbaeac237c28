// The finder-core fill for windows up to 255 pixels across, on bit masks:
// 64-bit words per window row say which pixels may be filled, and the blob
// grows along whole runs of a row at once (shift-and-mask steps) and to the
// rows above and below, row by row from a queue, until no row grows. It
// fills exactly the pixels the span fill would: the 8-connected part of the
// fillable pixels inside the window that holds the mark.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "decoders/hanxin/blob_fill.h"
#include "decoders/hanxin/blob_fill_words.h"

namespace hx {

namespace {

using blob_words::kByteTables;

// 0x80 in every byte of t that is 0, else 0 (exact, no borrow between bytes).
uint64_t ZeroBytes(uint64_t t) {
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    return ~(((t & kLow7) + kLow7) | t | kLow7);
}

// The eight byte flags (0x80) of m as the low eight bits, byte 0 first.
uint64_t PackFlags(uint64_t m) { return (m * 0x0002040810204081ull) >> 56; }

constexpr uint64_t Bytes(uint8_t v) { return 0x0101010101010101ull * v; }

// The window's rows in the bytes: fillable where neither light nor filled,
// marks where 200; filled pixels written as 128.
template <int N>
class ByteRows {
public:
    ByteRows(uint8_t* work, int stride, const BlobWindow& window)
        : work_(work), stride_(stride), x0_(window.x0), y0_(window.y0), w_(window.x1 - window.x0 + 1) {}

    void Load(int i, uint64_t* fillable, uint64_t* marks) const {
        const uint8_t* r = Row(i);
        const int w = w_;
        for (int k = 0; k < N; ++k) {
            uint64_t f = 0, m = 0;
            const int end = std::min(w, 64 * (k + 1));
            int j = 64 * k;
            if constexpr (std::endian::native == std::endian::little) {
                // Eight pixels at a time.
                for (; j + 8 <= end; j += 8) {
                    uint64_t v;
                    std::memcpy(&v, r + j, 8);
                    const uint64_t stop = ZeroBytes(v ^ Bytes(kBlobLight)) | ZeroBytes(v ^ Bytes(kBlobFilled));
                    f |= PackFlags(~stop & 0x8080808080808080ull) << (j - 64 * k);
                    m |= PackFlags(ZeroBytes(v ^ Bytes(kBlobMark))) << (j - 64 * k);
                }
                // The last pixels of the word as the eight that end there
                // (flags already set are set again, to the same values): the
                // read stays inside the window row.
                if (j < end && end >= 8) {
                    const int g = end - 8;
                    uint64_t v;
                    std::memcpy(&v, r + g, 8);
                    const uint64_t stop = ZeroBytes(v ^ Bytes(kBlobLight)) | ZeroBytes(v ^ Bytes(kBlobFilled));
                    const uint64_t fg = PackFlags(~stop & 0x8080808080808080ull);
                    const uint64_t mg = PackFlags(ZeroBytes(v ^ Bytes(kBlobMark)));
                    if (g >= 64 * k) {
                        f |= fg << (g - 64 * k);
                        m |= mg << (g - 64 * k);
                    } else {
                        f |= fg >> (64 * k - g);
                        m |= mg >> (64 * k - g);
                    }
                    j = end;
                }
            }
            for (; j < end; ++j) {
                f |= static_cast<uint64_t>(r[j] != kBlobLight && r[j] != kBlobFilled) << (j - 64 * k);
                m |= static_cast<uint64_t>(r[j] == kBlobMark) << (j - 64 * k);
            }
            fillable[k] = f;
            marks[k] = m;
        }
    }

    // The filled pixels written as one word where the eight lie inside the
    // window.
    void Store(int i, int k, uint64_t f) {
        uint8_t* r = Row(i);
        for (int g = 0; g < 8; ++g) {
            const unsigned bits = static_cast<unsigned>(f >> (8 * g)) & 0xFF;
            if (bits == 0) continue;
            uint8_t* const p = r + 64 * k + 8 * g;
            if (std::endian::native == std::endian::little && 64 * k + 8 * g + 8 <= w_) {
                const uint64_t mask = kByteTables.bytes[bits];
                uint64_t v;
                std::memcpy(&v, p, 8);
                v = (v & ~mask) | (Bytes(kBlobFilled) & mask);
                std::memcpy(p, &v, 8);
            } else {
                for (unsigned b = bits; b != 0; b &= b - 1) p[std::countr_zero(b)] = kBlobFilled;
            }
        }
    }

private:
    uint8_t* Row(int i) const {
        return work_ + static_cast<size_t>(y0_ + i) * static_cast<size_t>(stride_) + static_cast<size_t>(x0_);
    }
    uint8_t* work_;
    int stride_, x0_, y0_, w_;
};

template <int N>
BlobStats FillBytes(uint8_t* work, int stride, int x, int y, const BlobWindow& window) {
    ByteRows<N> rows(work, stride, window);
    return blob_words::FillWords<N>(rows, x, y, window);
}

}  // namespace

BlobStats FillBlobBits(uint8_t* work, int stride, int x, int y, const BlobWindow& window) {
    const int w = window.x1 - window.x0 + 1;
    if (w <= 64) return FillBytes<1>(work, stride, x, y, window);
    if (w <= 128) return FillBytes<2>(work, stride, x, y, window);
    return FillBytes<4>(work, stride, x, y, window);
}

}  // namespace hx
