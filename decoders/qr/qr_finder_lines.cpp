// The line primitives of the finder scan: the column strips' transpose and
// the run lengths of a row or column.
#include "decoders/qr/qr_finder.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#if defined(__x86_64__) && defined(__GNUC__)
#define VELLUM_QR_RUNS_BMI 1
#include <immintrin.h>
#endif

namespace vellum::qr {

namespace {

// Columns x0 .. x0 + 7 of rows y0 .. y0 + 7 into out (column k at out + k *
// rows): three rounds of byte, pair and quad swaps on 64-bit words.
void Transpose8x8(const uint8_t* image, int stride, int rows, int y0, uint8_t* out) {
    uint64_t r[8];
    for (int i = 0; i < 8; ++i) std::memcpy(&r[i], image + static_cast<size_t>(y0 + i) * stride, 8);
    for (int i = 0; i < 8; i += 2) {
        const uint64_t t = ((r[i] >> 8) ^ r[i + 1]) & 0x00ff00ff00ff00ffull;
        r[i + 1] ^= t;
        r[i] ^= t << 8;
    }
    constexpr int kPairs[4] = {0, 1, 4, 5};
    for (int i : kPairs) {
        const uint64_t t = ((r[i] >> 16) ^ r[i + 2]) & 0x0000ffff0000ffffull;
        r[i + 2] ^= t;
        r[i] ^= t << 16;
    }
    for (int i = 0; i < 4; ++i) {
        const uint64_t t = ((r[i] >> 32) ^ r[i + 4]) & 0x00000000ffffffffull;
        r[i + 4] ^= t;
        r[i] ^= t << 32;
    }
    for (int k = 0; k < 8; ++k) std::memcpy(out + static_cast<size_t>(k) * rows + y0, &r[k], 8);
}

#if defined(VELLUM_QR_RUNS_BMI)
bool HasAvx2Transpose() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}

// Thirty-two rows of sixteen columns from y on: rows y + i and y + 16 + i
// share a vector (low and high half), and the four rounds of the 16 x 16
// transpose, which stay within halves, transpose both blocks at once; column
// k's 32 bytes then lie in one vector. Returns the first row left.
__attribute__((target("avx2"))) int TransposeStrip32(const uint8_t* image, int stride, int rows, int y, uint8_t* out) {
    for (; y + 32 <= rows; y += 32) {
        __m256i r[16], t[16];
        for (int i = 0; i < 16; ++i)
            r[i] = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(image + static_cast<size_t>(y + 16 + i) * stride),
                                       reinterpret_cast<const __m128i*>(image + static_cast<size_t>(y + i) * stride));
        for (int round = 0; round < 4; ++round) {
            for (int i = 0; i < 8; ++i) {
                t[2 * i] = _mm256_unpacklo_epi8(r[i], r[i + 8]);
                t[2 * i + 1] = _mm256_unpackhi_epi8(r[i], r[i + 8]);
            }
            for (int i = 0; i < 16; ++i) r[i] = t[i];
        }
        for (int k = 0; k < 16; ++k)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + static_cast<size_t>(k) * rows + y), r[k]);
    }
    return y;
}
#endif

}  // namespace

void TransposeStrip(const uint8_t* image, int stride, int rows, int columns, uint8_t* out) {
    int y = 0;
#if defined(VELLUM_QR_RUNS_BMI)
    if (columns == 16 && HasAvx2Transpose()) y = TransposeStrip32(image, stride, rows, y, out);
#endif
#if defined(__SSE2__)
    // Sixteen rows of sixteen columns: interleaving rows i and i + 8 four
    // times over rotates each byte's (row, column) index by four bits, which
    // is the transpose.
    if (columns == 16) {
        for (; y + 16 <= rows; y += 16) {
            __m128i r[16], t[16];
            for (int i = 0; i < 16; ++i)
                r[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(image + static_cast<size_t>(y + i) * stride));
            for (int round = 0; round < 4; ++round) {
                for (int i = 0; i < 8; ++i) {
                    t[2 * i] = _mm_unpacklo_epi8(r[i], r[i + 8]);
                    t[2 * i + 1] = _mm_unpackhi_epi8(r[i], r[i + 8]);
                }
                for (int i = 0; i < 16; ++i) r[i] = t[i];
            }
            for (int k = 0; k < 16; ++k)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + static_cast<size_t>(k) * rows + y), r[k]);
        }
    }
#endif
    // The rows left: full groups of eight columns by 8 x 8 blocks, the rest
    // byte by byte.
    int groups = 0, blockEnd = y;
    if constexpr (std::endian::native == std::endian::little) {
        groups = columns / 8;
        if (groups > 0) blockEnd = y + (rows - y) / 8 * 8;
    }
    for (int g = 0; g < groups; ++g)
        for (int yy = y; yy < blockEnd; yy += 8)
            Transpose8x8(image + 8 * g, stride, rows, yy, out + static_cast<size_t>(8 * g) * rows);
    for (; y < rows; ++y) {
        const uint8_t* row = image + static_cast<size_t>(y) * stride;
        for (int k = y < blockEnd ? 8 * groups : 0; k < columns; ++k) out[static_cast<size_t>(k) * rows + y] = row[k];
    }
}

