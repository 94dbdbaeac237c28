// The pipeline with the real decoder modules on rendered YUY2 frames.
#include <gtest/gtest.h>
#include <zint.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include "device/decoder_wrappers.h"
#include "tests/support/pipeline/pipeline_harness.h"
#include "tests/support/symbol_render.h"

namespace {

// One row of the table: what zint encodes, which wrapper must read it, which pipeline flag
// switches that decoder on, and the text expected at the end. data and stored differ where
// encoding drops input characters: "[01]09501101530003" goes in, "0109501101530003" comes out.
struct RealCase {
    const char* name;
    int zintSymbology;
    std::string data;
    bool (*probe)(BYTE*, std::int32_t, std::int32_t, char**, std::int32_t*);
    // Used as an index into the flags array of the test body, so the numbering and that array's
    // order must change together.
    int flag;  // 0 linear, 1 QR, 2 Han Xin, 3 Data Matrix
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
        // The probe takes a non-const pointer, so it gets its own copy and the YUY2 conversion
        // below still starts from the untouched frame.
        std::vector<BYTE> copy = grey.pixels;
        char* text = nullptr;
        std::int32_t length = 0;
        const bool read = c.probe(copy.data(), grey.width, grey.height, &text, &length);
        // Freed before the assertion, because a failing ASSERT_TRUE leaves the test at once. If
        // nothing was read, text may still be null, which free accepts.
        std::free(text);
        ASSERT_TRUE(read) << c.name << ": the module does not read the rendered frame";
    }

    vt::PipelineHarness h;
    ASSERT_EQ(h.openResult, S_OK);
    std::atomic<std::int32_t>* flags[] = {&h.state.linearFlag, &h.state.qrFlag, &h.state.hanXinFlag,
                                             &h.state.dataMatrixFlag};
    DeviceState::Set(*flags[c.flag], 1);

    std::vector<uint8_t> yuy2 = vt::Yuy2FromGrey(grey);
    EXPECT_EQ(h.Feed(yuy2, grey.width, grey.height), S_FALSE);
    // Compares the whole list, so a text delivered twice for the one fed frame fails as well as a
    // wrong one.
    EXPECT_EQ(h.delivered, std::vector<std::string>{c.stored});
    EXPECT_EQ(h.slot.StoredText(), c.stored);
    EXPECT_EQ(h.chip->BeeperWrites(), (std::vector<BYTE>{OUTPUT_ON, OUTPUT_OFF}));
}

INSTANTIATE_TEST_SUITE_P(
    Symbols, RealModules,
    ::testing::Values(RealCase{"qr", BARCODE_QRCODE, "VELLUM 0123", &RunQrDecoder, 1, "VELLUM 0123"},
                      RealCase{"code128", BARCODE_CODE128, "SCAN-42", &RunLinearDecoder, 0, "SCAN-42"},
                      RealCase{"gs1_128", BARCODE_GS1_128, "[01]09501101530003", &RunLinearDecoder, 0,
                               "0109501101530003"},
                      RealCase{"hanxin", BARCODE_HANXIN, "HX 2026", &RunHanXinDecoder, 2, "HX 2026"},
                      RealCase{"datamatrix", BARCODE_DATAMATRIX, "DM-2026 parcel", &RunDataMatrixDecoder, 3,
                               "DM-2026 parcel"}),
    [](const ::testing::TestParamInfo<RealCase>& info) { return std::string(info.param.name); });

}  // namespace
