// Element widths, character matching and the symbologies' line decoders and
// finish operations, on hand-built widths and on rows of zint symbols that
// are altered in ways the renderer cannot produce.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "decoders/linear/character_match.h"
#include "decoders/linear/codabar_match.h"
#include "decoders/linear/scan_elements.h"
#include "decoders/linear/symbology.h"
#include "tests/linear/linear_test_util.h"

namespace {

using namespace vellum::linear;

// Element widths (in modules) of a zint symbol, first bar first, last bar last.
std::vector<int32_t> RowModules(int zint, const std::string& data, const vt::ZintOptions& o = {}) {
    const vt::SymbolMatrix m = vt::MustEncode(zint, data, o);
    const int y = m.height / 2;
    int first = 0, last = m.width - 1;
    while (first < m.width && m.at(first, y) == 0) ++first;
    while (last > first && m.at(last, y) == 0) --last;
    std::vector<int32_t> w;
    for (int x = first; x <= last; ++x) {
        if (x == first || m.at(x, y) != m.at(x - 1, y)) w.push_back(0);
        ++w.back();
    }
    return w;
}

// The bytes first..last-1.
std::string AsciiRun(int first, int last) {
    std::string s;
    for (int b = first; b < last; ++b) s += static_cast<char>(b);
    return s;
}

std::vector<int32_t> Scaled(std::vector<int32_t> w, int px) {
    for (int32_t& v : w) v *= px;
    return w;
}

// Runs decodeLine and, when every position reads, finish. Returns the text
// or "<fail>" (finish rejected) or "<unreadable>".
std::string ReadLine(const SymbologyDescriptor& d, const std::vector<int32_t>& widths) {
    const int n = static_cast<int>(widths.size());
    if (!d.elementCountOk(n)) return "<count>";
    const int D = d.positionCount(n);
    auto* values = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(D)));
    std::memset(values, kUnreadable, static_cast<size_t>(D));
    d.decodeLine(widths.data(), n, values);
    for (int i = 0; i < D; ++i)
        if (values[i] >= d.valueCount()) {
            std::free(values);
            return "<unreadable>";
        }
    const int len = d.finish(&values, D);
    std::string out = len > 0 ? std::string(reinterpret_cast<char*>(values), len) : "<fail>";
    std::free(values);
    return out;
}

// Runs finish on given values.
std::string Finish(const SymbologyDescriptor& d, const std::vector<uint8_t>& v) {
    auto* values = static_cast<uint8_t*>(std::malloc(v.size()));
    std::memcpy(values, v.data(), v.size());
    const int len = d.finish(&values, static_cast<int>(v.size()));
    std::string out = len > 0 ? std::string(reinterpret_cast<char*>(values), len) : "<fail>";
    std::free(values);
    return out;
}

class OptionsGuard : public ::testing::Test {
protected:
    void SetUp() override { saved_ = Options(); }
    void TearDown() override { Options() = saved_; }
    LinearOptions saved_{};
};

TEST(ProfileToWidths, Binary) {
    const uint8_t dark[6] = {0, 0, 0, 0, 0, 0};
    int32_t w[16];
    int n = 0, span = 0;
    EXPECT_EQ(ProfileToWidthsBinary(dark, 6, w, &n, &span), kWidthsNoEdge);
    const uint8_t light[5] = {255, 255, 255, 255, 255};
    ASSERT_EQ(ProfileToWidthsBinary(light, 5, w, &n, &span), 0);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(w[0], 5);
    // Leading dark samples join the first light run; trailing dark is dropped.
    const uint8_t mixed[9] = {0, 0, 255, 255, 0, 255, 0, 0, 0};
    ASSERT_EQ(ProfileToWidthsBinary(mixed, 9, w, &n, &span), 0);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(w[0], 4);
    EXPECT_EQ(w[1], 1);
    EXPECT_EQ(w[2], 1);
    EXPECT_EQ(span, 4);
}

