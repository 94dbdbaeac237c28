/*
 * Turns a sampled QR module matrix into its decoded content. DecodeQrModuleMatrix runs the steps
 * in order: the format bits give the error correction level and mask, the version gives a map of
 * function modules, and that map steers both the unmasking and the codeword walk. The codewords
 * are then deinterleaved, corrected, expanded to bits and parsed. A nonzero status ends the
 * decode. Format corrections are remembered in a table shared between threads.
 */
#include "decoders/qr/qr_matrix_decode.h"

#include "decoders/qr/qr_galois.h"
#include "decoders/qr/qr_reed_solomon.h"
#include "decoders/qr/qr_status.h"
#include "decoders/qr/qr_tables.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace vellum::qr {

namespace {

constexpr int kFormatMask = 0x5412;

// Reduces each entry to 0 or 1, which lets CorrectFormatBits use its table. f is changed even when
// the correction fails, so a second attempt must refill it.
bool CorrectMaskedFormat(uint8_t f[15]) {
    for (int k = 0; k < 15; ++k) f[k] = static_cast<uint8_t>((f[k] & 1) ^ ((kFormatMask >> k) & 1));
    return CorrectFormatBits(f);
}

// True where the mask inverts the module at row i, column j. Integer division makes mask 4 work in
// blocks of two rows by three columns: at row 1, column 3 the sum is 0 + 1, odd, so the module
// stays.
bool MaskCondition(int mask, int i, int j) {
    switch (mask) {
        case 0: return (i + j) % 2 == 0;
        case 1: return i % 2 == 0;
        case 2: return j % 3 == 0;
        case 3: return (i + j) % 3 == 0;
        case 4: return (i / 2 + j / 3) % 2 == 0;
        case 5: return (i * j) % 2 + (i * j) % 3 == 0;
        case 6: return ((i * j) % 2 + (i * j) % 3) % 2 == 0;
        default: return ((i + j) % 2 + (i * j) % 3) % 2 == 0;
    }
}

// Corrects up to three flipped bits of a BCH word. The syndromes are the word evaluated at alpha^1
// to alpha^6, all zero for a code word; otherwise Berlekamp-Massey derives the error locator,
// whose roots name the bits. On failure f is left as it was.
bool CorrectFormatWord(uint8_t f[15]) {
    int s[6];
    bool any = false;
    for (int i = 1; i <= 6; ++i) {
        int v = 0;
        for (int k = 0; k < 15; ++k)
            if (f[k] & 1) v ^= Gf16Exp(i * k);
        s[i - 1] = v;
        if (v != 0) any = true;
    }
    if (!any) return true;

    // c is the locator so far, b the one before its length last grew, bd the discrepancy at that
    // point and m the steps since. One flip at bit 4 gives c = 1 + alpha^4 x in the first round,
    // and the later discrepancies are zero.
    int c[7] = {1}, b[7] = {1}, t[7];
    int len = 0, m = 1, bd = 1;
    for (int i = 0; i < 6; ++i) {
        int d = s[i];
        for (int j = 1; j <= len; ++j) d ^= Gf16Mul(c[j], s[i - j]);
        if (d == 0) {
            ++m;
            continue;
        }
        const int coef = Gf16Div(d, bd);
        std::memcpy(t, c, sizeof c);
        for (int j = 0; j + m <= 6; ++j) c[j + m] ^= Gf16Mul(coef, b[j]);
        if (2 * len <= i) {
            len = i + 1 - len;
            std::memcpy(b, t, sizeof t);
            bd = d;
            m = 1;
        } else {
            ++m;
        }
    }
    if (len > 3) return false;

    int flips[15];
    int found = 0;
    // A flip at bit k puts a root at alpha^(15 - k), so root alpha^11 means bit 4. Running cc from
    // 1 to 15 keeps the index within 0 to 14.
    for (int cc = 1; cc <= 15; ++cc) {
        int v = 0;
        for (int j = len; j >= 0; --j) v = Gf16Mul(v, Gf16Exp(cc)) ^ c[j];
        if (v == 0) flips[found++] = 15 - cc;
    }
    if (found == 0) return false;
    for (int i = 0; i < found; ++i) f[flips[i]] ^= 1;
    return true;
}

// Outcomes of the correction per 15-bit word, filled as words are met (0:
// not yet): bit 16 known, bit 15 corrected, bits 0-14 the bits it flips.
// Every thread computes the same value for a word, so relaxed stores do.
std::atomic<uint32_t> g_formatOutcome[1 << 15];

}  // namespace

