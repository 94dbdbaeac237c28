// EAN-13 and UPC-A symbols followed by a 2- or 5-digit add-on: the guard
// search may find its stop pattern at the add-on's end (or wherever the image
// edge cuts the add-on), so the scan lines run on past the main symbol. The
// main symbol is read alone, and only where its 59 elements end as a symbol
// ends.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "decoders/linear/symbology.h"
#include "tests/linear/linear_test_util.h"  // zint symbology numbers, vt::MustEncode

namespace {

using namespace vellum::linear;

// Element widths (in modules) of the middle row of a zint symbol, first bar
// first, last bar last.
std::vector<int32_t> RowModules(const std::string& data) {
    const vt::SymbolMatrix m = vt::MustEncode(BARCODE_EANX, data);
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

// decodeLine, then finish when every position is readable: the text, or
// "<count>", "<unreadable>", "<fail>".
std::string ReadEan13Line(const std::vector<int32_t>& widths) {
    const SymbologyDescriptor& d = kEan13Symbology;
    const int n = static_cast<int>(widths.size());
    if (!d.elementCountOk(n) || d.positionCount(n) != 12) return "<count>";
    auto* values = static_cast<uint8_t*>(std::malloc(12));
    std::memset(values, 0, 12);  // decodeLine itself must mark what it cannot read
    d.decodeLine(widths.data(), n, values);
    for (int i = 0; i < 12; ++i)
        if (values[i] >= d.valueCount()) {
            std::free(values);
            return "<unreadable>";
        }
    const int len = d.finish(&values, 12);
    std::string out = len > 0 ? std::string(reinterpret_cast<char*>(values), len) : "<fail>";
    std::free(values);
    return out;
}

std::vector<int32_t> Scaled(std::vector<int32_t> w, int px) {
    for (int32_t& v : w) v *= px;
    return w;
}

TEST(EanAddOn, LineReadsTheMainSymbolAlone) {
    const std::vector<int32_t> two = Scaled(RowModules("400638133393+12"), 10);
    const std::vector<int32_t> five = Scaled(RowModules("400638133393+12345"), 10);
    ASSERT_EQ(two.size(), 73u);
    ASSERT_EQ(five.size(), 91u);
    auto cut = [](std::vector<int32_t> w, size_t n) {
        w.resize(n);
        return w;
    };
    auto with = [](std::vector<int32_t> w, int index, int32_t width) {
        w[static_cast<size_t>(index)] = width;
        return w;
    };
    const struct {
        const char* name;
        std::vector<int32_t> widths;
        const char* expected;
    } cases[] = {
        {"2-digit add-on", two, "4006381333931"},
        {"5-digit add-on", five, "4006381333931"},
        {"add-on cut by the image edge", cut(five, 69), "4006381333931"},
        {"only the add-on guard left", cut(five, 63), "4006381333931"},
        // The run must end where a symbol ends.
        {"gap of four modules", with(five, 59, 40), "<unreadable>"},
        {"gap of five modules", with(five, 59, 50), "4006381333931"},
        {"wide centre guard bar", with(five, 29, 30), "<unreadable>"},
        {"wide end guard bar", with(five, 58, 30), "<unreadable>"},
        {"wide end guard space", with(five, 57, 30), "<unreadable>"},
        {"more elements than any add-on", [&] {
             std::vector<int32_t> w = five;
             w.insert(w.end(), {10, 10});
             return w;
         }(), "<count>"},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadEan13Line(c.widths), c.expected) << c.name;
    // The plain symbol is read as before, without any gap behind it.
    EXPECT_EQ(ReadEan13Line(cut(five, 59)), "4006381333931");
}

}  // namespace
