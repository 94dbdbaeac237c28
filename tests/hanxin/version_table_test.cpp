/*
 * Checks the version table against written-out figures, against its own arithmetic and against
 * symbols made by libzint. A record from Get supplies the size and alignment values for
 * BuildFunctionMap, whose data modules give the room for codewords. ReadDataBits and Deinterleave
 * then turn a rendered symbol into a stream with one bit per entry, block after block, which the
 * tests either check as Reed-Solomon codewords or write back in another order. Levels count from 0
 * in the table but from 1 in zint's options.
 */
#include "decoders/hanxin/version_table.h"

#include <gtest/gtest.h>
#include <zint.h>

#include <algorithm>
#include <random>

#include "decoders/hanxin/codeword_stream.h"
#include "decoders/hanxin/function_map.h"
#include "decoders/hanxin/reed_solomon.h"
#include "decoders/hanxin/structure_info.h"
#include "tests/hanxin/hanxin_test_util.h"

namespace {

using hx::TheVersionLib;

// total and data count codewords summed over all blocks, so their difference is the number of
// check symbols: 25 - 21 = 4 for version 1, level 0.
struct Row {
    int version, level, total, data, blocks;
};

TEST(VersionTableTest, KnownRows) {
    const Row rows[] = {{1, 0, 25, 21, 1},   {1, 3, 25, 9, 1},     {2, 2, 37, 19, 1},  {4, 3, 54, 22, 1},
                        {5, 3, 69, 27, 2},   {10, 2, 155, 83, 3},  {40, 3, 1105, 441, 22},
                        {84, 0, 3886, 3264, 31}, {84, 3, 3886, 1554, 83}};
    for (const Row& r : rows) {
        const hx::HxVersionInfo& v = TheVersionLib().Get(r.version, r.level);
        EXPECT_EQ(v.totalCodewords, r.total) << r.version << "/" << r.level;
        EXPECT_EQ(v.dataCodewords, r.data) << r.version << "/" << r.level;
        EXPECT_EQ(v.blockCount, r.blocks) << r.version << "/" << r.level;
        EXPECT_EQ(static_cast<int>(v.blocks.size()), r.blocks);
    }
    const hx::HxVersionInfo& v40 = TheVersionLib().Get(40, 3);
    // Indices 20 and 21 are the last two of 22 blocks. The last has 21 data codewords and 2 * 16
    // check symbols, 53 in all, one more than its neighbour, so the blocks of a record need not be
    // equal.
    EXPECT_EQ(v40.blocks[20].total, 52);
    EXPECT_EQ(v40.blocks[21].data, 21);
    EXPECT_EQ(v40.blocks[21].t, 16);
}

TEST(VersionTableTest, DataModuleCounts) {
    // The two counts differ by the spare modules that do not fill a codeword: 205 - 200 = 5, 439 -
    // 432 = 7 and 31091 - 31088 = 3.
    const struct {
        int version, dataModules, bits;
    } rows[] = {{1, 205, 200}, {4, 439, 432}, {84, 31091, 31088}};
    for (const auto& r : rows) {
        const hx::HxVersionInfo& info = TheVersionLib().Get(r.version, 0);
        const std::vector<uint8_t> map = hx::BuildFunctionMap(info.size, info.alignR, info.alignK);
        EXPECT_EQ(std::count(map.begin(), map.end(), hx::kDataModule), r.dataModules) << r.version;
        EXPECT_EQ(8 * info.totalCodewords, r.bits) << r.version;
    }
}

// Codewords placed with an interleaving step other than 13 do not form the
// blocks: error correction fails.
TEST(VersionTableTest, OtherInterleavingStepFailsCorrection) {
    vt::SymbolMatrix m = hxt::HanXinMatrix("interleaving step", 7, 2, 0);
    const hx::HxVersionInfo& info = TheVersionLib().Get(7, 1);
    std::vector<uint8_t> modules = m.modules;
    const std::vector<uint8_t> stream =
        hx::Deinterleave(hx::ReadDataBits(modules.data(), info.size, info, 0), info.totalCodewords);
    // Interleave again with step 12 and write the bits back in reading order.
    std::vector<uint8_t> reading;
    // Takes codewords 0, 12, 24 and so on, then 1, 13, 25, up to residue 11. Each codeword is
    // copied once with its 8 bits together, so only the order changes.
    for (int residue = 0; residue < 12; ++residue)
        for (int p = residue; p < info.totalCodewords; p += 12)
            reading.insert(reading.end(), stream.begin() + 8 * p, stream.begin() + 8 * p + 8);
    const std::vector<uint8_t> map = hx::BuildFunctionMap(info.size, info.alignR, info.alignK);
    size_t k = 0;
    // Walks the map row by row and writes data modules only. Function modules keep their colours,
    // so the symbol can still be located, and spare modules after the last codeword stay as
    // rendered.
    for (size_t i = 0; i < map.size() && k < reading.size(); ++i)
        if (map[i] == hx::kDataModule) m.modules[i] = reading[k++];
    EXPECT_EQ(hxt::DecodeMatrix(m).status, -9);
    // The same bits with step 13 decode.
    reading.clear();
    // This control run shows that the failure above comes from the step and not from the way the
    // bits are written back.
    for (int residue = 0; residue < 13; ++residue)
        for (int p = residue; p < info.totalCodewords; p += 13)
            reading.insert(reading.end(), stream.begin() + 8 * p, stream.begin() + 8 * p + 8);
    // Without this reset k would still equal reading.size() and the loop would write nothing.
    k = 0;
    for (size_t i = 0; i < map.size() && k < reading.size(); ++i)
        if (map[i] == hx::kDataModule) m.modules[i] = reading[k++];
    EXPECT_EQ(hxt::DecodeMatrix(m).text, "interleaving step");
}

TEST(VersionTableTest, LookupOutsideTheTableThrows) {
    EXPECT_THROW(TheVersionLib().Lookup(0, 0), std::invalid_argument);
    EXPECT_THROW(TheVersionLib().Lookup(85, 0), std::invalid_argument);
    EXPECT_THROW(TheVersionLib().Lookup(1, 4), std::invalid_argument);
    EXPECT_EQ(TheVersionLib().Lookup(11, 1).alignM, 2);
}

TEST(VersionTableTest, StructureOfEveryRecord) {
    int rowCount = 0;
    hx::BlockRows(&rowCount);
    EXPECT_EQ(rowCount, 691);
    for (int v = 1; v <= 84; ++v) {
        const int total = TheVersionLib().Get(v, 0).totalCodewords;
        for (int l = 0; l < 4; ++l) {
            const hx::HxVersionInfo& info = TheVersionLib().Get(v, l);
            EXPECT_EQ(info.size, 21 + 2 * v);
            EXPECT_EQ(info.totalCodewords, total) << "levels of version " << v << " differ in size";
            // Level 0 has no lower level to compare with. From there each level must give up data
            // codewords for check symbols within the same total.
            if (l > 0) {
                EXPECT_LT(info.dataCodewords, TheVersionLib().Get(v, l - 1).dataCodewords);
            }
            for (const hx::HxBlockSpec& b : info.blocks) {
                EXPECT_LE(b.total, 187);
                // The check symbols come in pairs, two for each correctable error, so t is a whole
                // number: 25 - 21 = 4 gives t = 2.
                EXPECT_EQ((b.total - b.data) % 2, 0);
            }
            // Data modules hold 8 bits per codeword plus 0..7 spare.
            const std::vector<uint8_t> map = hx::BuildFunctionMap(info.size, info.alignR, info.alignK);
            const int dataModules = static_cast<int>(std::count(map.begin(), map.end(), hx::kDataModule));
            EXPECT_GE(dataModules - 8 * total, 0) << "version " << v;
            // Eight spare modules would be room for another codeword, so the total would be too
            // small. Version 4 reaches the limit with 7.
            EXPECT_LE(dataModules - 8 * total, 7) << "version " << v;
        }
    }
}

// Checks every row against libzint: the function modules of the rendered
// symbol have the colours of our map, and after unmasking and
// de-interleaving every block of the row is a Reed-Solomon codeword with
// exactly the row's number of check symbols.
TEST(VersionTableTest, EveryRowAgreesWithLibzint) {
    const hx::GaloisField& gf = hx::DataRsDecoder().field();
    // The fixed seed gives the same payloads on every run, so a failure can be repeated.
    std::mt19937 rng(84);
    for (int v = 1; v <= 84; ++v) {
        for (int l = 0; l < 4; ++l) {
            const hx::HxVersionInfo& info = TheVersionLib().Get(v, l);
            std::string payload(static_cast<size_t>(info.dataCodewords - 3), '\0');
            for (char& c : payload) c = static_cast<char>(rng() & 0xff);
            vt::SymbolMatrix m;
            std::string err;
            vt::ZintOptions o;
            o.option1 = l + 1;
            o.option2 = v;
            o.option3 = 1 << 8;  // mask 0: the modules are the codeword bits
            // zint may pick modes that need a little more room than binary.
            while (!vt::EncodeSymbol(BARCODE_HANXIN, payload, o, &m, &err) || m.width != info.size)
                payload.resize(payload.size() - 4);
            ASSERT_EQ(m.width, info.size);
            const std::vector<uint8_t> map = hx::BuildFunctionMap(info.size, info.alignR, info.alignK);
            int wrongColour = 0;
            // Compares only the inner part, rows 8 to size - 9 and columns 9 to size - 10, which
            // leaves out the corners. For version 1, with size 23, that is rows 8 to 14 and
            // columns 9 to 13.
            for (int y = 8; y < info.size - 8; ++y)
                for (int x = 0; x < info.size; ++x) {
                    const uint8_t f = map[static_cast<size_t>(y * info.size + x)];
                    if (f != hx::kDataModule && (x > 8 && x < info.size - 9) && f != m.at(x, y)) ++wrongColour;
                }
            EXPECT_EQ(wrongColour, 0) << "alignment pattern of version " << v;
            std::vector<uint8_t> modules = m.modules;
            const std::vector<uint8_t> stream = hx::Deinterleave(
                hx::ReadDataBits(modules.data(), info.size, info, 0), info.totalCodewords);
            // Bit offset of the current block in stream; it moves on by 8 * b.total, check symbols
            // included.
            size_t at = 0;
            for (const hx::HxBlockSpec& b : info.blocks) {
                // Syndromes 1..2t+2: the first 2t vanish; were 2t+1 and 2t+2
                // zero as well, the block would carry at least two more check
                // symbols than the row says (the row's data count too high).
                std::vector<int> syndromes;
                for (int j = 1; j <= 2 * b.t + 2; ++j) {
                    int acc = 0;
                    for (int i = 0; i < b.total; ++i) {
                        int cw = 0;
                        // Packs eight entries with the highest bit first: 0, 0, 1, 0, 1, 0, 0, 0
                        // becomes 40.
                        for (int k = 0; k < 8; ++k) cw = (cw << 1) | stream[at + static_cast<size_t>(8 * i + k)];
                        // Horner's rule evaluates the block as a polynomial at Power(j), the first
                        // codeword having the highest exponent; XOR is addition in this field.
                        // Three codewords a, b, c give ((a * r) ^ b) * r ^ c with r = Power(j).
                        acc = gf.Multiply(acc, gf.Power(j)) ^ cw;
                    }
                    syndromes.push_back(acc);
                }
                for (int j = 1; j <= 2 * b.t; ++j)
                    ASSERT_EQ(syndromes[static_cast<size_t>(j - 1)], 0)
                        << "version " << v << " level " << l << " syndrome " << j;
                // Both must be zero to fail, because one of them can vanish by chance in a correct
                // block. With t = 2 these are syndromes 5 and 6, at indices 4 and 5.
                ASSERT_FALSE(syndromes[static_cast<size_t>(2 * b.t)] == 0 && syndromes[static_cast<size_t>(2 * b.t + 1)] == 0)
                    << "version " << v << " level " << l << ": block of " << b.total << " has more than "
                    << 2 * b.t << " check symbols";
                at += static_cast<size_t>(8 * b.total);
            }
        }
    }
}

}  // namespace