TEST(ProfileToWidths, GreyVariants) {
    // light 10, dark 4, light 4, dark 8, light 10
    std::vector<uint8_t> s;
    const int runs[] = {10, 4, 4, 8, 10};
    for (int r = 0; r < 5; ++r)
        for (int i = 0; i < runs[r]; ++i) s.push_back(r % 2 == 0 ? 210 : 40);
    std::vector<int32_t> w(s.size()), scratch(s.size());
    int n = 0;
    ASSERT_EQ(ProfileToWidthsGlobal(s.data(), static_cast<int>(s.size()), w.data(), &n, scratch.data()), 0);
    ASSERT_EQ(n, 5);
    EXPECT_EQ(w[1], 4);
    EXPECT_EQ(w[2], 4);
    EXPECT_EQ(w[3], 8);
    int sum = 0;
    for (int i = 0; i < n; ++i) sum += w[i];
    EXPECT_EQ(sum, static_cast<int>(s.size()));

    int segment = -1;
    int ranges[kLocalSegments];
    ASSERT_EQ(ProfileToWidthsLocal(s.data(), static_cast<int>(s.size()), w.data(), &n, scratch.data(),
                                   &segment, ranges), 0);
    ASSERT_EQ(n, 5);
    EXPECT_EQ(w[1], 4);
    EXPECT_EQ(w[3], 8);
    // Fewer than 20 samples are refused by the local variant.
    segment = -1;
    EXPECT_EQ(ProfileToWidthsLocal(s.data(), 19, w.data(), &n, scratch.data(), &segment, ranges),
              kWidthsBadArgument);
    // A flat line has no edge.
    const std::vector<uint8_t> flat(40, 128);
    EXPECT_EQ(ProfileToWidthsGlobal(flat.data(), 40, w.data(), &n, scratch.data()), kWidthsNoEdge);
}

TEST(MatchCharacter, RoundingDirectionAndRatio) {
    const int32_t plain[6] = {4, 2, 4, 4, 4, 4};
    int32_t width = 0;
    EXPECT_EQ(MatchCharacter(plain, &width, kCode128Symbology.pattern, kKindChar, 1), 0);
    EXPECT_EQ(width, 22);
    // Start B (211214) laid backwards along the line reads with direction -1.
    const int32_t startB[6] = {2, 1, 1, 2, 1, 4};
    const int32_t mirrored[6] = {4, 1, 2, 1, 1, 2};
    EXPECT_EQ(MatchCharacter(startB, nullptr, kCode128Symbology.pattern, kKindChar, 1), 104);
    EXPECT_EQ(MatchCharacter(mirrored, nullptr, kCode128Symbology.pattern, kKindChar, -1), 104);
    // Stop pattern (2331112) read from the right end of a line.
    const int32_t stopBackwards[7] = {2, 1, 1, 1, 3, 3, 2};
    EXPECT_EQ(MatchCharacter(stopBackwards, nullptr, kCode128Symbology.pattern, kKindStop, -1), 106);
    // Widest over narrowest above 4 x maxModule is refused before rounding.
    const int32_t skewed[6] = {1, 1, 1, 1, 1, 17};
    EXPECT_EQ(MatchCharacter(skewed, &width, kCode128Symbology.pattern, kKindChar, 1), -1);
    const int32_t zero[6] = {0, 2, 4, 4, 4, 4};
    EXPECT_EQ(MatchCharacter(zero, &width, kCode128Symbology.pattern, kKindChar, 1), -1);
    // Uneven widths around 10.9 px per module still read as 212222.
    const int32_t fuzzy[6] = {24, 11, 23, 21, 19, 22};  // 212222 at ~10.9 px per module
    EXPECT_EQ(MatchCharacter(fuzzy, nullptr, kCode128Symbology.pattern, kKindChar, 1), 0);
}

