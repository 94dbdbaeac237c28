/*
 * Splits a symbol's codeword stream into its interleaved blocks, repairs each block with
 * Reed-Solomon and puts the data back in stream order; the reverse path computes the ECC codewords
 * for given data. Correction tries the standard ECC layout first and the per-block one only where
 * the two differ. Both directions share one field, one first root and one offset rule, so a change
 * to any of these affects reading and writing alike.
 */
#include "decoders/datamatrix/error_correction.h"

#include <cstddef>

#include "decoders/framework/reed_solomon.h"

namespace dm {

namespace {

constexpr unsigned kFieldPolynomial = 0x12D;
// Used by the decoder and by the generator polynomial in ComputeEcc, which must agree on the
// roots.
constexpr int kFirstRoot = 1;

// Built on first use and then shared; C++ makes the initialisation of a local static thread-safe.
const vellum::ReedSolomonDecoder& Decoder() {
    static const vellum::ReedSolomonDecoder decoder(8, kFieldPolynomial, kFirstRoot);
    return decoder;
}

// Rounds up so that the earlier blocks take the remainder. With 1558 data codewords in 10 blocks,
// block 7 gets 1560 / 10 = 156 and block 8 gets 1559 / 10 = 155.
int BlockDataCount(const SymbolSize& size, int block) {
    return (size.dataCodewords - block + size.blocks - 1) / size.blocks;
}

// The whole blocks (data, then ECC) are interleaved codeword by codeword, so
// where the blocks' data counts differ (144 x 144: eight blocks of 156, two
// of 155), the ECC codewords of the shorter blocks come first.
int EccOffset(const SymbolSize& size, int block, EccLayout layout) {
    if (layout == EccLayout::kPerBlockOrder) return block;
    // This is the index of the first shorter block, or 0 when all are equal, which leaves the
    // offset at the block number. For 1558 in 10 blocks it is 8: block 8 maps to offset 0, block 9
    // to 1 and block 0 to 2.
    const int shorter = size.dataCodewords % size.blocks;
    return (block - shorter + size.blocks) % size.blocks;
}

// Stops at the first block that cannot be corrected; data may then be partly filled, while
// *corrected is left untouched.
bool CorrectWith(const SymbolSize& size, const std::vector<uint8_t>& codewords, std::vector<uint8_t>& data,
                 int* corrected, EccLayout layout) {
    const int total = size.dataCodewords + size.eccCodewords;
    // Guards the indexing below; codewords beyond the total are ignored.
    if (static_cast<int>(codewords.size()) < total) return false;
    data.assign(static_cast<size_t>(size.dataCodewords), 0);
    const int ecc = size.eccPerBlock();
    int fixedCount = 0;
    std::vector<uint8_t> word;
    for (int b = 0; b < size.blocks; ++b) {
        const int k = BlockDataCount(size, b);
        word.assign(static_cast<size_t>(k + ecc), 0);
        for (int i = 0; i < k; ++i) word[static_cast<size_t>(i)] = codewords[static_cast<size_t>(b + i * size.blocks)];
        for (int i = 0; i < ecc; ++i)
            word[static_cast<size_t>(k + i)] =
                codewords[static_cast<size_t>(size.dataCodewords + EccOffset(size, b, layout) + i * size.blocks)];
        // Repairs word in place; a negative return means failure, otherwise it is the number of
        // codewords fixed.
        const int fixed = Decoder().Correct(word.data(), k + ecc, ecc);
        if (fixed < 0) return false;
        fixedCount += fixed;
        for (int i = 0; i < k; ++i) data[static_cast<size_t>(b + i * size.blocks)] = word[static_cast<size_t>(i)];
    }
    if (corrected != nullptr) *corrected = fixedCount;
    return true;
}

}  // namespace

bool CorrectCodewords(const SymbolSize& size, const std::vector<uint8_t>& codewords,
                      std::vector<uint8_t>& data, int* corrected) {
    if (CorrectWith(size, codewords, data, corrected, EccLayout::kInterleaved)) return true;
    // Some printers lay the ECC codewords of 144 x 144 symbols out block by
    // block; Reed-Solomon still has to pass.
    if (size.dataCodewords % size.blocks != 0)
        return CorrectWith(size, codewords, data, corrected, EccLayout::kPerBlockOrder);
    // With equal blocks both layouts give the same offsets, so a second attempt would only repeat
    // the first.
    return false;
}

// Takes the remainder of each block's data divided by the generator polynomial.
std::vector<uint8_t> ComputeEcc(const SymbolSize& size, const std::vector<uint8_t>& data, EccLayout layout) {
    const vellum::GaloisField& f = Decoder().field();
    const int ecc = size.eccPerBlock();
    // Generator polynomial (x - a^1) ... (x - a^ecc), highest degree first.
    std::vector<int> g{1};
    // Each pass multiplies g by one factor (x - root). Subtraction in GF(256) is XOR, hence no
    // signs, and g[0] stays 1.
    for (int i = 0; i < ecc; ++i) {
        std::vector<int> next(g.size() + 1, 0);
        const int root = f.Power(kFirstRoot + i);
        for (size_t j = 0; j < g.size(); ++j) {
            next[j] ^= g[j];
            next[j + 1] ^= f.Multiply(g[j], root);
        }
        g = std::move(next);
    }
    std::vector<uint8_t> out(static_cast<size_t>(size.eccCodewords), 0);
    for (int b = 0; b < size.blocks; ++b) {
        std::vector<int> rem(static_cast<size_t>(ecc), 0);
        for (int i = b; i < size.dataCodewords && i < static_cast<int>(data.size()); i += size.blocks) {
            // One step of long division: as g[0] is 1, the leading term cancels and is shifted
            // out, and only g[1] onwards is applied to the rest.
            const int factor = data[static_cast<size_t>(i)] ^ rem[0];
            rem.erase(rem.begin());
            rem.push_back(0);
            for (int j = 0; j < ecc; ++j) rem[static_cast<size_t>(j)] ^= f.Multiply(factor, g[static_cast<size_t>(j + 1)]);
        }
        for (int i = 0; i < ecc; ++i)
            out[static_cast<size_t>(EccOffset(size, b, layout) + i * size.blocks)] = static_cast<uint8_t>(rem[static_cast<size_t>(i)]);
    }
    return out;
}

}  // namespace dm
