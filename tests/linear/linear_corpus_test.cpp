// A few photographs of real symbols from the shared corpus that the decoder
// reads reliably, in the pipeline's configuration (Codabar on).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/linear/linear_test_util.h"
#include "tests/linear/corpus_image.h"
#include "tests/support/corpus_presence.h"

namespace {

TEST(LinearCorpus, PhotographsAreRead) {
    const std::filesystem::path root = VELLUM_CORPUS_DIR;
    VT_REQUIRE_CORPUS(root / "code128-1");
    const struct {
        const char* file;
        const char* text;  // our conventions: AIM identifier, no Codabar start/stop, UPC-E 8 digits
        int32_t code;
    } cases[] = {
        {"code128-1/2.png", "]C0Code 128", 18},
        {"code128-1/3.png", "]C0102030405060708090", 18},
        {"code128-1/4.png", "]C1123456", 18},
        {"code93-1/2.png", "CODE 93", 19},
        {"code39-1/4.png", "ABC123", 17},
        {"ean8-1/2.png", "12345670", 22},
        {"ean13-1/14.png", "3560070169443", 21},
        // Books with a 5-digit price add-on, whole or cut by the image edge:
        // the main symbol is read alone.
        {"ean13-1/25.png", "9780140013993", 21},
        {"ean13-3/03.png", "9780764544200", 21},
        {"ean13-3/36.png", "9781585730575", 21},
        {"ean13-3/41.png", "9781585730575", 21},
        {"ean13-3/45.png", "9780735619937", 21},
        {"ean13-3/52.png", "9780735619937", 21},
        {"upca-1/2.png", "0036602301467", 21},
        {"upce-1/1.png", "01234565", 24},
        {"itf-1/2.png", "00012345678905", 20},
        {"codabar-1/02.png", "1234567890", 26},
    };
    const LinearParams params = lt::PipelineParams();
    for (const auto& c : cases) {
        vt::GreyImage img;
        ASSERT_TRUE(lt::LoadGrey((root / c.file).string(), &img)) << c.file;
        const lt::Decoded d = lt::Decode(img, &params);
        EXPECT_EQ(d.status, 0) << c.file;
        EXPECT_EQ(d.text, c.text) << c.file;
        EXPECT_EQ(d.symbology, c.code) << c.file;
    }
}

}  // namespace
