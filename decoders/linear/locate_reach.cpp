// Whether any region of a vertical-edge map spans the least extent, by
// floods over rows of bits.
//
// A region whose rows run from minY to maxY >= minY + minSpan holds a pixel
// on every row between; with B = (minSpan + 1) / 2 some multiple g of B has
// minY <= g and g + B <= maxY, and the region's path from row g to row
// g + B, taken from its last pixel on row g on, stays within those rows.
// So every such region is reached from row g by a flood kept within rows
// g .. g + B. Regions spanning minSpan columns are found the same way in
// the map's columns: the bits turned by a quarter (64 x 64 blocks
// transposed), where a row's pixels may be neighbours. A region that
// reaches the far side of a band is flooded whole and measured: a wide one
// ends the test, a narrower one is cleared from the bits and the band is
// flooded again.
//
// A flood's row takes the pixels next to (x - 1 .. x + 1) its pixels in the
// rows above and below, and (in the turned bits) the pixels beside its own
// until it grows no more. Sweeps down and up alternate, each row recomputed
// only where a row beside it changed, until a sweep changes nothing. In the
// map itself no two edge pixels of a row are neighbours (row maxima).
#include "decoders/linear/locate_reach.h"

#include "decoders/framework/bit_runs.h"
#include "decoders/framework/bit_words.h"

#include <bit>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__SANITIZE_THREAD__)
#include <immintrin.h>
#define VELLUM_REACH_AVX2 1
#endif

namespace vellum::linear {

namespace {

// Sides of at most 32767 pixels (as the decoder takes): rows of at most 512
// words, kept on the stack with one more each side.
constexpr int32_t kMostSide = 32767;
constexpr int32_t kMostWords = (kMostSide + 63) / 64 + 2;

}  // namespace

bool EdgeBitRowsAllocate(EdgeBitRows* rows, int32_t width, int32_t height) {
    EdgeBitRowsFree(rows);
    if (width <= 0 || height <= 0) return true;
    if (width > kMostSide || height > kMostSide) return false;
    const int32_t nw = (width + 63) / 64;
    rows->words = static_cast<uint64_t*>(
        std::malloc(sizeof(uint64_t) * static_cast<size_t>(nw) * static_cast<size_t>(height)));
    if (rows->words == nullptr) return false;
    rows->width = width;
    rows->height = height;
    rows->wordsPerRow = nw;
    return true;
}

void EdgeBitRowsFree(EdgeBitRows* rows) {
    std::free(rows->words);
    *rows = EdgeBitRows{};
}

namespace {

#if defined(VELLUM_REACH_AVX2)
// Whole words of 64 bytes, two 32-byte compares each; returns the words done.
__attribute__((target("avx2"))) int32_t WholeWordsAvx2(const uint8_t* row, int32_t words, uint64_t* out) {
    const __m256i zero = _mm256_setzero_si256();
    for (int32_t k = 0; k < words; ++k) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 64 * k));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 64 * k + 32));
        const auto ca = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, zero)));
        const auto cb = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b, zero)));
        out[k] = ~(static_cast<uint64_t>(ca) | (static_cast<uint64_t>(cb) << 32));
    }
    return words;
}

bool HasAvx2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}
#endif

// Whole planes of words cleared and copied a kilobyte at a time: the C
// library's string instructions for long blocks cost an instruction per
// byte in the instruction counts that measure this stage.
void ZeroWords(uint64_t* p, size_t n) {
    for (size_t k = 0; k < n; k += 128) std::memset(p + k, 0, sizeof(uint64_t) * (n - k < 128 ? n - k : 128));
}

void CopyWords(uint64_t* to, const uint64_t* from, size_t n) {
    for (size_t k = 0; k < n; k += 128)
        std::memcpy(to + k, from + k, sizeof(uint64_t) * (n - k < 128 ? n - k : 128));
}

