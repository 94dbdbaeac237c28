// Whole frames through the module contract: symbols rendered by libzint at
// various versions, sizes, orientations and degradations.
#include "tests/qr/qr_test_util.h"

#include <gtest/gtest.h>
#include <zint.h>

namespace {

using qrtest::DecodeFrame;

vt::SymbolMatrix Symbol(const std::string& data, int version, int level = 2) {
    vt::ZintOptions o;
    o.option1 = level;
    o.option2 = version;
    return vt::MustEncode(BARCODE_QRCODE, data, o);
}

std::string DataFor(int version) {
    return "VERSION " + std::to_string(version) + " OF THE QR TEST";
}

struct VersionCase {
    int version;
    double modulePx;
};

class FrameVersions : public ::testing::TestWithParam<VersionCase> {};

TEST_P(FrameVersions, Decodes) {
    const VersionCase c = GetParam();
    const std::string data = DataFor(c.version);
    vt::Placement p;
    p.modulePx = c.modulePx;
    const auto frame = vt::RenderToFrame(Symbol(data, c.version), p);
    const auto r = DecodeFrame(frame);
    EXPECT_EQ(r.status, 0) << "version " << c.version;
    EXPECT_EQ(r.text, data);
}

INSTANTIATE_TEST_SUITE_P(Versions, FrameVersions,
                         ::testing::Values(VersionCase{1, 6}, VersionCase{2, 5}, VersionCase{3, 5},
                                           VersionCase{4, 4}, VersionCase{5, 4}, VersionCase{6, 4},
                                           VersionCase{7, 4}, VersionCase{8, 4}, VersionCase{10, 4},
                                           VersionCase{14, 3.5}, VersionCase{20, 3}, VersionCase{25, 3},
                                           VersionCase{30, 3}, VersionCase{40, 2.4}));

}  // namespace
