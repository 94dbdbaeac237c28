#include "decoders/qr/qr_fill_reach.h"

#include "decoders/framework/bit_runs.h"

#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vellum::qr {

FillReach::~FillReach() {
    std::free(plane_);
    std::free(made_);
    std::free(rows_);
}

bool FillReach::Prepare(const uint8_t* image, int width, int height, int stride) {
    ready_ = false;
    image_ = image;
    width_ = width;
    height_ = height;
    stride_ = stride;
    pitch_ = (static_cast<size_t>(width) + 63) / 64 + 2;
    const size_t words = pitch_ * static_cast<size_t>(height);
    if (words > planeWords_) {
        std::free(plane_);
        plane_ = static_cast<uint64_t*>(std::malloc(words * sizeof(uint64_t)));
        planeWords_ = plane_ != nullptr ? words : 0;
        if (plane_ == nullptr) return false;
    }
    if (static_cast<size_t>(height) > madeRows_) {
        std::free(made_);
        made_ = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(height)));
        madeRows_ = made_ != nullptr ? static_cast<size_t>(height) : 0;
        if (made_ == nullptr) return false;
    }
    return true;
}

bool FillReach::MakeRow(int y) {
    made_[y] = 1;
    bool twoValued = true;
    const uint8_t* row = image_ + static_cast<size_t>(y) * stride_;
    uint64_t* bits = plane_ + static_cast<size_t>(y) * pitch_;
    const size_t full = static_cast<size_t>(width_) / 64;  // whole words of a row
    size_t k = 0;
#if defined(__SSE2__)
    // Each whole word from four sixteen-pixel masks, stored at once;
    // `twoValuedLanes` keeps the lanes where every pixel is 0 or 255.
    const __m128i zero = _mm_setzero_si128(), white = _mm_set1_epi8(-1);
    __m128i twoValuedLanes = white;
    for (; k < full; ++k) {
        uint64_t word = 0;
        for (int q = 0; q < 4; ++q) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 64 * k + 16 * q));
            const __m128i dark = _mm_cmpeq_epi8(v, zero);
            twoValuedLanes = _mm_and_si128(twoValuedLanes, _mm_or_si128(dark, _mm_cmpeq_epi8(v, white)));
            word |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(dark))) << (16 * q);
        }
        bits[k] = word;
    }
    if (_mm_movemask_epi8(twoValuedLanes) != 0xffff) twoValued = false;
#endif
    for (size_t w = k; w < pitch_; ++w) bits[w] = 0;
    for (int x = static_cast<int>(64 * k); x < width_; ++x) {
        if (row[x] != 0 && row[x] != 255) twoValued = false;
        if (row[x] == 0) bits[x >> 6] |= uint64_t{1} << (x & 63);
    }
    if (!twoValued) mixed_ = true;
    return twoValued;
}

bool FillReach::Build(const uint8_t* image, int width, int height, int stride) {
    if (!Prepare(image, width, height, stride)) return false;
    onDemand_ = false;
    mixed_ = false;
    for (int y = 0; y < height; ++y) MakeRow(y);
    ready_ = !mixed_;
    return ready_;
}

bool FillReach::BuildOnDemand(const uint8_t* image, int width, int height, int stride) {
    if (!Prepare(image, width, height, stride)) return false;
    std::memset(made_, 0, static_cast<size_t>(height));
    onDemand_ = true;
    mixed_ = false;
    ready_ = true;
    return true;
}

// Bits x0 .. x0 + n - 1 of row y (n <= 64, x0 > -64), pixels outside the
// image clear.
uint64_t FillReach::RowBits(int y, int x0, int n) {
    if (y < 0 || y >= height_ || n <= 0) return 0;
    if (!made_[y]) MakeRow(y);
    const uint64_t* row = plane_ + static_cast<size_t>(y) * pitch_;
    const uint64_t mask = n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1;
    if (x0 < 0) {
        const int skip = -x0;
        if (skip >= n) return 0;
        return (row[0] << skip) & mask;
    }
    if (x0 >= width_) return 0;
    const size_t q = static_cast<size_t>(x0) >> 6;
    const int s = x0 & 63;
    uint64_t bits = row[q] >> s;
    if (s != 0) bits |= row[q + 1] << (64 - s);
    return bits & mask;
}

namespace {

// A window row: 64 bits, or 128 for windows up to twice as wide.
using Wide = unsigned __int128;

template <typename Row>
constexpr int kRowBits = static_cast<int>(8 * sizeof(Row));

// The dark runs holding a seed (GrowAlongRuns) for rows of at most `width` bits: the lower spread stops at the
// first step that covers the row.
template <typename Row>
inline Row CloseRunsWithin(Row seeds, Row dark, int width) {
    // A 64-bit row takes all six steps without a branch: fewer instructions
    // than the loop's tests on the narrowest windows already.
    if constexpr (sizeof(Row) == 8) return GrowAlongRuns(seeds, dark);
    // Towards higher bits: a seed's carry runs through the dark bits above
    // it and stops past the run's top.
    const Row up = (((dark + seeds) ^ dark) | seeds) & dark;
    Row gen = seeds, pro = dark;
    for (int step = 1;; step *= 2) {
        gen |= pro & (gen >> step);
        if (2 * step >= width || 2 * step >= kRowBits<Row>) break;
        pro &= pro >> step;
    }
    return up | gen;
}

template <typename Row>
inline Row Spread(Row bits) { return bits | (bits << 1) | (bits >> 1); }

}  // namespace

