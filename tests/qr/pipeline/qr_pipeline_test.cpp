// A QR Code in a 640 x 480 YUY2 camera frame through the frame pipeline, with
// the linear decoder enabled as well (it runs first and may leave the luma
// buffer binarized for the QR decoder): one beep, the text in the result slot
// and one WM_SCAN_RESULT.
#include <gtest/gtest.h>
#include <zint.h>

#include <atomic>
#include <string>
#include <vector>

#include "tests/support/pipeline/pipeline_harness.h"
#include "tests/support/symbol_render.h"

namespace {

struct PipelineCase {
    const char* name;
    bool linearToo;
    double angle;
    int version;
};

class QrInThePipeline : public ::testing::TestWithParam<PipelineCase> {};

TEST_P(QrInThePipeline, OneBeepOneTextOneMessage) {
    const PipelineCase& c = GetParam();
    const std::string data = "PIPELINE QR " + std::to_string(c.version);
    vt::ZintOptions o;
    o.option2 = c.version;
    vt::Placement placement;
    placement.modulePx = 4.0;
    placement.angleDeg = c.angle;
    const vt::GreyImage grey = vt::RenderToFrame(vt::MustEncode(BARCODE_QRCODE, data, o), placement);

    vt::PipelineHarness h;
    ASSERT_EQ(h.openResult, S_OK);
    DeviceState::Set(h.state.qrFlag, 1);
    if (c.linearToo) DeviceState::Set(h.state.linearFlag, 1);

    std::vector<uint8_t> yuy2 = vt::Yuy2FromGrey(grey);
    ASSERT_EQ(yuy2.size(), 640u * 480u * 2u);
    EXPECT_EQ(h.Feed(yuy2, grey.width, grey.height), S_FALSE);
    EXPECT_EQ(h.delivered, std::vector<std::string>{data}) << c.name;
    EXPECT_EQ(h.slot.StoredText(), data) << c.name;
    EXPECT_EQ(h.chip->BeeperWrites(), (std::vector<BYTE>{OUTPUT_ON, OUTPUT_OFF})) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Frames, QrInThePipeline,
                         ::testing::Values(PipelineCase{"qr_only", false, 0, 3},
                                           PipelineCase{"linear_first", true, 0, 3},
                                           PipelineCase{"linear_first_rotated", true, 90, 6},
                                           PipelineCase{"linear_first_version_10", true, 0, 10}),
                         [](const ::testing::TestParamInfo<PipelineCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