// A frame tiled with finder-like marks checks the format words of hundreds
// of candidates, and there are only 2^15 words of bits: each word's outcome
// is computed once.
bool CorrectFormatBits(uint8_t f[15]) {
    int word = 0;
    for (int k = 0; k < 15; ++k) {
        if (f[k] > 1) return CorrectFormatWord(f);  // not plain bits: no table
        word |= f[k] << k;
    }
    uint32_t outcome = g_formatOutcome[word].load(std::memory_order_relaxed);
    if (outcome == 0) {
        uint8_t g[15];
        std::memcpy(g, f, sizeof g);
        const bool ok = CorrectFormatWord(g);
        int flips = 0;
        for (int k = 0; k < 15; ++k) flips |= (f[k] ^ g[k]) << k;
        // The known bit keeps the entry nonzero even for a word that needs no flips. A failed
        // correction stores no flips, so f then stays unchanged.
        outcome = 0x10000u | (ok ? 0x8000u : 0u) | static_cast<uint32_t>(flips);
        g_formatOutcome[word].store(outcome, std::memory_order_relaxed);
    }
    for (int k = 0; k < 15; ++k) f[k] = static_cast<uint8_t>(f[k] ^ ((outcome >> k) & 1));
    return (outcome & 0x8000u) != 0;
}

int ReadFormatInformation(const uint8_t* m, int n, int* level, int* mask) {
    if (m == nullptr || level == nullptr || mask == nullptr || n < 21 || n > 177) return -5;
    auto at = [&](int row, int col) -> uint8_t { return m[row * n + col] & 1; };
    uint8_t f[15];
    // The first copy, around the top-left finder, steps over row 6 and column 6, which hold the
    // timing patterns.
    for (int k = 0; k <= 5; ++k) f[k] = at(k, 8);
    f[6] = at(7, 8);
    f[7] = at(8, 8);
    f[8] = at(8, 7);
    for (int k = 9; k <= 14; ++k) f[k] = at(8, 14 - k);
    if (!CorrectMaskedFormat(f)) {
        // The second copy is split between the right end of row 8 and the bottom of column 8: with
        // n = 21, bit 8 is at row 14 and bit 14 at row 20.
        for (int k = 0; k <= 7; ++k) f[k] = at(8, n - 1 - k);
        for (int k = 8; k <= 14; ++k) f[k] = at(n - 15 + k, 8);
        if (!CorrectMaskedFormat(f)) return kFormatUncorrectable;
    }
    const int ec = f[14] * 2 + f[13];
    static constexpr int kLevelOf[4] = {kEcM, kEcL, kEcH, kEcQ};  // (b14, b13)
    if (ec > 3) return kBadEcLevel;
    *level = kLevelOf[ec];
    const int mk = f[12] * 4 + f[11] * 2 + f[10];
    if (mk > 7) return kBadMask;
    *mask = mk;
    return 0;
}

int AlignmentCentres(int version, int n, int* patternCount, int* coordinateCount,
                     int coordinates[7], Centre centres[46], int* centreCount) {
    if (version < 1 || version > 40 || patternCount == nullptr || coordinateCount == nullptr ||
        coordinates == nullptr || centres == nullptr || centreCount == nullptr)
        return -5;
    const int k = AlignmentCoordinates(version, coordinates);
    *coordinateCount = k;
    *patternCount = AlignmentPatternCount(version);
    int count = 0;
    for (int a = 0; a < k; ++a) {
        for (int b = a; b < k; ++b) {
            const int c = coordinates[a], d = coordinates[b];
            const bool cSmall = c <= 8, dSmall = d <= 8;
            // Drops the combinations that would fall on the three finder patterns, so seven
            // coordinates give 49 - 3 = 46 centres, the size of the array.
            if ((cSmall && dSmall) || (cSmall && d >= n - 8) || (dSmall && c >= n - 8)) continue;
            centres[count++] = {d, c};
            if (c != d) centres[count++] = {c, d};
        }
    }
    *centreCount = count;
    return 0;
}

// Marks each function module with 1. Regions may overlap, since fill only sets, and it clips them
// to the matrix. On success the caller must free *map.
int BuildFunctionMap(int version, int n, int centreCount, const Centre* centres, uint8_t** map) {
    if (version < 1 || version > 40 || map == nullptr || n != 4 * version + 17 ||
        (centreCount > 0 && centres == nullptr))
        return -5;
    auto* m = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(n) * n, 1));
    if (m == nullptr) return -4;
    auto fill = [&](int r0, int r1, int c0, int c1) {
        for (int r = r0 < 0 ? 0 : r0; r <= r1 && r < n; ++r)
            for (int c = c0 < 0 ? 0 : c0; c <= c1 && c < n; ++c) m[r * n + c] = 1;
    };
    fill(0, 7, 0, 7);
    fill(0, 7, n - 8, n - 1);
    fill(n - 8, n - 1, 0, 7);
    fill(6, 6, 8, n - 9);
    fill(8, n - 9, 6, 6);
    for (int i = 0; i < centreCount; ++i)
        fill(centres[i].y - 2, centres[i].y + 2, centres[i].x - 2, centres[i].x + 2);
    fill(0, 8, 8, 8);
    fill(8, 8, 0, 8);
    fill(8, 8, n - 8, n - 1);
    fill(n - 8, n - 1, 8, 8);  // includes the dark module at row N-8
    if (version >= 7) {
        fill(0, 5, n - 11, n - 9);
        fill(n - 11, n - 9, 0, 5);
    }
    *map = m;
    return 0;
}

