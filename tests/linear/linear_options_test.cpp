// The parameter block's enable words and the UPC-A reporting rule.
#include <gtest/gtest.h>

#include "tests/linear/linear_test_util.h"

namespace {

// Draws at 3 pixels per module and leaves the rest of the placement at its defaults, so the
// decodes compared below differ in symbol and parameters, not in how the symbol is placed.
vt::GreyImage Frame(int zint, const char* data) {
    vt::Placement pl;
    pl.modulePx = 3;
    return lt::Render(zint, data, pl);
}

TEST(LinearOptions, EachEnableWordSwitchesItsSymbology) {
    const struct {
        int zint;
        const char* data;
        // A pointer to member lets one loop body clear and set a different word of the block for
        // each row.
        uint32_t LinearParams::*word;
    } cases[] = {
        {BARCODE_CODE128, "Off 128", &LinearParams::enableCode128},
        {BARCODE_CODE39, "OFF39", &LinearParams::enableCode39},
        {BARCODE_CODE93, "OFF93", &LinearParams::enableCode93},
        {BARCODE_EANX, "1234567", &LinearParams::enableEan8},
        {BARCODE_UPCE, "123456", &LinearParams::enableUpcE},
        {BARCODE_C25INTER, "123456", &LinearParams::enableInterleaved2of5},
        {BARCODE_CODABAR, "A123B", &LinearParams::enableCodabar},
    };
    for (const auto& c : cases) {
        LinearParams on = lt::PipelineParams();
        // Copied before anything is changed, so the two blocks differ in exactly one word once it
        // is cleared.
        LinearParams off = on;
        off.*(c.word) = 0;
        // The same image serves all three decodes, so a refusal with the word cleared cannot come
        // from the picture itself.
        const vt::GreyImage img = Frame(c.zint, c.data);
        EXPECT_EQ(lt::Decode(img, &on).status, 0) << c.data;
        const lt::Decoded d = lt::Decode(img, &off);
        EXPECT_NE(d.status, 0) << c.data << " read with its symbology off";
        EXPECT_TRUE(d.text.empty());
        // Any nonzero value counts as on.
        on.*(c.word) = 0x100;
        EXPECT_EQ(lt::Decode(img, &on).status, 0) << c.data;
    }
}

TEST(LinearOptions, NullBlockUsesTheDefaults) {
    const lt::Decoded code128 = lt::Decode(Frame(BARCODE_CODE128, "Dflt"), nullptr);
    EXPECT_EQ(code128.status, 0);
    EXPECT_EQ(code128.text, "]C0Dflt");
    const lt::Decoded upca = lt::Decode(Frame(BARCODE_UPCA, "03600029145"), nullptr);
    EXPECT_EQ(upca.status, 0);
    // The 12 digits of UPC-A, 036000291452, become the 13 digits 0036000291452: with the default
    // block the symbol is reported as EAN-13 (code 21), not as UPC-A.
    std::string upcAsEan = lt::ZintText(BARCODE_UPCA, "03600029145");
    upcAsEan.insert(upcAsEan.begin(), '0');
    EXPECT_EQ(upca.text, upcAsEan);
    EXPECT_EQ(upca.symbology, 21);
    // Codabar is off in the default block.
    EXPECT_NE(lt::Decode(Frame(BARCODE_CODABAR, "A123B"), nullptr).status, 0);
}

TEST(LinearOptions, UpcAReporting) {
    const vt::GreyImage upc = Frame(BARCODE_UPCA, "03600029145");
    const std::string upcText = lt::ZintText(BARCODE_UPCA, "03600029145");
    std::string upcAsEan = upcText;
    upcAsEan.insert(upcAsEan.begin(), '0');
    const vt::GreyImage ean = Frame(BARCODE_EANX, "400638133393");
    // EAN-13 takes precedence: while its word is on, a UPC-A symbol is reported as 21 with the
    // extra 0, whatever the UPC-A word says. Code 23 and the 12-digit text need EAN-13 off. With
    // UPC-A alone, an EAN-13 symbol starting with 4 is refused, as it has no 12-digit form.
    const struct {
        uint32_t ean13, upcA;
        const vt::GreyImage* image;
        int32_t status, code;
        std::string text;
    } cases[] = {
        {1, 1, &upc, 0, 21, upcAsEan},
        {1, 0, &upc, 0, 21, upcAsEan},
        {0, 1, &upc, 0, 23, upcText},
        {0, 1, &ean, -577, 0, ""},
        {1, 0, &ean, 0, 21, "4006381333931"},
        {1, 1, &ean, 0, 21, "4006381333931"},
    };
    for (const auto& c : cases) {
        LinearParams p = lt::PipelineParams();
        p.enableEan13 = c.ean13;
        p.enableUpcA = c.upcA;
        const lt::Decoded d = lt::Decode(*c.image, &p);
        EXPECT_EQ(d.status, c.status) << c.ean13 << c.upcA << " " << c.text;
        EXPECT_EQ(d.symbology, c.code) << c.ean13 << c.upcA;
        EXPECT_EQ(d.text, c.text) << c.ean13 << c.upcA;
        // The refused row has no result to compare, so this field is checked for successful
        // decodes only.
        if (c.status == 0) {
            EXPECT_EQ(d.resultSymbology, c.code);
        }
    }
    // Neither word: EAN-13 is not searched.
    LinearParams none = lt::PipelineParams();
    none.enableEan13 = 0;
    none.enableUpcA = 0;
    EXPECT_NE(lt::Decode(ean, &none).status, 0);
}

}  // namespace