// side[1 + i] = a[i] | b[i] (either may be null), side[0] = side[nw + 1] = 0.
inline void SideWords(const uint64_t* __restrict a, const uint64_t* __restrict b, int32_t nw,
                      uint64_t* __restrict side) {
    side[0] = side[nw + 1] = 0;
    if (a != nullptr && b != nullptr)
        for (int32_t i = 0; i < nw; ++i) side[i + 1] = a[i] | b[i];
    else if (a != nullptr || b != nullptr)
        std::memcpy(side + 1, a != nullptr ? a : b, sizeof(uint64_t) * static_cast<size_t>(nw));
    else
        std::memset(side + 1, 0, sizeof(uint64_t) * static_cast<size_t>(nw));
}

// The pixels next to (x - 1 .. x + 1) those of side (as SideWords made it).
inline uint64_t Near(const uint64_t* side, int32_t i) {
    const uint64_t s = side[i + 1];
    return s | (s << 1) | (s >> 1) | (side[i] >> 63) | (side[i + 2] << 63);
}

}  // namespace

void EdgeBitRowFromBytes(const uint8_t* row, int32_t y, EdgeBitRows* rows) {
    const int32_t w = rows->width, nw = rows->wordsPerRow;
    uint64_t* out = rows->words + static_cast<size_t>(y) * static_cast<size_t>(nw);
    int32_t k = 0;
#if defined(VELLUM_REACH_AVX2)
    if (HasAvx2()) k = WholeWordsAvx2(row, w / 64, out);
#endif
    for (; k < nw; ++k) {
        const int32_t x0 = k * 64;
        out[k] = NonZeroBits(row + x0, w - x0 < 64 ? w - x0 : 64);
    }
}

void EdgeBitRowClear(int32_t y, EdgeBitRows* rows) {
    std::memset(rows->words + static_cast<size_t>(y) * static_cast<size_t>(rows->wordsPerRow), 0,
                sizeof(uint64_t) * static_cast<size_t>(rows->wordsPerRow));
}

void EdgeBitRowsSettleMap(const EdgeBitRows& bits, bool clearLone, uint8_t* map, size_t rowStep) {
    const int32_t nw = bits.wordsPerRow;
    for (int32_t y = 0; y < bits.height; ++y) {
        const uint64_t* row = bits.words + static_cast<size_t>(y) * static_cast<size_t>(nw);
        uint8_t* bytes = map + static_cast<size_t>(y) * rowStep;
        uint64_t any = 0;
        for (int32_t i = 0; i < nw; ++i) any |= row[i];
        if (any == 0) {
            std::memset(bytes, 0, static_cast<size_t>(bits.width));
            continue;
        }
        // Rows with a pixel lie between the first and the last.
        if (!clearLone || y == 0 || y + 1 == bits.height) continue;
        uint64_t side[kMostWords];
        SideWords(row - nw, row + nw, nw, side);
        for (int32_t i = 0; i < nw; ++i)
            for (uint64_t lone = row[i] & ~Near(side, i); lone != 0; lone &= lone - 1)
                bytes[i * 64 + std::countr_zero(lone)] = 0;
    }
}

void EdgeBitRowsFromMap(const uint8_t* map, size_t rowStep, EdgeBitRows* rows) {
    for (int32_t y = 0; y < rows->height; ++y)
        EdgeBitRowFromBytes(map + static_cast<size_t>(y) * rowStep, y, rows);
}

namespace {

constexpr int32_t kMaxSweeps = 64;    // sweeps of one flood before the test gives up
constexpr int32_t kMaxRefloods = 64;  // regions that reached across and proved narrow

enum class Grown { kStill, kReached, kWide, kGaveUp };

struct Flood {
    uint64_t* map = nullptr;   // the edge pixels, narrow regions cleared as they are found
    uint64_t* bits = nullptr;  // the flood; clear between floods
    uint8_t* before = nullptr;  // rows changed in the last sweep (index y + 1)
    uint8_t* now = nullptr;     // rows changed in this sweep (index y + 1)
    int32_t width = 0, height = 0, nw = 0, minSpan = 0;
    bool inRow = false;  // a row's pixels may be neighbours