// XOR is its own inverse, so a second call would mask the matrix again.
int UnmaskMatrix(int n, const uint8_t* map, int mask, uint8_t* matrix) {
    if (map == nullptr || matrix == nullptr || n < 21 || n > 177 || mask < 0 || mask > 7) return -5;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            if (map[i * n + j] == 0 && MaskCondition(mask, i, j)) matrix[i * n + j] ^= 1;
    return 0;
}

// Walks column pairs from right to left, alternately up and down, and fills bytes from the highest
// bit: bit 10 is 0x20 of codewords[1].
int ReadCodewords(int n, const uint8_t* matrix, const uint8_t* map, int dataCount, int ecCount,
                  uint8_t* codewords) {
    if (matrix == nullptr || map == nullptr || codewords == nullptr || n < 21 || n > 177 ||
        dataCount <= 0 || ecCount < 0)
        return -5;
    const int totalBits = (dataCount + ecCount) * 8;
    int bit = 0;
    bool upward = true;
    for (int right = n - 1; right >= 1; right -= 2) {
        // The pairs shift by one here: 8/7 is followed by 5/4, 3/2 and 1/0.
        if (right == 6) right = 5;  // the vertical timing column
        const bool lastPair = right <= 1;
        for (int step = 0; step < n; ++step) {
            const int row = upward ? n - 1 - step : step;
            for (int dc = 0; dc < 2; ++dc) {
                const int col = right - dc;
                if (map[row * n + col] != 0) continue;
                // Spare modules are accepted in the last column pair, as a symbol may end in a few
                // remainder bits; earlier ones mean the counts do not fit the matrix.
                if (bit >= totalBits) {
                    if (lastPair) return 0;
                    return kCodewordOverrun;
                }
                const int byte = bit >> 3;
                const uint8_t mask = static_cast<uint8_t>(0x80 >> (bit & 7));
                if (matrix[row * n + col] & 1) codewords[byte] |= mask;
                else codewords[byte] &= static_cast<uint8_t>(~mask);
                ++bit;
            }
        }
        upward = !upward;
    }
    return 0;
}

int DecodeQrModuleMatrix(uint8_t* matrix, int version, uint8_t** text, int* length,
                         AppendInfo* append) {
    // *text must come in null and is set only on success.
    if (matrix == nullptr || version < 1 || version > 40 || text == nullptr || *text != nullptr)
        return -5;
    const int n = 4 * version + 17;
    int level = 0, mask = 0;
    int status = ReadFormatInformation(matrix, n, &level, &mask);
    if (status != 0) return status;

    int patterns = 0, coordCount = 0, coords[7], centreCount = 0;
    Centre centres[46];
    status = AlignmentCentres(version, n, &patterns, &coordCount, coords, centres, &centreCount);
    if (status != 0) return status;
    uint8_t* map = nullptr;
    status = BuildFunctionMap(version, n, centreCount, centres, &map);
    if (status != 0) return status;
    // Needs the mask from the format bits, and changes the caller's matrix in place.
    UnmaskMatrix(n, map, mask, matrix);

    const int dataCount = DataCodewordCount(version, level);
    const int ecCount = EcCodewordCount(version, level);
    // One allocation holds the interleaved codewords and then the separated parts: with 16 data
    // and 10 correction codewords, data starts at 26 and ec at 42 of 52 bytes.
    auto* cw = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(dataCount + ecCount) * 2, 1));
    if (cw == nullptr) {
        std::free(map);
        return -4;
    }
    status = ReadCodewords(n, matrix, map, dataCount, ecCount, cw);
    std::free(map);
    uint8_t* data = cw + dataCount + ecCount;
    uint8_t* ec = data + dataCount;
    BlockLayout layout{};
    if (status == 0) status = BlockStructure(version, level, &layout);
    if (status == 0) status = DeinterleaveBlocks(layout, cw, data, ec);
    if (status == 0) status = CorrectBlocks(layout, data, ec);
    uint8_t* bits = nullptr;
    if (status == 0) status = ExpandBits(&bits, data, dataCount);
    // data and ec point into cw, so it must live until the bits are expanded.
    std::free(cw);
    cw = nullptr;
    uint8_t* out = nullptr;
    int outLength = 0;
    if (status == 0) status = DecodeBitStream(version, bits, dataCount, &out, &outLength, append);
    std::free(bits);
    if (status != 0) return status;
    *text = out;
    if (length != nullptr) *length = outLength;
    return 0;
}

}  // namespace vellum::qr
