// The module-matrix entry against symbols rendered by libzint.
#include <gtest/gtest.h>
#include <zint.h>

#include <random>

#include "decoders/hanxin/codeword_stream.h"
#include "decoders/hanxin/function_map.h"
#include "decoders/hanxin/reed_solomon.h"
#include "decoders/hanxin/version_message.h"
#include "decoders/hanxin/version_table.h"
#include "tests/hanxin/hanxin_test_util.h"

namespace {

using hxt::Bytes;
using hxt::DecodeMatrix;
using hxt::HanXinMatrix;

// Every version and level, each filled close to its capacity with bytes
// that include zeros, so that every block carries data.
TEST(MatrixDecodeTest, EveryVersionAndLevel) {
    std::mt19937 rng(2024);
    for (int v = 1; v <= 84; ++v) {
        for (int l = 0; l < 4; ++l) {
            const hx::HxVersionInfo& info = hx::TheVersionLib().Get(v, l);
            // The payload starts three bytes below the data codewords, but never empty, to leave
            // room for what the encoding adds.
            std::string payload(static_cast<size_t>(std::max(1, info.dataCodewords - 3)), '\0');
            for (char& c : payload) c = static_cast<char>(rng() % 7 == 0 ? 0 : rng() & 0xff);
            vt::SymbolMatrix m;
            vt::ZintOptions o;
            o.option1 = l + 1;
            o.option2 = v;
            // If zint refuses the payload or picks a symbol of another size, four bytes are
            // dropped and it is encoded again, so the symbol ends up nearly full in exactly
            // version v.
            while (!vt::EncodeSymbol(BARCODE_HANXIN, payload, o, &m) || m.width != info.size)
                payload.resize(payload.size() - 4);
            const hxt::MatrixOutcome out = DecodeMatrix(m);
            ASSERT_EQ(out.status, 0) << "version " << v << " level " << l;
            EXPECT_EQ(out.text, payload) << "version " << v << " level " << l;
            EXPECT_EQ(out.symbology, SYMBOLOGY_CODE_HANXIN);
        }
    }
}

TEST(MatrixDecodeTest, EveryMask) {
    for (int v : {1, 4, 17}) {
        for (int mask = 0; mask < 4; ++mask) {
            const std::string data = "Mask 0123";
            const hxt::MatrixOutcome out = DecodeMatrix(HanXinMatrix(data, v, 2, mask));
            ASSERT_EQ(out.status, 0) << "version " << v << " mask " << mask;
            EXPECT_EQ(out.text, data);
        }
    }
}

TEST(MatrixDecodeTest, MaskThreeWithEqualIndices) {
    // i = j: i mod j = j mod i = 0, so the sum 2 (i mod 3) is even.
    EXPECT_TRUE(hx::MaskCondition(3, 0, 0));
    // The arguments count from 0 and the formula from 1, so (4, 4) means i = j = 5 and the sum is
    // 2 (5 mod 3) = 4, even.
    EXPECT_TRUE(hx::MaskCondition(3, 4, 4));
    EXPECT_FALSE(hx::MaskCondition(3, 1, 2));   // i = 2, j = 3: 2 + 1 + 2 + 0 odd
    EXPECT_TRUE(hx::MaskCondition(3, 0, 1));    // i = 1, j = 2: 1 + 0 + 1 + 2 even
    EXPECT_TRUE(hx::MaskCondition(1, 0, 0));
    EXPECT_FALSE(hx::MaskCondition(1, 0, 1));
    EXPECT_TRUE(hx::MaskCondition(2, 0, 1));    // i=1, j=2: (0 + 2) even
}

// One row of the mode table. In data mode input and expected are the same bytes; in Unicode mode
// the UTF-8 input comes back as GB 18030, for example E6 B1 89 as BA BA.
struct ModeCase {
    const char* name;
    std::string input;  // zint input (UTF-8 in Unicode mode, bytes in data mode)
    int inputMode;
    std::string expected;  // decoded bytes
};

TEST(MatrixDecodeTest, EveryDataMode) {
    const ModeCase cases[] = {
        {"digits", "01234567890123456789", DATA_MODE, "01234567890123456789"},
        {"ascii", "Hello, World! ~{|}", DATA_MODE, "Hello, World! ~{|}"},
        {"binary with zeros", Bytes({0, 1, 0, 0xFF, 0x80, 0}), DATA_MODE, Bytes({0, 1, 0, 0xFF, 0x80, 0})},
        {"region 1", "\xE6\xB1\x89\xE5\xAD\x97\xE4\xBF\xA1", UNICODE_MODE, Bytes({0xBA, 0xBA, 0xD7, 0xD6, 0xD0, 0xC5})},
        {"region 2", "\xE4\xBA\x8D\xE4\xBA\x8D", UNICODE_MODE, Bytes({0xD8, 0xA1, 0xD8, 0xA1})},
        {"gb18030 two-byte", "\xE4\xB8\x82\xE4\xB8\x82", UNICODE_MODE, Bytes({0x81, 0x40, 0x81, 0x40})},
        {"gb18030 four-byte", "\xF0\x9F\x98\x80\xC2\xA5", UNICODE_MODE, Bytes({0x94, 0x39, 0xFC, 0x36, 0x81, 0x30, 0x84, 0x36})},
        {"mixed", "AB12\xE6\xB1\x89x\xE4\xB8\x82" "9999", UNICODE_MODE,
         "AB12" + Bytes({0xBA, 0xBA}) + "x" + Bytes({0x81, 0x40}) + "9999"},
    };
    for (const ModeCase& c : cases) {
        // Version 0 and mask -1 lie outside the real ranges 1 to 84 and 0 to 3, so the table pins
        // neither.
        const hxt::MatrixOutcome out = DecodeMatrix(HanXinMatrix(c.input, 0, 1, -1, c.inputMode));
        ASSERT_EQ(out.status, 0) << c.name;
        EXPECT_EQ(out.text, c.expected) << c.name;
    }
}

// ECI 26 stands for UTF-8. Unlike the Unicode rows of EveryDataMode, which come back as GB 18030,
// this text must keep its UTF-8 bytes, C3 A9 for the last letter.
TEST(MatrixDecodeTest, EciSymbolDecodesItsBytes) {
    const hxt::MatrixOutcome out = DecodeMatrix(HanXinMatrix("caf\xC3\xA9", 0, 1, -1, UNICODE_MODE, 26));
    ASSERT_EQ(out.status, 0);
    EXPECT_EQ(out.text, "caf\xC3\xA9");
}

// Flips `count` of the 17 modules of a structural-information group.
void DamageGroup(vt::SymbolMatrix& m, int group, int count) {
    for (int b = 0; b < count; ++b) {
        int row, col;
        hx::StructureModule(m.width, group, b, &row, &col);
        // Inverting makes each touched module wrong for certain, where writing a constant would
        // leave some right by chance. A second call with the same arguments undoes the first.
        m.modules[static_cast<size_t>(row * m.width + col)] ^= 1;
    }
}

// Each half of the structural information is stored twice: TL and BR hold bits 0 to 16, TR and BL
// bits 17 to 33. One intact copy of each half is enough, so losing TL and TR together does no
// harm, while losing TL and BR does.
TEST(MatrixDecodeTest, StructuralInformationDamage) {
    const std::string data = "structural information";
    struct Damage {
        const char* name;
        int counts[4];  // modules flipped in TL, TR, BR, BL
        int status;
    };
    // In the row {8, 0, 8, 0} both copies of the first half lose the same eight bits. That is two
    // 4-bit symbols, the most that four check symbols can correct. Flipping all 17 bits in both
    // copies of a half spoils more than two symbols.
    const Damage table[] = {
        {"none", {0, 0, 0, 0}, 0},
        {"TL only", {17, 0, 0, 0}, 0},
        {"TL and TR", {17, 17, 0, 0}, 0},
        {"TL and BL", {17, 0, 0, 17}, 0},
        {"TR and BR", {0, 17, 17, 0}, 0},
        {"two symbols per group", {8, 0, 8, 0}, 0},
        {"all four groups", {17, 17, 17, 17}, -2},
        {"both first halves", {17, 0, 17, 0}, -2},
        {"both second halves", {0, 17, 0, 17}, -2},
    };
    for (const Damage& d : table) {
        // Each row needs a fresh symbol, since flips left over from an earlier row would add to
        // the new ones or cancel them.
        vt::SymbolMatrix m = HanXinMatrix(data, 3, 1);
        for (int g = 0; g < 4; ++g) DamageGroup(m, g, d.counts[g]);
        const hxt::MatrixOutcome out = DecodeMatrix(m);
        EXPECT_EQ(out.status, d.status) << d.name;
        if (d.status == 0) {
            EXPECT_EQ(out.text, data) << d.name;
        }
    }
}

// The stored values stand for versions 0 and 85, the nearest ones below and above the valid range
// 1 to 84.
TEST(MatrixDecodeTest, VersionOutsideTheRangeIsRejected) {
    // Rewrite the structural information with version + 20 = 20 and 105.
    for (int stored : {20, 105}) {
        vt::SymbolMatrix m = HanXinMatrix("x", 1, 1);
        const std::vector<uint8_t> bits = hxt::StructureWord(stored, 0, 0);
        for (int g = 0; g < 4; ++g)
            for (int b = 0; b < 17; ++b) {
                int row, col;
                hx::StructureModule(m.width, g, b, &row, &col);
                // Groups 0 and 2 take the first 17 bits, groups 1 and 3 the rest: module 5 of
                // group 3 gets bit 22. All four are rewritten, so no copy of the real version is
                // left to read.
                const int bit = (g == 0 || g == 2) ? b : 17 + b;
                m.modules[static_cast<size_t>(row * m.width + col)] = bits[static_cast<size_t>(bit)];
            }
        EXPECT_EQ(DecodeMatrix(m).status, -2) << stored;
    }
}

TEST(MatrixDecodeTest, BlocksBeyondCorrectionGiveMinus9) {
    vt::SymbolMatrix m = HanXinMatrix("beyond correction 0123456789", 5, 1);
    const hx::HxVersionInfo& info = hx::TheVersionLib().Get(5, 0);
    // The map keeps the damage off the finder patterns and the structural information. Spoiling
    // those could end in -2 before the error correction is reached.
    const std::vector<uint8_t> map = hx::BuildFunctionMap(info.size, info.alignR, info.alignK);
    // Invert the first 40 % of the data modules.
    int budget = 8 * info.totalCodewords * 2 / 5;
    // The map has the same row by row order as m.modules, so one index serves both. A symbol of
    // 100 codewords would have 320 of its 800 data modules inverted.
    for (size_t i = 0; i < map.size() && budget > 0; ++i)
        if (map[i] == hx::kDataModule) {
            m.modules[i] ^= 1;
            --budget;
        }
    EXPECT_EQ(DecodeMatrix(m).status, -9);
}

TEST(MatrixDecodeTest, CorrectableDamageIsRepaired) {
    const std::string data = "repair 0123";
    vt::SymbolMatrix m = HanXinMatrix(data, 2, 4);  // L4: t = 11
    // Seven modules can spoil seven codewords at most, even if each falls in a different one,
    // which stays below t = 11 however the codewords are spread.
    for (int col = 9; col < 16; ++col) m.modules[static_cast<size_t>(12 * m.width + col)] ^= 1;
    const hxt::MatrixOutcome out = DecodeMatrix(m);
    ASSERT_EQ(out.status, 0);
    EXPECT_EQ(out.text, data);
}

TEST(MatrixDecodeTest, MatrixOfAnotherSizeThanItsVersionIsRejected) {
    vt::SymbolMatrix m = HanXinMatrix("size", 2, 1);  // 25 x 25, version 2
    // Keep the structural information readable at the 27 x 27 positions.
    std::vector<uint8_t> bigger(27 * 27, 0);
    // The symbol is copied to the top left corner with a row stride of 27. The last two rows and
    // columns stay 0, giving the size of version 3 around a symbol of version 2.
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 25; ++x) bigger[static_cast<size_t>(y * 27 + x)] = m.at(x, y);
    EXPECT_EQ(DecodeMatrix(bigger, 27).status, -2);
}