TEST(MatchCharacter, WidthOrder) {
    const struct {
        std::vector<int> modules;
        std::vector<int64_t> widths;
        int expected;
    } cases[] = {
        {{1, 2, 1}, {10, 20, 10}, 0},
        {{1, 2, 1}, {21, 20, 10}, -1},  // wider element rounded to fewer modules
        {{2, 1}, {19, 20}, -1},
        {{2, 2, 1}, {25, 18, 9}, 0},    // equal modules may differ in width
        {{3, 1, 1}, {30, 9, 11}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckWidthOrder(c.modules.data(), c.widths.data(), static_cast<int>(c.modules.size())),
                  c.expected);
}

TEST(MatchCharacter, Codabar) {
    const int32_t equal[7] = {3, 3, 3, 3, 3, 3, 3};
    EXPECT_LT(MatchCodabarCharacter(equal, nullptr, kCodabarSymbology.pattern, kKindChar, 1), 0);
    // "0" is 1111122: the last space and bar wide.
    const int32_t zeroChar[7] = {3, 3, 3, 3, 3, 7, 7};
    int32_t width = 0;
    EXPECT_EQ(MatchCodabarCharacter(zeroChar, &width, kCodabarSymbology.pattern, kKindChar, 1), '0');
    EXPECT_EQ(width, 29);
    // A data character is not accepted as a start character.
    EXPECT_LT(MatchCodabarCharacter(zeroChar, nullptr, kCodabarSymbology.pattern, kKindStart, 1), 0);
    // "A" is 1122121 read forwards, and backwards as a stop character.
    const int32_t a[7] = {3, 3, 7, 7, 3, 7, 3};
    const int32_t aBack[7] = {3, 7, 3, 7, 7, 3, 3};
    EXPECT_EQ(MatchCodabarCharacter(a, nullptr, kCodabarSymbology.pattern, kKindStart, 1), 'a');
    EXPECT_EQ(MatchCodabarCharacter(aBack, nullptr, kCodabarSymbology.pattern, kKindStop, -1), 'a');
}

TEST(Code128, LineAndCheckCharacter) {
    const std::vector<int32_t> good = Scaled(RowModules(BARCODE_CODE128, "Check 128"), 3);
    EXPECT_EQ(ReadLine(kCode128Symbology, good), "]C0Check 128");
    // Replace the check character (the last one before the stop) by the
    // first data character.
    std::vector<int32_t> bad = good;
    const size_t check = bad.size() - 7 - 6;
    for (int i = 0; i < 6; ++i) bad[check + i] = bad[6 + i];
    ASSERT_NE(bad, good);
    EXPECT_EQ(ReadLine(kCode128Symbology, bad), "<fail>");
}

TEST(Code128, Conversion) {
    struct C {
        const char* what;
        std::vector<uint8_t> data;  // without check character
        std::string expected;
    };
    const C cases[] = {
        {"FNC1 second", {104, 65, 102}, "]C2a"},
        {"GS1 with GS", {105, 102, 1, 23, 102, 45}, std::string("]C10123\x1d" "45")},
        {"FNC4 latched", {104, 100, 100, 33}, "]C0\xC1"},
        {"FNC4 single", {104, 100, 33, 33}, "]C0\xC1" "A"},
        {"shift A in B", {104, 65, 98, 73, 65}, "]C0a\ta"},
        {"code C digits", {105, 12, 34, 100, 33}, "]C01234A"},
        {"shift to code", {104, 98, 99, 12}, "<fail>"},
        {"shift then 96", {104, 98, 96, 12}, "<fail>"},
        {"start only", {103}, "]C0"},
    };
    for (const C& c : cases) {
        std::vector<uint8_t> v = c.data;
        int sum = v[0];
        for (size_t i = 1; i < v.size(); ++i) sum += static_cast<int>(i) * v[i];
        v.push_back(static_cast<uint8_t>(sum % 103));
        EXPECT_EQ(Finish(kCode128Symbology, v), c.expected) << c.what;
    }
    // A wrong check character.
    EXPECT_EQ(Finish(kCode128Symbology, {104, 33, 34, 1}), "<fail>");
}

TEST_F(OptionsGuard, Code39CheckAndFullAscii) {
    const std::vector<int32_t> row = Scaled(RowModules(BARCODE_CODE39, "AB1"), 2);
    Options() = {false, false, false};
    // Smallest accepted symbol: one data character, 29 elements.
    const std::vector<int32_t> one = RowModules(BARCODE_CODE39, "7");
    EXPECT_EQ(one.size(), 29u);
    EXPECT_EQ(ReadLine(kCode39Symbology, Scaled(one, 3)), "7");
    EXPECT_EQ(ReadLine(kCode39Symbology, row), "AB1");
    // Check digit: (10 + 11 + 1) mod 43 = 22 ("M").
    Options().code39CheckDigit = true;
    EXPECT_EQ(Finish(kCode39Symbology, {10, 11, 1, 22}), "AB1");
    EXPECT_EQ(Finish(kCode39Symbology, {10, 11, 1, 23}), "<fail>");
    Options().code39CheckDigit = false;
    EXPECT_EQ(Finish(kCode39Symbology, {10, 11, 1, 23}), "AB1N");
    // Full ASCII pairs.
    Options().code39FullAscii = true;
    const std::string a = Finish(kCode39Symbology, {41, 10});
    EXPECT_EQ(a, "a");
    EXPECT_EQ(Finish(kCode39Symbology, {41, 1}), "<fail>");
    EXPECT_EQ(Finish(kCode39Symbology, {39, 10, 40, 10, 42, 30}), std::string("\x01!\x00", 3));
    EXPECT_EQ(Finish(kCode39Symbology, {42}), "<fail>");
    // The pairs zint never writes: %X, %Y, %Z (DEL like %T), /M and /N.
    EXPECT_EQ(Finish(kCode39Symbology, {42, 33, 42, 34, 42, 35, 40, 22, 40, 23}), "\x7F\x7F\x7F-.");
    // Every ASCII byte as zint writes it in Full ASCII mode, 32 to a symbol:
    // each $, /, + and % pair zint uses, so any slip in the table shows.
    for (int first = 0; first < 128; first += 32) {
        const std::string bytes = AsciiRun(first, first + 32);
        EXPECT_EQ(ReadLine(kCode39Symbology, Scaled(RowModules(BARCODE_EXCODE39, bytes), 2)), bytes)
            << "bytes from " << first;
    }
}

TEST(Code93, CheckCharactersAndShifts) {
    const std::vector<int32_t> good = Scaled(RowModules(BARCODE_CODE93, "K93"), 3);
    EXPECT_EQ(ReadLine(kCode93Symbology, good), "K93");
    // Replace K (the last character before the stop) by the first data
    // character; C stays right.
    std::vector<int32_t> bad = good;
    const size_t k = bad.size() - 7 - 6;
    for (int i = 0; i < 6; ++i) bad[k + i] = bad[6 + i];
    ASSERT_NE(bad, good);
    EXPECT_EQ(ReadLine(kCode93Symbology, bad), "<fail>");
    // Replace C instead: fails as well.
    bad = good;
    for (int i = 0; i < 6; ++i) bad[k - 6 + i] = bad[6 + i];
    EXPECT_EQ(ReadLine(kCode93Symbology, bad), "<fail>");
    // Long enough for the K weights to wrap (1..15) and C's to pass 15.
    const std::string longText = "CODE 93 WEIGHTS WRAP 1234";
    EXPECT_EQ(ReadLine(kCode93Symbology, Scaled(RowModules(BARCODE_CODE93, longText), 3)), longText);
    // (%)U gives a zero byte inside the text.
    const std::vector<int32_t> nul = Scaled(RowModules(BARCODE_CODE93, std::string("A\0B", 3)), 3);
    EXPECT_EQ(ReadLine(kCode93Symbology, nul), std::string("A\0B", 3));
    // Every ASCII byte, 32 to a symbol: each shift pair zint uses.
    for (int first = 0; first < 128; first += 32) {
        const std::string bytes = AsciiRun(first, first + 32);
        EXPECT_EQ(ReadLine(kCode93Symbology, Scaled(RowModules(BARCODE_CODE93, bytes), 3)), bytes)
            << "bytes from " << first;
    }
}

TEST(EanUpc, FinishRules) {
    // Every left character with even parity matches no first digit.
    EXPECT_EQ(Finish(kEan13Symbology, {10, 10, 10, 10, 10, 10, 0, 0, 0, 0, 0, 0}), "<fail>");
    // 4006381333931: lead 4 = parity 101100 (L G L L G G).
    EXPECT_EQ(Finish(kEan13Symbology, {0, 10, 6, 3, 18, 11, 3, 3, 3, 9, 3, 1}), "4006381333931");
    EXPECT_EQ(Finish(kEan13Symbology, {0, 10, 6, 3, 18, 11, 3, 3, 3, 9, 3, 2}), "<fail>");
    // UPC-E, D6 = 3: D3 must be at least 3. D1..D5 = 1 2 3 4 5 gives the
    // check digit 1 (parity 001011); with D3 = 2 the check digit would be 2
    // (parity 001101), so only the D3 rule rejects it.
    EXPECT_EQ(Finish(kUpcESymbology, {11, 12, 3, 14, 5, 3}), "01234531");
    EXPECT_EQ(Finish(kUpcESymbology, {11, 12, 2, 4, 15, 3}), "<fail>");
    // D6 = 4: D4 must not be 0. 1 2 3 1 5 expands to 0 1 2 3 1 0 0 0 0 0 5,
    // check digit 2 (parity 001101); 1 2 3 0 5 would have check digit 5
    // (parity 011001) and is rejected by the D4 rule alone.
    EXPECT_EQ(Finish(kUpcESymbology, {11, 12, 3, 1, 15, 4}), "01231542");
    EXPECT_EQ(Finish(kUpcESymbology, {11, 2, 3, 10, 15, 4}), "<fail>");
    // D6 = 5..9: D5 must not be 0. 1 2 3 4 6 5 expands to 0 1 2 3 4 6 0 0 0 0 5,
    // check digit 7 (parity 010101); 1 2 3 4 0 5 would have check digit 3
    // (parity 001110).
    EXPECT_EQ(Finish(kUpcESymbology, {11, 2, 13, 4, 16, 5}), "01234657");
    EXPECT_EQ(Finish(kUpcESymbology, {11, 12, 3, 4, 0, 15}), "<fail>");
    // Number system 1 (first character odd) is not read.
    EXPECT_EQ(Finish(kUpcESymbology, {1, 12, 3, 14, 5, 3}), "<fail>");
    // EAN-8 check digit.
    EXPECT_EQ(Finish(kEan8Symbology, {9, 6, 3, 8, 5, 0, 7, 4}), "96385074");
    EXPECT_EQ(Finish(kEan8Symbology, {9, 6, 3, 8, 5, 0, 7, 5}), "<fail>");
}

TEST(EanUpc, LineTolerances) {
    const std::vector<int32_t> ean8 = Scaled(RowModules(BARCODE_EANX, "9638507"), 10);
    ASSERT_EQ(ean8.size(), 43u);
    EXPECT_EQ(ReadLine(kEan8Symbology, ean8), "96385074");
    // A start guard that is not 1, 1, 1 modules: -513 and nothing readable.
    std::vector<int32_t> badGuard = ean8;
    badGuard[0] = 20;
    uint8_t values[8];
    EXPECT_EQ(kEan8Symbology.decodeLine(badGuard.data(), 43, values), kLookupBadStart);
    for (uint8_t v : values) EXPECT_EQ(v, kUnreadable);
    // A character 20 % wider than its neighbour: rejected by EAN-8 (1.19),
    // accepted by EAN-13 (1.5).
    std::vector<int32_t> wide8 = ean8;
    for (int i = 11; i < 15; ++i) wide8[i] = wide8[i] * 12 / 10;
    EXPECT_EQ(ReadLine(kEan8Symbology, wide8), "<unreadable>");
    std::vector<int32_t> ean13 = Scaled(RowModules(BARCODE_EANX, "400638133393"), 10);
    ASSERT_EQ(ean13.size(), 59u);
    for (int i = 7; i < 11; ++i) ean13[i] = ean13[i] * 12 / 10;
    EXPECT_EQ(ReadLine(kEan13Symbology, ean13), "4006381333931");
}

TEST_F(OptionsGuard, InterleavedTwoOfFive) {
    Options() = {false, false, false};
    const std::vector<int32_t> four = Scaled(RowModules(BARCODE_C25INTER, "0042"), 20);
    ASSERT_EQ(four.size(), 27u);
    EXPECT_EQ(ReadLine(kItfSymbology, four), "0042");
    // 0042 fails the check (3*0 + 0 + 3*4 + 2 = 14).
    const std::vector<int32_t> checked = Scaled(RowModules(BARCODE_C25INTER, "12348"), 20);
    Options().itfCheckDigit = true;
    // zint pads odd lengths with a leading 0: 012348 -> 3*0+1+3*2+3+3*4+8 = 30.
    EXPECT_EQ(ReadLine(kItfSymbology, checked), "01234");
    EXPECT_EQ(ReadLine(kItfSymbology, four), "<fail>");
    Options().itfCheckDigit = false;
    // The last pair (read with the stop pattern) against its predecessor:
    // tolerance 1.1 either way. Scaling the pair by f changes the compared
    // width by (14 f + 4) / 18.
    const std::vector<int32_t> six = Scaled(RowModules(BARCODE_C25INTER, "123456"), 100);
    const struct {
        int percent;
        const char* expected;
    } scales[] = {{120, "<unreadable>"}, {80, "<unreadable>"}, {104, "123456"}, {96, "123456"}};
    for (const auto& sc : scales) {
        std::vector<int32_t> w = six;
        for (int i = 24; i < 34; ++i) w[i] = w[i] * sc.percent / 100;
        EXPECT_EQ(ReadLine(kItfSymbology, w), sc.expected) << sc.percent << "%";
    }
}

TEST(Codabar, StartCharacterAndValues) {
    const std::vector<int32_t> good = Scaled(RowModules(BARCODE_CODABAR, "A-$:/.+9B"), 3);
    EXPECT_EQ(ReadLine(kCodabarSymbology, good), "-$:/.+9");
    // A first character that is not A..D leaves every position unreadable.
    std::vector<int32_t> bad = good;
    for (int i = 0; i < 7; ++i) bad[i] = good[8 * 7 + i];  // the "9"
    const int n = static_cast<int>(bad.size());
    std::vector<uint8_t> values(static_cast<size_t>(kCodabarSymbology.positionCount(n)), 0);
    kCodabarSymbology.decodeLine(bad.data(), n, values.data());
    for (uint8_t v : values) EXPECT_EQ(v, kUnreadable);
    // Every data character has a value below valueCount.
    EXPECT_EQ(Finish(kCodabarSymbology, {11, 12, 10, 13, 14, 15, 0, 9}), "-$:/.+09");
    EXPECT_EQ(Finish(kCodabarSymbology, {20}), "<fail>");
}

}  // namespace