    uint64_t* Row(uint64_t* plane, int32_t y) const {
        return plane + static_cast<size_t>(y) * static_cast<size_t>(nw);
    }
};

// Which rows a flood may hold and when it stops.
struct Limits {
    int32_t top = 0, bottom = 0;  // rows the flood may hold
    int32_t targetRow = -1;       // reaching this row stops it
    bool measure = false;         // stop once it spans minSpan (kWide)
};

struct Span {
    int32_t minX, maxX, minY, maxY;
    void Add(int32_t y, const uint64_t* row, int32_t nw) {
        minY = y < minY ? y : minY;
        maxY = y > maxY ? y : maxY;
        for (int32_t i = 0; i < nw; ++i)
            if (row[i] != 0) {
                const int32_t x = i * 64 + std::countr_zero(row[i]);
                minX = x < minX ? x : minX;
                break;
            }
        for (int32_t i = nw - 1; i >= 0; --i)
            if (row[i] != 0) {
                const int32_t x = i * 64 + 63 - std::countl_zero(row[i]);
                maxX = x > maxX ? x : maxX;
                break;
            }
    }
};

// Row y of the flood takes its map pixels next to the flood's pixels of the
// rows above (up) and below (down, either may be null); true if it grew.
inline bool GrowRow(uint64_t* __restrict f, const uint64_t* __restrict map,
                    const uint64_t* __restrict up, const uint64_t* __restrict down, int32_t nw) {
    uint64_t side[kMostWords];
    SideWords(up, down, nw, side);
    uint64_t grew = 0;
    for (int32_t i = 0; i < nw; ++i) {
        const uint64_t take = map[i] & Near(side, i) & ~f[i];
        f[i] |= take;
        grew |= take;
    }
    return grew != 0;
}

// The runs of the row's map pixels (neighbours within the row) that hold a
// pixel of the flood (the flood holds map pixels only), whole: within each
// word, then across the word boundaries upwards and downwards (a run that
// crosses a boundary is one run).
inline void GrowAlongRow(uint64_t* __restrict f, const uint64_t* __restrict map, int32_t nw) {
    for (int32_t i = 0; i < nw; ++i) f[i] = GrowAlongRuns(f[i], map[i]);
    for (int32_t i = 0; i + 1 < nw; ++i)
        if ((f[i] >> 63) != 0 && (map[i + 1] & 1) != 0 && (f[i + 1] & 1) == 0)
            f[i + 1] = GrowAlongRuns(f[i + 1] | 1, map[i + 1]);
    for (int32_t i = nw - 1; i > 0; --i)
        if ((f[i] & 1) != 0 && (map[i - 1] >> 63) != 0 && (f[i - 1] >> 63) == 0)
            f[i - 1] = GrowAlongRuns(f[i - 1] | (uint64_t{1} << 63), map[i - 1]);
}

// Grows the flood (its rows in `before` marked as changed) within the
// limits until a sweep changes nothing, it reaches what stops it, or it
// takes too many sweeps. span holds the flood's span so far (measure).
Grown Grow(Flood& fl, const Limits& lim, Span* span) {
    const int32_t nw = fl.nw;
    Grown result = Grown::kGaveUp;
    for (int32_t sweep = 0; sweep < kMaxSweeps; ++sweep) {
        const bool down = sweep % 2 == 0;
        std::memset(fl.now + lim.top + 1, 0, static_cast<size_t>(lim.bottom - lim.top + 1));
        bool changed = false;
        const int32_t step = down ? 1 : -1;
        const int32_t first = down ? lim.top : lim.bottom, last = down ? lim.bottom : lim.top;
        for (int32_t y = first;; y += step) {
            // The row beside it in the direction swept from changed in this
            // sweep or the last; the other one in the last sweep.
            const int32_t from = y - step, to = y + step;
            if ((fl.now[from + 1] | fl.before[from + 1] | fl.before[to + 1]) != 0) {
                const uint64_t* up = y > lim.top ? fl.Row(fl.bits, y - 1) : nullptr;
                const uint64_t* below = y < lim.bottom ? fl.Row(fl.bits, y + 1) : nullptr;
                uint64_t* f = fl.Row(fl.bits, y);
                const bool grew = GrowRow(f, fl.Row(fl.map, y), up, below, nw);
                if (grew && fl.inRow) GrowAlongRow(f, fl.Row(fl.map, y), nw);
                if (grew) {
                    fl.now[y + 1] = 1;
                    changed = true;
                    if (lim.measure) {
                        span->Add(y, f, nw);
                        if (span->maxX - span->minX >= fl.minSpan || span->maxY - span->minY >= fl.minSpan) {
                            result = Grown::kWide;
                            break;
                        }
                    }
                    if (y == lim.targetRow) {
                        result = Grown::kReached;
                        break;
                    }
                }
            }
            if (y == last) break;
        }
        if (result != Grown::kGaveUp) break;
        uint8_t* t = fl.before;
        fl.before = fl.now;
        fl.now = t;
        if (!changed) {
            result = Grown::kStill;
            break;
        }
    }
    std::memset(fl.before + lim.top + 1, 0, static_cast<size_t>(lim.bottom - lim.top + 1));
    std::memset(fl.now + lim.top + 1, 0, static_cast<size_t>(lim.bottom - lim.top + 1));
    return result;
}

void ClearRows(Flood& fl, int32_t top, int32_t bottom) {
    ZeroWords(fl.Row(fl.bits, top), static_cast<size_t>(fl.nw) * static_cast<size_t>(bottom - top + 1));
}

// Floods the region of pixel (x, y) whole. True if it spans minSpan (or
// the flood gave up); otherwise its pixels are cleared from the map.
bool RegionIsWide(Flood& fl, int32_t x, int32_t y) {
    const uint64_t bit = uint64_t{1} << (x % 64);
    uint64_t* seedRow = fl.Row(fl.bits, y);
    seedRow[x / 64] = bit;
    if (fl.inRow) GrowAlongRow(seedRow, fl.Row(fl.map, y), fl.nw);
    fl.before[y + 1] = 1;
    Span span{x, x, y, y};
    span.Add(y, seedRow, fl.nw);
    if (span.maxX - span.minX >= fl.minSpan) return true;
    Limits lim;
    lim.top = 0;
    lim.bottom = fl.height - 1;
    lim.measure = true;
    const Grown g = Grow(fl, lim, &span);
    if (g != Grown::kStill) return true;
    for (int32_t r = span.minY; r <= span.maxY; ++r) {
        uint64_t* f = fl.Row(fl.bits, r);
        uint64_t* m = fl.Row(fl.map, r);
        for (int32_t i = 0; i < fl.nw; ++i) {
            m[i] &= ~f[i];
            f[i] = 0;
        }
    }
    return false;
}

// Rows g .. g + b: true where a region crossing them may be wide.
bool BandMayHoldSpan(Flood& fl, int32_t g, int32_t b, uint64_t* seeds, int32_t* refloods) {
    const int32_t nw = fl.nw;
    for (;;) {
        const uint64_t* top = fl.Row(fl.map, g);
        uint64_t any = 0;
        for (int32_t i = 0; i < nw; ++i) any |= top[i];
        if (any == 0) return false;
        std::memcpy(fl.Row(fl.bits, g), top, sizeof(uint64_t) * static_cast<size_t>(nw));
        fl.before[g + 1] = 1;
        Limits lim;
        lim.top = g;
        lim.bottom = g + b;
        lim.targetRow = g + b;
        const Grown grown = Grow(fl, lim, nullptr);
        if (grown == Grown::kGaveUp) return true;
        std::memcpy(seeds, fl.Row(fl.bits, g + b), sizeof(uint64_t) * static_cast<size_t>(nw));
        ClearRows(fl, g, g + b);
        if (grown == Grown::kStill) return false;
        // Each pixel reached on the far row: its region, unless a region
        // flooded before held it.
        for (int32_t i = 0; i < nw; ++i)
            for (uint64_t s = seeds[i]; s != 0; s &= s - 1) {
                const int32_t x = i * 64 + std::countr_zero(s);
                if ((fl.Row(fl.map, g + b)[i] & (s & -s)) == 0) continue;
                if (++*refloods > kMaxRefloods || RegionIsWide(fl, x, g + b)) return true;
            }
    }
}

// One pass over the bits: whether a row holds two neighbours, the longest
// run of rows holding a pixel and the longest run of columns holding one
// (the rows' bits or-ed, into columns).
bool LookOver(const EdgeBitRows& rows, uint64_t* columns, uint8_t* rowHeld, int32_t* rowRun,
              int32_t* columnRun) {
    const int32_t nw = rows.wordsPerRow;
    std::memset(columns, 0, sizeof(uint64_t) * static_cast<size_t>(nw));
    uint64_t touching = 0;
    int32_t run = 0, longest = 0;
    for (int32_t y = 0; y < rows.height; ++y) {
        const uint64_t* r = rows.words + static_cast<size_t>(y) * static_cast<size_t>(nw);
        uint64_t any = 0;
        for (int32_t i = 0; i < nw; ++i) any |= r[i];
        rowHeld[y] = any != 0;
        if (any == 0) {
            run = 0;
            continue;
        }
        uint64_t carry = 0;
        for (int32_t i = 0; i < nw; ++i) {
            touching |= r[i] & ((r[i] << 1) | carry);
            carry = r[i] >> 63;
            columns[i] |= r[i];
        }
        ++run;
        longest = run > longest ? run : longest;
    }
    *rowRun = longest;
    run = longest = 0;
    for (int32_t i = 0; i < nw; ++i) {
        uint64_t c = columns[i];
        const int32_t bitsHere = rows.width - 64 * i < 64 ? rows.width - 64 * i : 64;
        for (int32_t k = 0; k < bitsHere;) {
            if (((c >> k) & 1) == 0) {
                const uint64_t rest = c >> k;
                const int32_t skip = rest == 0 ? bitsHere - k : std::countr_zero(rest);
                run = 0;
                k += skip;
                continue;
            }
            const uint64_t rest = ~(c >> k);
            const int32_t ones = rest == 0 ? 64 - k : std::countr_zero(rest);
            const int32_t take = ones < bitsHere - k ? ones : bitsHere - k;
            run += take;
            longest = run > longest ? run : longest;
            k += take;
        }
    }
    *columnRun = longest;
    return touching == 0;
}

// The bits of rows turned by a quarter: row x of turned holds column x of
// rows (bit y), 64 x 64 blocks at a time.
void Turn(const EdgeBitRows& rows, EdgeBitRows* turned) {
    const int32_t nw = rows.wordsPerRow, tw = turned->wordsPerRow;
    uint64_t a[64];
    for (int32_t by = 0; by < tw; ++by)
        for (int32_t bx = 0; bx < nw; ++bx) {
            uint64_t any = 0;
            for (int32_t r = 0; r < 64; ++r) {
                const int32_t y = by * 64 + r;
                a[r] = y < rows.height ? rows.words[static_cast<size_t>(y) * static_cast<size_t>(nw) + static_cast<size_t>(bx)] : 0;
                any |= a[r];
            }
            if (any != 0) Transpose64(a);
            for (int32_t c = 0; c < 64; ++c) {
                const int32_t x = bx * 64 + c;
                if (x >= rows.width) break;
                turned->words[static_cast<size_t>(x) * static_cast<size_t>(tw) + static_cast<size_t>(by)] = a[c];
            }
        }
}

// Every band of the plane: true where a region crossing one may be wide.
// A band with a clear line (held[y] == 0) is crossed by nothing.
bool BandsMayHoldSpan(Flood& fl, int32_t b, const uint8_t* held, uint64_t* seeds, int32_t* refloods) {
    // From the middle band outwards, where a symbol is most often found
    // (the answer does not depend on the order, only the work done).
    const int32_t bands = (fl.height - 1) / b;
    for (int32_t k = 0; k <= 2 * bands; ++k) {
        const int32_t step = (k + 1) / 2;
        const int32_t band = (bands - 1) / 2 + (k % 2 == 1 ? -step : step);
        if (band < 0 || band >= bands) continue;
        const int32_t g = band * b;
        bool clear = false;
        for (int32_t y = g; y <= g + b && !clear; ++y) clear = held[y] == 0;
        if (!clear && BandMayHoldSpan(fl, g, b, seeds, refloods)) return true;
    }
    return false;
}

}  // namespace