TEST(MatrixDecodeTest, VersionTriggerGivesTheVersionMessage) {
    const std::vector<uint8_t> trigger = hx::VersionTriggerForTests();
    const hxt::MatrixOutcome out = DecodeMatrix(HanXinMatrix(std::string(trigger.begin(), trigger.end()), 0, 1));
    ASSERT_EQ(out.status, 0);
    EXPECT_EQ(out.text.size(), 75u);
    EXPECT_NE(out.text.find("version 0.9.4 build 1025"), std::string::npos);
    // One byte off: the text stays as it is.
    std::string near(trigger.begin(), trigger.end());
    // This relies on the trigger having at least 22 bytes and something other than 'S' at index
    // 21; otherwise near would still be the trigger.
    near[21] = 'S';
    EXPECT_EQ(DecodeMatrix(HanXinMatrix(near, 0, 1)).text, near);
}

TEST(MatrixDecodeTest, ArgumentChecks) {
    const DecoderModule* mod = GetHanXinDecoderModule();
    std::vector<uint8_t> modules(23 * 23, 0);
    struct Check {
        const char* name;
        ModuleMatrix record;
        bool nullRecord, nullResult;
        int status;
    };
    const ModuleMatrix good{MODULE_MATRIX_MAGIC, 2, 0, 23, 23, modules.data()};
    // The change is applied to a copy, so every row starts from the same good record.
    auto with = [&](auto change) {
        ModuleMatrix m = good;
        change(m);
        return m;
    };
    const Check checks[] = {
        {"null record", good, true, false, -3},
        {"null result", good, false, true, -3},
        {"bad magic", with([](ModuleMatrix& m) { m.magic = 0; }), false, false, -6},
        {"format 1", with([](ModuleMatrix& m) { m.format = 1; }), false, false, -8},
        {"width 0", with([](ModuleMatrix& m) { m.width = 0; }), false, false, -5},
        {"height 0", with([](ModuleMatrix& m) { m.height = 0; }), false, false, -5},
        {"null modules", with([](ModuleMatrix& m) { m.modules = nullptr; }), false, false, -5},
        {"22 x 22", with([](ModuleMatrix& m) { m.width = m.height = 22; }), false, false, -5},
        {"23 x 25", with([](ModuleMatrix& m) { m.height = 25; }), false, false, -5},
        {"blank 23 x 23", good, false, false, -2},
    };
    for (const Check& c : checks) {
        ModuleMatrix m = c.record;
        DecodeResult* result = reinterpret_cast<DecodeResult*>(&m);  // must be overwritten or left alone
        // The marker is compared and never dereferenced. Starting from nullptr would not show
        // whether the call cleared the result or left it alone.
        DecodeResult* sentinel = result;
        const int status = mod->decodeMatrix(nullptr, c.nullRecord ? nullptr : &m, c.nullResult ? nullptr : &result);
        EXPECT_EQ(status, c.status) << c.name;
        // The status alone does not tell whether result is cleared, because -5 occurs on both
        // sides. Width 0 must leave it alone, while null modules, with 23 * 23 = 529 still in the
        // record, must set it to nullptr, as must the sizes that fit no version.
        if (c.status == -3 || c.status == -6 || c.status == -8 || (c.status == -5 && m.width * m.height == 0)) {
            EXPECT_EQ(result, sentinel) << c.name << ": result touched before the checks passed";
        } else {
            EXPECT_EQ(result, nullptr) << c.name;
        }
        EXPECT_EQ(m.symbology, 0) << c.name;
    }
}

