// Interleaved 2 of 5 of four digits: two digit pairs between the start and
// stop patterns (27 elements), the shortest symbol, read at any module size
// and bar height.
#include <gtest/gtest.h>

#include <string>

#include "tests/linear/linear_test_util.h"

namespace {

TEST(LinearItf, FourDigitsAreRead) {
    LinearParams plain = lt::PipelineParams();
    LinearParams check = plain;
    check.interleaved2of5CheckDigit = 1;
    const struct {
        const char* data;
        int option2;  // 1: zint appends the check digit
        const LinearParams* params;
        const char* expected;
    } symbols[] = {
        {"1234", 0, &plain, "1234"},
        {"9870", 0, &plain, "9870"},
        {"123", 1, &check, "123"},
    };
    for (const auto& s : symbols) {
        for (double module : {2.0, 3.0, 4.0}) {
            for (double height : {60.0, 150.0}) {
                vt::Placement pl;
                pl.modulePx = module;
                pl.barHeightPx = height;
                vt::ZintOptions o;
                o.option2 = s.option2;
                const lt::Decoded d = lt::Decode(lt::Render(BARCODE_C25INTER, s.data, pl, o), s.params);
                EXPECT_EQ(d.status, 0) << s.data << " module " << module << " height " << height;
                EXPECT_EQ(d.text, s.expected) << s.data << " module " << module << " height " << height;
            }
        }
    }
}

}  // namespace
