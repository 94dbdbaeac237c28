/*
 * Checks two steps of the decoding tool without starting the executable: turning options into the
 * linear module's parameter block, and reporting a failed allocation. The first test compares
 * block words over a table of options. The second sends one rendered EAN-13 frame through
 * DecodeGreyFrame twice, with working and then with failing allocation, so the allocator is the
 * only thing that changes.
 */
#include "tools/vellum_decode/decode_runner.h"

#include <gtest/gtest.h>
#include <zint.h>

#include "tests/framework/alloc_failure.h"
#include "tests/tools/tool_test_files.h"

namespace {

using vellum_decode::MakeLinearParams;
using vellum_decode::Options;

TEST(MakeLinearParams, PipelineBlockModuleDefaultsAndCheckWords) {
    struct Case {
        const char* name;
        bool moduleDefaults, c39, c39ascii, itf;
        uint32_t codabar, c39Word, asciiWord, itfWord;
    };
    // Each row lists the options and then the expected words. The last row leaves full ASCII off
    // between two options that are on, so a word filled from the wrong option is noticed.
    const Case cases[] = {
        {"pipeline block", false, false, false, false, 1, 0, 0, 0},
        {"module defaults: Codabar off", true, false, false, false, 0, 0, 0, 0},
        {"check words on the pipeline block", false, true, true, true, 1, 1, 1, 1},
        {"check words on the module defaults", true, true, false, true, 0, 1, 0, 1},
    };
    for (const auto& c : cases) {
        Options o;
        o.moduleDefaults = c.moduleDefaults;
        o.code39CheckDigit = c.c39;
        o.code39FullAscii = c.c39ascii;
        o.itfCheckDigit = c.itf;
        const LinearParams p = MakeLinearParams(o);
        EXPECT_EQ(p.magic, LINEAR_PARAMS_MAGIC) << c.name;
        // These eight stay on in both base blocks; of the enable words checked here, only Codabar
        // differs between them.
        const uint32_t enables[] = {p.enableCode128, p.enableCode39, p.enableCode93, p.enableEan13,
                                    p.enableEan8,    p.enableUpcA,   p.enableUpcE,   p.enableInterleaved2of5};
        for (uint32_t e : enables) EXPECT_EQ(e, 1u) << c.name;
        EXPECT_EQ(p.enableCodabar, c.codabar) << c.name;
        EXPECT_EQ(p.code39CheckDigit, c.c39Word) << c.name;
        EXPECT_EQ(p.code39FullAscii, c.asciiWord) << c.name;
        EXPECT_EQ(p.interleaved2of5CheckDigit, c.itfWord) << c.name;
    }
}


// A module that runs out of memory is told apart from "no symbol": the tool
// reports an error instead of an empty result.
TEST(DecodeGreyFrame, ModulesOutOfMemoryAreReportedNotTakenForNoSymbol) {
    const vt::GreyImage image = tool_test::SymbolFrame(BARCODE_EANX, "590123412345");
    vellum_decode::GreyFrame frame;
    frame.width = image.width;
    frame.height = image.height;
    frame.pixels = image.pixels;
    vellum_decode::Options linearOnly;
    // With the other modules off, the single result and the later failure both belong to the
    // linear path.
    linearOnly.qr = linearOnly.hanxin = linearOnly.datamatrix = false;
    // Starts with the opposite of the expected value, so the call itself has to clear it; before
    // the second call it is set to false for the same reason.
    bool outOfMemory = true;
    ASSERT_EQ(vellum_decode::DecodeGreyFrame(frame, linearOnly, &outOfMemory).size(), 1u);
    EXPECT_FALSE(outOfMemory);
    // Declared only after the frame is built and read once, as those steps need working
    // containers.
    FailingAllocator none(0);  // every container allocation fails
    outOfMemory = false;
    EXPECT_TRUE(vellum_decode::DecodeGreyFrame(frame, linearOnly, &outOfMemory).empty());
    EXPECT_TRUE(outOfMemory);
    // Proves that the decoder really asked the failing allocator for memory.
    EXPECT_GT(FailingAllocator::Calls(), 0);
}

}  // namespace