TEST(MatrixDecodeTest, RandomMatricesNeverDecodeToGarbage) {
    std::mt19937 rng(99);
    // Version v measures 21 + 2v modules, so this range runs from version 1 to version 84, and the
    // even sizes in it belong to no version.
    for (int size = 23; size <= 189; ++size) {
        std::vector<uint8_t> modules(static_cast<size_t>(size * size));
        for (uint8_t& b : modules) b = static_cast<uint8_t>(rng() & 1);
        const int status = DecodeMatrix(modules, size).status;
        EXPECT_TRUE(status == -2 || status == -5 || status == -9 || status == -10) << size << ": " << status;
    }
}

TEST(MatrixDecodeTest, ValidStructureWithRandomDataNeverCrashes) {
    // Real structural information and function patterns, random data modules:
    // the data path itself sees noise.
    std::mt19937 rng(7);
    for (int v : {1, 2, 7, 23, 50, 84}) {
        // HanXinMatrix counts levels from 1 and Get from 0, so both mean the same level: version 7
        // gives level 4 here and index 3 below.
        vt::SymbolMatrix m = HanXinMatrix("x", v, 1 + v % 4);
        const hx::HxVersionInfo& info = hx::TheVersionLib().Get(v, v % 4);
        const std::vector<uint8_t> map = hx::BuildFunctionMap(info.size, info.alignR, info.alignK);
        for (size_t i = 0; i < map.size(); ++i)
            if (map[i] == hx::kDataModule) m.modules[i] = static_cast<uint8_t>(rng() & 1);
        const int status = DecodeMatrix(m).status;
        // The structural information was left intact, so -2 is not accepted here as it is for
        // wholly random matrices.
        EXPECT_TRUE(status == -9 || status == -10) << v << ": " << status;
    }
}

}  // namespace
