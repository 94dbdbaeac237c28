// The pipeline with the real decoder modules on rendered YUY2 frames.
#include <gtest/gtest.h>
#include <zint.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include "device/decoder_wrappers.h"
#include "device/sample_grabber.h"
#include "platform/clock.h"
#include "platform/sim/sim_scan_chip.h"
#include "platform/sim/virtual_clock.h"
#include "platform/window_messages.h"
#include "tests/support/symbol_render.h"

namespace {

struct RealCase {
    const char* name;
    int zintSymbology;
    std::string data;
    bool (*probe)(BYTE*, std::int32_t, std::int32_t, char**, std::int32_t*);
    int flag;  // 0 linear, 1 QR, 2 Han Xin
    std::string stored;
};

class RealModules : public ::testing::TestWithParam<RealCase> {};

TEST_P(RealModules, RenderedSymbolIsStoredAndPosted) {
    const RealCase& c = GetParam();
    vt::Placement placement;
    placement.modulePx = c.flag == 0 ? 3.0 : 5.0;
    const vt::GreyImage grey = vt::RenderToFrame(vt::MustEncode(c.zintSymbology, c.data), placement);

    // The module itself reads the grey frame (a failure here lies in the
    // module, not in the pipeline).
    {
        std::vector<BYTE> copy = grey.pixels;
        char* text = nullptr;
        std::int32_t length = 0;
        const bool read = c.probe(copy.data(), grey.width, grey.height, &text, &length);
        std::free(text);
        ASSERT_TRUE(read) << c.name << ": the module does not read the rendered frame";
    }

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
    HWND window = CreateMessageTarget([&](HWND, UINT, WPARAM w, LPARAM l) -> LRESULT {
        delivered.emplace_back(reinterpret_cast<const char*>(w), static_cast<std::size_t>(l));
        return 0;
    });
    state.SetScannerWindow(window);
    std::atomic<std::int32_t>* flags[] = {&state.linearFlag, &state.qrFlag, &state.hanXinFlag};
    DeviceState::Set(*flags[c.flag], 1);

    std::vector<uint8_t> yuy2 = vt::Yuy2FromGrey(grey);
    EXPECT_EQ(grabber.BufferCB(0.0, yuy2.data(), static_cast<LONG>(yuy2.size())), S_FALSE);
    PumpMessages(window);
    EXPECT_EQ(delivered, std::vector<std::string>{c.stored});
    EXPECT_EQ(slot.StoredText(), c.stored);
    EXPECT_EQ(chip->BeeperWrites(), (std::vector<BYTE>{OUTPUT_ON, OUTPUT_OFF}));
    DestroyMessageTarget(window);
}

INSTANTIATE_TEST_SUITE_P(
    Symbols, RealModules,
    ::testing::Values(RealCase{"qr", BARCODE_QRCODE, "VELLUM 0123", &RunQrDecoder, 1, "VELLUM 0123"},
                      RealCase{"code128", BARCODE_CODE128, "SCAN-42", &RunLinearDecoder, 0, "SCAN-42"},
                      RealCase{"gs1_128", BARCODE_GS1_128, "[01]09501101530003", &RunLinearDecoder, 0,
                               "0109501101530003"},
                      RealCase{"hanxin", BARCODE_HANXIN, "HX 2026", &RunHanXinDecoder, 2, "HX 2026"}),
    [](const ::testing::TestParamInfo<RealCase>& info) { return std::string(info.param.name); });

}  // namespace