namespace {

#if defined(__SSE2__)
// Bit k: pixel k of the 64 at p is dark.
inline uint64_t Dark64(const uint8_t* p) {
    const __m128i zero = _mm_setzero_si128();
    uint64_t dark = 0;
    for (int q = 0; q < 4; ++q) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * q));
        dark |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)))) << (16 * q);
    }
    return dark;
}
#endif

#if defined(VELLUM_QR_RUNS_BMI)
bool g_bmiBlocks = true;

bool UseBmiBlocks() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("bmi") != 0 && __builtin_cpu_supports("popcnt") != 0;
    }();
    return has && g_bmiBlocks;
}

// The positions i + k of the set bits k of `changes`, lowest first, written
// four at a time from out (up to three entries past the last one). Inlined
// into the callers, it takes their instruction set (tzcnt under bmi).
[[gnu::always_inline]] inline void ListChanges(int32_t* out, int i, uint64_t changes) {
    while (changes != 0) {
        // The empty asm hides from the compiler that `changes` may have run
        // out inside the group, which it would otherwise test for with a
        // branch after each entry.
        for (int k = 0; k < 4; ++k) {
            out[k] = i + std::countr_zero(changes);
            changes &= changes - 1;
            asm("" : "+r"(changes));
        }
        out += 4;
    }
}

// The 64-pixel blocks from i while one fits before end, as RunLengths' plain
// block loop lists them, without a branch per run: the changes of a block
// are written four at a time (tzcnt of no change left is 64, a start past
// the block that the next block or the end overwrites or leaves unread, at
// most three entries past the last run), and the count comes from popcnt.
// Returns the next pixel; updates `below` and `runs`.
__attribute__((target("bmi,popcnt"))) int BmiBlocks(const uint8_t* line, int i, int end, uint32_t* below,
                                                    int32_t* runStarts, int* runs) {
    int32_t* out = runStarts + *runs + 1;
    uint64_t low = *below;
    for (; i + 64 <= end; i += 64) {
        const uint64_t dark = Dark64(line + i);
        uint64_t changes = dark ^ ((dark << 1) | low);
        low = dark >> 63;
        int32_t* next = out + std::popcount(changes);
        ListChanges(out, i, changes);
        out = next;
    }
    *below = static_cast<uint32_t>(low);
    *runs = static_cast<int>(out - runStarts) - 1;
    return i;
}

bool g_byteTable = true;

bool UseByteTable() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has && g_byteTable;
}

// By the eight bits of a byte: the positions of its set bits, lowest first
// (the rest 0), and their number.
struct BytePositions {
    uint8_t at[256][8];
    uint8_t count[256];
    constexpr BytePositions() : at{}, count{} {
        for (int b = 0; b < 256; ++b) {
            int n = 0;
            for (int k = 0; k < 8; ++k)
                if (b & (1 << k)) at[b][n++] = static_cast<uint8_t>(k);
            count[b] = static_cast<uint8_t>(n);
        }
    }
};
constexpr BytePositions kBytePositions;

// Changes in a block from which on the block is listed a byte at a time.
constexpr int kByteListChanges = 16;

// BmiBlocks, with the blocks of many changes (noise has about one every two
// pixels) listed a byte of the change mask at a time: the byte's positions
// from a table, widened and offset in one vector, eight entries stored and
// the list advanced by the byte's count (at most seven entries past the
// last run). The blocks of few changes take BmiBlocks' loop, and so do the
// pixels left before end, as one block. Returns end.
__attribute__((target("avx2,bmi,popcnt"))) int ByteTableBlocks(const uint8_t* line, int i, int end, uint32_t* below,
                                                               int32_t* runStarts, int* runs) {
    int32_t* out = runStarts + *runs + 1;
    uint64_t low = *below;
    const __m256i eight = _mm256_set1_epi32(8);
    for (; i + 64 <= end; i += 64) {
        const uint64_t dark = Dark64(line + i);
        uint64_t changes = dark ^ ((dark << 1) | low);
        low = dark >> 63;
        const int n = std::popcount(changes);
        int32_t* next = out + n;
        if (n >= kByteListChanges) {
            __m256i base = _mm256_set1_epi32(i);
            for (int b = 0; b < 8; ++b) {
                const unsigned byte = static_cast<unsigned>(changes >> (8 * b)) & 0xffu;
                const __m128i at = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kBytePositions.at[byte]));
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_add_epi32(_mm256_cvtepu8_epi32(at), base));
                out += kBytePositions.count[byte];
                base = _mm256_add_epi32(base, eight);
            }
        } else {
            ListChanges(out, i, changes);
        }
        out = next;
    }
    // The last pixels (fewer than 64) as one block of a copy: its changes
    // past the end dropped, listed a change at a time.
    if (i < end) {
        alignas(16) uint8_t tail[64] = {};
        const int n = end - i;
        std::memcpy(tail, line + i, static_cast<size_t>(n));
        const uint64_t dark = Dark64(tail);
        uint64_t changes = (dark ^ ((dark << 1) | low)) & ((uint64_t{1} << n) - 1);
        low = (dark >> (n - 1)) & 1;
        int32_t* next = out + std::popcount(changes);
        ListChanges(out, i, changes);
        out = next;
        i = end;
    }
    *below = static_cast<uint32_t>(low);
    *runs = static_cast<int>(out - runStarts) - 1;
    return i;
}
#endif

}  // namespace