template <typename Row, bool onDemand>
FillReach::Answer FillReach::ReachesIn(int ox, int oy, int ww, int wh, int seedX, int seedY) {
    const size_t need = 2 * static_cast<size_t>(wh) * sizeof(Row);
    if (need > rowBytes_) {
        std::free(rows_);
        rows_ = std::malloc(need);
        rowBytes_ = rows_ != nullptr ? need : 0;
        if (rows_ == nullptr) return kUnknown;
    }
    Row* dark = static_cast<Row*>(rows_);
    Row* reached = dark + wh;
    const Row one = 1;
    const Row mask = ww >= kRowBits<Row> ? ~Row{0} : (one << ww) - 1;
    const bool inner = ox >= 0 && oy >= 0 && ox + ww <= width_ && oy + wh <= height_;
    const size_t q = inner ? static_cast<size_t>(ox) >> 6 : 0;
    const int shift = ox & 63;
    // Window row y of the plane (the plane's rows have two clear words past
    // the image, so the words read past a window's end are there).
    auto word = [&](const uint64_t* row, size_t k) {
        return (row[k] >> shift) | ((row[k + 1] << (63 - shift)) << 1);
    };
    auto load = [&](int y) -> Row {
        if (inner) {
            if constexpr (onDemand)
                if (!made_[oy + y]) MakeRow(oy + y);
            const uint64_t* row = plane_ + static_cast<size_t>(oy + y) * pitch_ + q;
            Row bits = word(row, 0);
            if constexpr (sizeof(Row) > 8) bits |= static_cast<Row>(word(row, 1)) << 64;
            return bits & mask;
        }
        Row bits = RowBits(oy + y, ox, ww < 64 ? ww : 64);
        if constexpr (sizeof(Row) > 8)
            if (ww > 64) bits |= static_cast<Row>(RowBits(oy + y, ox + 64, ww - 64)) << 64;
        return bits;
    };
    const Row seed = one << seedX;
    const Row frame = one | (one << (ww - 1));
    dark[seedY] = load(seedY);
    if ((dark[seedY] & seed) == 0) return kUnknown;
    reached[seedY] = CloseRunsWithin(seed, dark[seedY], ww);
    if (seedY == 0 || seedY == wh - 1 || (reached[seedY] & frame) != 0) return kYes;
    // Straight down, then straight up from the seed's row, each row taking
    // the dark runs that touch the reached ones of the row before it
    // (diagonals included): on noise and texture one of the two mostly
    // meets the border. The rows read are lo .. hi.
    int lo = seedY, hi = seedY;
    for (Row prev = reached[seedY]; hi + 1 < wh && prev != 0;) {
        const int y = ++hi;
        dark[y] = load(y);
        const Row seeds = Spread(prev) & dark[y];
        prev = seeds == 0 ? Row{0} : CloseRunsWithin(seeds, dark[y], ww);
        reached[y] = prev;
        if (prev != 0 && (y == wh - 1 || (prev & frame) != 0)) return kYes;
    }
    for (Row prev = reached[seedY]; lo > 0 && prev != 0;) {
        const int y = --lo;
        dark[y] = load(y);
        const Row seeds = Spread(prev) & dark[y];
        prev = seeds == 0 ? Row{0} : CloseRunsWithin(seeds, dark[y], ww);
        reached[y] = prev;
        if (prev != 0 && (y == 0 || (prev & frame) != 0)) return kYes;
    }
    for (int y = 0; y < lo; ++y) {
        dark[y] = load(y);
        reached[y] = 0;
    }
    for (int y = hi + 1; y < wh; ++y) {
        dark[y] = load(y);
        reached[y] = 0;
    }
    // Sweeps down and up over the whole window until a pair of sweeps adds
    // nothing.
    for (;;) {
        bool grew = false;
        for (int y = 1; y < wh; ++y) {
            const Row seeds = Spread(reached[y - 1]) & dark[y] & ~reached[y];
            if (seeds == 0) continue;
            reached[y] = CloseRunsWithin(seeds | reached[y], dark[y], ww);
            if (y == wh - 1 || (reached[y] & frame) != 0) return kYes;
            grew = true;
        }
        for (int y = wh - 2; y >= 0; --y) {
            const Row seeds = Spread(reached[y + 1]) & dark[y] & ~reached[y];
            if (seeds == 0) continue;
            reached[y] = CloseRunsWithin(seeds | reached[y], dark[y], ww);
            if (y == 0 || (reached[y] & frame) != 0) return kYes;
            grew = true;
        }
        if (!grew) return kNo;
    }
}

FillReach::Answer FillReach::Reaches(int ox, int oy, int ww, int wh, int seedX, int seedY) {
    if (!ready_ || ww > kMaxWindowWidth || ww < 1 || wh < 1 || seedX < 0 || seedX >= ww || seedY < 0 || seedY >= wh)
        return kUnknown;
    if (!onDemand_)
        return ww <= 64 ? ReachesIn<uint64_t, false>(ox, oy, ww, wh, seedX, seedY)
                        : ReachesIn<Wide, false>(ox, oy, ww, wh, seedX, seedY);
    // A row made for this answer that holds other values than 0 and 255
    // turns the plane off: this answer and every later one are kUnknown.
    const Answer a = ww <= 64 ? ReachesIn<uint64_t, true>(ox, oy, ww, wh, seedX, seedY)
                              : ReachesIn<Wide, true>(ox, oy, ww, wh, seedX, seedY);
    if (mixed_) {
        ready_ = false;
        return kUnknown;
    }
    return a;
}

}  // namespace vellum::qr
