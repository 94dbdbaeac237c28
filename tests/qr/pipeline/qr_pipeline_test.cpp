// A QR Code in a 640 x 480 YUY2 camera frame through the frame pipeline, with
// the linear decoder enabled as well (it runs first and may leave the luma
// buffer binarized for the QR decoder): one beep, the text in the result slot
// and one WM_SCAN_RESULT.
#include <gtest/gtest.h>
#include <zint.h>

#include <atomic>
#include <string>
#include <vector>

#include "device/sample_grabber.h"
#include "platform/clock.h"
#include "platform/sim/sim_scan_chip.h"
#include "platform/sim/virtual_clock.h"
#include "platform/window_messages.h"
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

    VirtualClock clock;
    ScopedClock scopedClock(clock);
    DeviceState state;
    ResultSlot slot;
    CSampleGrabberCB grabber(state, slot);
    auto chip = std::make_shared<SimScanChip>(0x3450, 2);
    ASSERT_EQ(grabber.m_extensionUnit.OpenExtensionUnit(MakeSimScanBoxFilter(chip)), S_OK);
    grabber.m_frameWidth = grey.width;
    grabber.m_frameHeight = grey.height;
    std::vector<std::string> delivered;
    HWND window = CreateMessageTarget([&](HWND, UINT message, WPARAM w, LPARAM l) -> LRESULT {
        if (message == WM_SCAN_RESULT)
            delivered.emplace_back(reinterpret_cast<const char*>(w), static_cast<std::size_t>(l));
        return 0;
    });
    state.SetScannerWindow(window);
    DeviceState::Set(state.qrFlag, 1);
    if (c.linearToo) DeviceState::Set(state.linearFlag, 1);

    std::vector<uint8_t> yuy2 = vt::Yuy2FromGrey(grey);
    ASSERT_EQ(yuy2.size(), 640u * 480u * 2u);
    EXPECT_EQ(grabber.BufferCB(0.0, yuy2.data(), static_cast<LONG>(yuy2.size())), S_FALSE);
    PumpMessages(window);
    EXPECT_EQ(delivered, std::vector<std::string>{data}) << c.name;
    EXPECT_EQ(slot.StoredText(), data) << c.name;
    EXPECT_EQ(chip->BeeperWrites(), (std::vector<BYTE>{OUTPUT_ON, OUTPUT_OFF})) << c.name;
    DestroyMessageTarget(window);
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