void RunLengthsUseBmi(bool use) {
#if defined(VELLUM_QR_RUNS_BMI)
    g_bmiBlocks = use;
#else
    (void)use;
#endif
}

void RunLengthsUseByteTable(bool use) {
#if defined(VELLUM_QR_RUNS_BMI)
    g_byteTable = use;
#else
    (void)use;
#endif
}

namespace {

// 0x80 in every byte of w that is 0, else 0 (no carry crosses a byte).
inline uint64_t ZeroBytes(uint64_t w) {
    constexpr uint64_t kLow7 = 0x7f7f7f7f7f7f7f7full;
    return ~(((w & kLow7) + kLow7) | w) & ~kLow7;
}

}  // namespace

int RunStarts(const uint8_t* line, int length, int32_t* runStarts) {
    if (length <= 0) return -7;
    const auto* firstDark = static_cast<const uint8_t*>(std::memchr(line, 0, static_cast<size_t>(length)));
    if (firstDark == nullptr) return -7;
    const int first = static_cast<int>(firstDark - line);
    int end = length;  // one past the last dark pixel (there is one at first)
#if defined(__SSE2__)
    while (end - 16 > first) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + end - 16));
        const uint32_t dark = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())));
        if (dark != 0) {
            end = end - 16 + (31 - std::countl_zero(dark)) + 1;
            break;
        }
        end -= 16;
    }
#endif
    while (line[end - 1] != 0) --end;
    // A run ends wherever a pixel's darkness differs from its left
    // neighbour's; eight pixels are compared at a time. The scan lists the
    // runs' starts only (runs is the index of the last one listed).
    int runs = 0;
    runStarts[0] = first;
    int i = first + 1;
#if defined(__SSE2__)
    // Sixty-four, then sixteen pixels at a time: bit k of `dark` is pixel
    // i + k's darkness, and a change is a bit that differs from the one
    // below it (the last pixel of the previous block for bit 0). The wide
    // blocks leave the change loop four times less often, which on noise
    // is a mispredicted branch each time.
    {
        uint32_t below = 1;  // pixel first is dark
        const __m128i zero = _mm_setzero_si128();
#if defined(VELLUM_QR_RUNS_BMI)
        if (UseBmiBlocks())
            i = UseByteTable() ? ByteTableBlocks(line, i, end, &below, runStarts, &runs)
                               : BmiBlocks(line, i, end, &below, runStarts, &runs);
#endif
        for (; i + 64 <= end; i += 64) {
            const uint64_t dark = Dark64(line + i);
            uint64_t changes = dark ^ ((dark << 1) | below);
            below = static_cast<uint32_t>(dark >> 63);
            while (changes != 0) {
                runStarts[++runs] = i + std::countr_zero(changes);
                changes &= changes - 1;
            }
        }
        for (; i + 16 <= end; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + i));
            const uint32_t dark = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)));
            uint32_t changes = (dark ^ ((dark << 1) | below)) & 0xffffu;
            below = dark >> 15;
            while (changes != 0) {
                runStarts[++runs] = i + std::countr_zero(changes);
                changes &= changes - 1;
            }
        }
    }
#endif
    if constexpr (std::endian::native == std::endian::little) {
        for (; i + 8 <= end; i += 8) {
            uint64_t here, left;
            std::memcpy(&here, line + i, 8);
            std::memcpy(&left, line + i - 1, 8);
            uint64_t changes = ZeroBytes(here) ^ ZeroBytes(left);
            while (changes != 0) {
                runStarts[++runs] = i + (std::countr_zero(changes) >> 3);
                changes &= changes - 1;
            }
        }
    }
    for (; i < end; ++i)
        if ((line[i] == 0) != (line[i - 1] == 0)) runStarts[++runs] = i;
    // The last run ends at the last dark pixel.
    runStarts[runs + 1] = end;
    return runs + 1;
}

int RunLengths(const uint8_t* line, int length, int32_t* runLengths, int32_t* runStarts) {
    const int runs = RunStarts(line, length, runStarts);
    // Each run ends where the next begins.
    for (int k = 0; k < runs; ++k) runLengths[k] = runStarts[k + 1] - runStarts[k];
    return runs;
}

}  // namespace vellum::qr
