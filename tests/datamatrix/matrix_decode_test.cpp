// Every ECC 200 size, square, rectangular and DMRE, through decodeMatrix with
// libzint symbols; orientation, damage up to the correction capacity and one
// codeword beyond it.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>

#include "decoders/datamatrix/error_correction.h"
#include "decoders/datamatrix/placement.h"
#include "decoders/datamatrix/symbol_sizes.h"
#include "tests/datamatrix/dm_test_util.h"

namespace {

// A payload that fills most of the symbol's data capacity with text zint
// encodes in ASCII.
std::string PayloadFor(const dm::SymbolSize& s, int seed) {
    // The generator is seeded by the caller, so a size that fails does so again with the same
    // text.
    std::string out;
    std::mt19937 rng(static_cast<unsigned>(seed));
    // In ASCII encodation a lower-case letter takes one codeword, while a pair of digits would
    // share one, so letters make the length predictable. Two codewords stay spare; a size with 3
    // data codewords gets one letter.
    const int n = std::max(1, s.dataCodewords - 2);
    for (int i = 0; i < n; ++i) out.push_back(static_cast<char>('a' + rng() % 26));
    return out;
}

TEST(DataMatrixMatrix, EverySizeReadsWithItsTextAndCode) {
    // Each pair put in here comes from the decoder's own size table. If the count at the end
    // equals the table's, the 48 versions have reached every entry and no size went untested.
    std::set<std::pair<int, int>> seen;
    for (int version = 1; version <= 48; ++version) {
        const vt::SymbolMatrix probe = dmt::DataMatrix("a", version);
        const dm::SymbolSize* size = dm::FindSymbolSize(probe.height, probe.width);
        // This must be an assertion that ends the test, because size is dereferenced right below.
        ASSERT_NE(size, nullptr) << "version " << version << " gave " << probe.width << "x" << probe.height;
        seen.insert({size->rows, size->cols});
        const std::string text = PayloadFor(*size, version);
        const vt::SymbolMatrix m = dmt::DataMatrix(text, version);
        // Checks that the full payload still fits the size the one-letter probe gave; otherwise
        // the decode below would test another size than the one reported.
        ASSERT_EQ(m.width, size->cols);
        ASSERT_EQ(m.height, size->rows);
        const dmt::Outcome o = dmt::DecodeMatrix(m);
        EXPECT_EQ(o.status, DECODER_OK) << size->rows << "x" << size->cols;
        EXPECT_EQ(o.text, text) << size->rows << "x" << size->cols;
        EXPECT_EQ(o.symbology, SYMBOLOGY_CODE_DATAMATRIX);
    }
    EXPECT_EQ(static_cast<int>(seen.size()), dm::SymbolSizeCount());
}

TEST(DataMatrixMatrix, AnyRotationAndMirrorReads) {
    const vt::SymbolMatrix square = dmt::DataMatrix("Rotation test 1234", 0);
    const vt::SymbolMatrix rect = dmt::DataMatrix("rect", 27);
    for (const vt::SymbolMatrix* m : {&square, &rect})
        for (int turns = 0; turns < 4; ++turns)
            for (bool mirror : {false, true}) {
                // Two symbols, four turns and two mirror states give 16 reads. The rectangle
                // matters because a quarter turn swaps its height and width.
                const dmt::Outcome o = dmt::DecodeMatrix(dmt::Transformed(*m, turns, mirror));
                EXPECT_EQ(o.status, DECODER_OK) << turns << " " << mirror;
                EXPECT_EQ(o.text, m == &square ? "Rotation test 1234" : "rect");
            }
}

// Flips every bit of the chosen codewords in the symbol.
vt::SymbolMatrix DamageCodewords(const vt::SymbolMatrix& m, const dm::SymbolSize& s, const std::vector<int>& which) {
    // The damage is done on codewords, not on modules: strip the borders, read the codewords,
    // change them, place them again and copy the data modules back.
    std::vector<uint8_t> mapping = dm::ExtractMappingMatrix(s, m.modules.data());
    std::vector<uint8_t> cw = dm::ReadCodewords(mapping.data(), s.mappingRows(), s.mappingCols());
    // Flipping all eight bits guarantees a wrong codeword. An index listed twice would flip back
    // and do no damage, so the lists must hold distinct indices.
    for (int i : which) cw[static_cast<size_t>(i)] ^= 0xFF;
    mapping = dm::PlaceCodewords(cw, s.mappingRows(), s.mappingCols());
    // Starting from a copy keeps the finder and timing borders intact, so a failed read can be put
    // down to the codewords alone.
    vt::SymbolMatrix out = m;
    for (int r = 0; r < s.mappingRows(); ++r)
        for (int c = 0; c < s.mappingCols(); ++c) {
            // Each region carries a border of one module on either side, hence the + 2 per region
            // and the + 1. With 8 data rows per region, mapping row 9 is row 1 of region 1: 1 * 10
            // + 1 + 1 = symbol row 12.
            const int sr = (r / s.regionRows) * (s.regionRows + 2) + 1 + r % s.regionRows;
            const int sc = (c / s.regionCols) * (s.regionCols + 2) + 1 + c % s.regionCols;
            out.modules[static_cast<size_t>(sr) * m.width + sc] = mapping[static_cast<size_t>(r) * s.mappingCols() + c];
        }
    return out;
}

TEST(DataMatrixMatrix, DamageUpToCapacityIsCorrectedOneMoreIsRefused) {
    // Single-block and interleaved sizes: in each block, half its ECC
    // codewords (rounded down) may be wrong.
    for (int version : {1, 8, 14, 15, 18, 24, 25, 30, 31, 48}) {
        const vt::SymbolMatrix probe = dmt::DataMatrix("a", version);
        const dm::SymbolSize& s = *dm::FindSymbolSize(probe.height, probe.width);
        const std::string text = PayloadFor(s, 100 + version);
        const vt::SymbolMatrix m = dmt::DataMatrix(text, version);
        const int perBlock = s.eccPerBlock() / 2;
        // Codeword i belongs to block i % blocks (data and ECC alike).
        std::vector<int> within;
        // Odd multiples of the block count keep the indices distinct and in block b. With 2 blocks
        // and 2 errors each, block 0 gets 2 and 6, block 1 gets 3 and 7.
        for (int b = 0; b < s.blocks; ++b)
            for (int k = 0; k < perBlock; ++k) within.push_back(b + (2 * k + 1) * s.blocks);
        const dmt::Outcome ok = dmt::DecodeMatrix(DamageCodewords(m, s, within));
        EXPECT_EQ(ok.status, DECODER_OK) << s.rows << "x" << s.cols;
        EXPECT_EQ(ok.text, text) << s.rows << "x" << s.cols;

        std::vector<int> beyond = within;
        // An even multiple cannot repeat an index from the list above. With one block and 5 ECC
        // codewords, the damaged ones are 1 and 3, and this adds 4. The index is at most the
        // number of ECC codewords, so it stays inside the symbol.
        beyond.push_back(0 + 2 * perBlock * s.blocks);  // one more in block 0
        const dmt::Outcome bad = dmt::DecodeMatrix(DamageCodewords(m, s, beyond));
        EXPECT_NE(bad.text, text) << s.rows << "x" << s.cols;
        // The decoder must report an error here; a positive status with some other text would be a
        // miscorrection passed off as a read.
        EXPECT_LT(bad.status, 0) << s.rows << "x" << s.cols;
    }
}

TEST(DataMatrixMatrix, BadInputGivesAStatus) {
    // ECC 200 has no size with odd sides, so 11 x 11 fails on its dimensions. The two 10 x 10
    // grids have a valid size but, being all light or all dark, no finder and timing pattern.
    EXPECT_EQ(dmt::DecodeMatrix(std::vector<uint8_t>(11 * 11, 1), 11, 11).status, DECODER_BAD_VALUE);
    EXPECT_EQ(dmt::DecodeMatrix(std::vector<uint8_t>(10 * 10, 0), 10, 10).status, DECODER_NOT_FOUND);
    EXPECT_EQ(dmt::DecodeMatrix(std::vector<uint8_t>(10 * 10, 1), 10, 10).status, DECODER_NOT_FOUND);
    const DecoderModule* m = GetDataMatrixDecoderModule();
    DecodeResult* r = nullptr;
    EXPECT_EQ(m->decodeMatrix(nullptr, nullptr, &r), DECODER_NULL_POINTER);
    // The record starts with several faults at once, which pins the order of the checks: the magic
    // is reported before the null modules, and further down the wrong format is reported before
    // them too.
    ModuleMatrix bad{0, MODULE_MATRIX_FORMAT_BYTES, 0, 10, 10, nullptr};
    EXPECT_EQ(m->decodeMatrix(nullptr, &bad, &r), DECODER_BAD_MAGIC);
    bad.magic = MODULE_MATRIX_MAGIC;
    EXPECT_EQ(m->decodeMatrix(nullptr, &bad, &r), DECODER_NULL_POINTER);
    bad.format = 1;
    EXPECT_EQ(m->decodeMatrix(nullptr, &bad, &r), DECODER_BAD_FORMAT);
    EXPECT_EQ(r, nullptr);
}

TEST(DataMatrixMatrix, DescriptorIsTheContractsOne) {
    const DecoderModule* m = GetDataMatrixDecoderModule();
    EXPECT_EQ(m->magic, DECODER_MODULE_MAGIC);
    EXPECT_EQ(m->symbologyType, SYMBOLOGY_TYPE_DATAMATRIX);
    EXPECT_EQ(m->symbologyCode, SYMBOLOGY_CODE_DATAMATRIX);
    EXPECT_STREQ(m->name(SYMBOLOGY_CODE_DATAMATRIX), "DATA MATRIX");
    // A code the module does not handle gives a null name, so callers must test for it before
    // printing.
    EXPECT_EQ(m->name(SYMBOLOGY_CODE_QR), nullptr);
    EXPECT_NE(m->decode, nullptr);
    EXPECT_NE(m->decodeMatrix, nullptr);
}

}  // namespace