bool EdgeMapMayHoldSpan(const EdgeBitRows& map, int32_t minSpan) {
    if (map.words == nullptr || map.width <= 0 || map.height <= 0) return false;
    if (minSpan < 3) return true;
    // A copy: the floods clear narrow regions from it.
    EdgeBitRows copy;
    if (!EdgeBitRowsAllocate(&copy, map.width, map.height)) return true;
    CopyWords(copy.words, map.words, static_cast<size_t>(map.wordsPerRow) * static_cast<size_t>(map.height));
    EdgeBitRows* rows = &copy;
    const int32_t b = (minSpan + 1) / 2;
    const int32_t turnedWords = (rows->height + 63) / 64;
    const size_t rowWords = static_cast<size_t>(rows->wordsPerRow) * static_cast<size_t>(rows->height);
    const size_t columnWords = static_cast<size_t>(turnedWords) * static_cast<size_t>(rows->width);
    const size_t most = rowWords > columnWords ? rowWords : columnWords;
    const size_t lines = static_cast<size_t>(rows->height > rows->width ? rows->height : rows->width);
    const size_t widest = static_cast<size_t>(rows->wordsPerRow > turnedWords ? rows->wordsPerRow : turnedWords);
    auto* bits = static_cast<uint64_t*>(std::malloc(sizeof(uint64_t) * most));
    auto* flags = static_cast<uint8_t*>(std::malloc(3 * (lines + 2)));
    if (flags != nullptr) std::memset(flags, 0, 2 * (lines + 2));
    uint8_t* held = flags != nullptr ? flags + 2 * (lines + 2) : nullptr;
    auto* seeds = static_cast<uint64_t*>(std::malloc(sizeof(uint64_t) * 2 * widest));
    EdgeBitRows turned;
    bool may = true;
    int32_t rowRun = 0, columnRun = 0;
    // Out of memory, or two neighbours in a row: may.
    if (bits != nullptr && flags != nullptr && seeds != nullptr && LookOver(*rows, seeds, held, &rowRun, &columnRun)) {
        ZeroWords(bits, most);
        int32_t refloods = 0;
        Flood fl;
        fl.bits = bits;
        fl.before = flags;
        fl.now = flags + lines + 2;
        fl.minSpan = minSpan;
        fl.map = rows->words;
        fl.width = rows->width;
        fl.height = rows->height;
        fl.nw = rows->wordsPerRow;
        // A region spanning minSpan rows holds a pixel on minSpan + 1 rows
        // in a row; one spanning minSpan columns likewise.
        may = rowRun > minSpan && BandsMayHoldSpan(fl, b, held, seeds + widest, &refloods);
        // The columns, turned once the rows have shed the narrow regions
        // that crossed a band.
        if (!may && columnRun > minSpan) {
            if (!EdgeBitRowsAllocate(&turned, rows->height, rows->width)) {
                may = true;  // no memory for the columns
            } else {
                Turn(*rows, &turned);
                fl.map = turned.words;
                fl.width = turned.width;
                fl.height = turned.height;
                fl.nw = turned.wordsPerRow;
                fl.inRow = true;
                // The columns holding a pixel, from the rows or-ed (the
                // first words of seeds).
                for (int32_t x = 0; x < turned.height; ++x) held[x] = (seeds[x / 64] >> (x % 64)) & 1;
                may = BandsMayHoldSpan(fl, b, held, seeds + widest, &refloods);
            }
        }
    }
    EdgeBitRowsFree(&turned);
    EdgeBitRowsFree(&copy);
    std::free(bits);
    std::free(flags);
    std::free(seeds);
    return may;
}

}  // namespace vellum::linear
