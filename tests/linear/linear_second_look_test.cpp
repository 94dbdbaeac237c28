// The second look: what the decode call reads where the first path reads
// nothing (symbols at any angle, tight crops), that it never changes what the
// first path reads, and that it gives no text where there is no symbol.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "decoders/framework/second_look.h"
#include "tests/linear/corpus_image.h"
#include "tests/linear/linear_test_util.h"

namespace {

struct Symbol {
    const char* name;
    int zint;
    std::string data;
    std::string expected;
};

std::vector<Symbol> Symbols() {
    return {
        {"EAN-13", BARCODE_EANX, "590123412345", lt::ZintText(BARCODE_EANX, "590123412345")},
        {"EAN-8", BARCODE_EANX, "9638507", lt::ZintText(BARCODE_EANX, "9638507")},
        {"UPC-A", BARCODE_UPCA, "03600029145", std::string(1, '0').append(lt::ZintText(BARCODE_UPCA, "03600029145"))},
        {"UPC-E", BARCODE_UPCE, "123456", lt::ZintText(BARCODE_UPCE, "123456")},
        {"Code 128", BARCODE_CODE128, "VELLUM-128", "]C0VELLUM-128"},
        {"Code 39", BARCODE_CODE39, "CODE39", "CODE39"},
        {"Code 93", BARCODE_CODE93, "CODE93", "CODE93"},
        {"I2/5", BARCODE_C25INTER, "12345678", "12345678"},
        {"Codabar", BARCODE_CODABAR, "A40156B", "40156"},
    };
}

// Restores the process-wide switch after a test that turns it off.
struct SecondLookSwitch {
    ~SecondLookSwitch() { DecoderSetSecondLook(1); }
};

lt::Decoded DecodeWith(const vt::GreyImage& image, bool secondLook) {
    SecondLookSwitch restore;
    DecoderSetSecondLook(secondLook ? 1 : 0);
    const LinearParams p = lt::PipelineParams();
    return lt::Decode(image, &p);
}

vt::GreyImage Turned(const Symbol& s, double angle) {
    vt::Placement pl;
    pl.modulePx = 2.5;
    pl.angleDeg = angle;
    pl.barHeightPx = 120;
    return lt::Render(s.zint, s.data, pl);
}

// Every symbology at ten angles around the circle, in a 640 x 480 frame.
TEST(LinearSecondLook, EveryAngle) {
    for (const Symbol& s : Symbols()) {
        for (double angle : {0, 30, 60, 90, 120, 150, 180, 210, 270, 330}) {
            const lt::Decoded d = DecodeWith(Turned(s, angle), true);
            EXPECT_EQ(d.status, 0) << s.name << " at " << angle;
            EXPECT_EQ(d.text, s.expected) << s.name << " at " << angle;
        }
    }
}

// The symbol alone, its bars a pixel or two from the image edges (no quiet
// zone left), upright and upside down.
TEST(LinearSecondLook, SymbolFillingTheImage) {
    for (const Symbol& s : Symbols()) {
        for (double angle : {0.0, 180.0}) {
            vt::Placement pl;
            pl.modulePx = 3;
            pl.angleDeg = angle;
            pl.barHeightPx = 60;
            const vt::GreyImage frame = lt::Render(s.zint, s.data, pl);
            // The bounding box of the dark pixels, widened by two pixels.
            int x0 = frame.width, x1 = -1, y0 = frame.height, y1 = -1;
            for (int y = 0; y < frame.height; ++y)
                for (int x = 0; x < frame.width; ++x)
                    if (frame.at(x, y) < 128) {
                        x0 = std::min(x0, x);
                        x1 = std::max(x1, x);
                        y0 = std::min(y0, y);
                        y1 = std::max(y1, y);
                    }
            ASSERT_GT(x1, x0) << s.name;
            x0 = std::max(0, x0 - 2);
            x1 = std::min(frame.width - 1, x1 + 2);
            y0 = std::max(0, y0 - 2);
            y1 = std::min(frame.height - 1, y1 + 2);
            vt::GreyImage crop(x1 - x0 + 1, y1 - y0 + 1, 0);
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x) crop.at(x - x0, y - y0) = frame.at(x, y);
            const lt::Decoded d = DecodeWith(crop, true);
            EXPECT_EQ(d.status, 0) << s.name << " cropped, angle " << angle;
            EXPECT_EQ(d.text, s.expected) << s.name << " cropped, angle " << angle;
        }
    }
}

// Wherever the first path reads a text, the second look changes nothing:
// same status, same text, same symbology. Over rendered symbols at every
// angle and over the linear corpus folders.
TEST(LinearSecondLook, FirstPathReadsStayTheSame) {
    std::vector<vt::GreyImage> images;
    for (const Symbol& s : Symbols())
        for (double angle : {0, 20, 45, 180, 200}) images.push_back(Turned(s, angle));
    const std::filesystem::path root = VELLUM_CORPUS_DIR;
    if (std::filesystem::exists(root / "ean13-1")) {
        for (const char* folder : {"codabar-1", "code128-1", "code39-1", "code93-1", "ean13-1",
                                   "ean13-3", "ean8-1", "itf-1", "upca-1", "upce-1"}) {
            for (const auto& entry : std::filesystem::directory_iterator(root / folder)) {
                const std::string ext = entry.path().extension().string();
                if (ext != ".png" && ext != ".jpg") continue;
                vt::GreyImage img;
                if (lt::LoadGrey(entry.path().string(), &img)) images.push_back(img);
            }
        }
    }
    int firstPathReads = 0;
    for (size_t i = 0; i < images.size(); ++i) {
        const lt::Decoded first = DecodeWith(images[i], false);
        if (first.status != 0) continue;
        ++firstPathReads;
        const lt::Decoded both = DecodeWith(images[i], true);
        EXPECT_EQ(both.status, first.status) << "image " << i;
        EXPECT_EQ(both.text, first.text) << "image " << i;
        EXPECT_EQ(both.symbology, first.symbology) << "image " << i;
    }
    EXPECT_GE(firstPathReads, 30);
}

// No text from images without a symbol: noise, textures, stripes and text-like
// blocks, and (with the corpus) the QR photographs read by the linear module.
TEST(LinearSecondLook, NoTextWithoutASymbol) {
    std::vector<vt::GreyImage> images;
    std::mt19937 rng(77);
    for (int kind = 0; kind < 5; ++kind) {
        vt::GreyImage img(640, 480, 0);
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                const uint32_t r = rng();
                uint8_t v = 0;
                switch (kind) {
                    case 0: v = static_cast<uint8_t>(r); break;                        // noise
                    case 1: v = static_cast<uint8_t>(90 + (x + 2 * y) % 80); break;   // sawtooth
                    case 2: v = ((x / 7 + y / 7) % 2) ? 220 : 30; break;              // checkerboard
                    case 3: v = (x % 13 < 4 || (x * 7 + y / 40) % 11 < 3) ? 40 : 210; break;  // stripes
                    default: v = ((x / 3) % 5 == 0 && (y / 12) % 2 == 0) ? 50 : 200; break;   // text-like
                }
                img.at(x, y) = v;
            }
        vt::AddNoise(img, 5, static_cast<uint32_t>(kind + 1));
        images.push_back(img);
        // The same texture turned by 90 degrees (for the column reader).
        vt::GreyImage turned(480, 640, 0);
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) turned.at(y, x) = img.at(x, y);
        images.push_back(turned);
    }
    const std::filesystem::path root = VELLUM_CORPUS_DIR;
    for (const char* folder : {"qrcode-1", "qrcode-2", "qrcode-6"}) {
        if (!std::filesystem::exists(root / folder)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(root / folder)) {
            const std::string ext = entry.path().extension().string();
            if (ext != ".png" && ext != ".jpg") continue;
            vt::GreyImage img;
            if (lt::LoadGrey(entry.path().string(), &img)) images.push_back(img);
        }
    }
    for (size_t i = 0; i < images.size(); ++i) {
        const lt::Decoded d = DecodeWith(images[i], true);
        EXPECT_NE(d.status, 0) << "image " << i << " read as '" << d.text << "'";
    }
}

}  // namespace

namespace {

// Placements the first path does not read: bars 30 pixels high in a
// 640 x 480 frame (the locate stage keeps only longer edges), EAN-13 and
// UPC-A with an add-on, UPC-E of number system 1, Codabar at 1.5 pixel modules (upright only: upside
// down its one- and two-pixel elements still do not read).
TEST(LinearSecondLook, ShortBarsAddOnsNarrowCodabar) {
    const struct {
        const char* name;
        int zint;
        const char* data;
        double modulePx, barHeight;
        std::string expected;
        bool upsideDown = true;
    } cases[] = {
        {"I2/5 short", BARCODE_C25INTER, "12345678", 2.5, 30, "12345678"},
        {"EAN-13 short", BARCODE_EANX, "590123412345", 2.5, 30, lt::ZintText(BARCODE_EANX, "590123412345")},
        {"Code 128 short", BARCODE_CODE128, "SHORT-128", 2.5, 30, "]C0SHORT-128"},
        {"EAN-13+5", BARCODE_EANX, "978014300723+51299", 2.5, 100, "9780143007234"},
        {"EAN-13+2", BARCODE_EANX, "590123412345+12", 2.0, 100, lt::ZintText(BARCODE_EANX, "590123412345")},
        {"UPC-A+5", BARCODE_UPCA, "03600029145+12345", 2.5, 100, std::string(1, '0').append(lt::ZintText(BARCODE_UPCA, "03600029145"))},
        {"UPC-E system 1", BARCODE_UPCE, "1123456", 2.5, 100, lt::ZintText(BARCODE_UPCE, "1123456")},
        {"Codabar 1.5 px", BARCODE_CODABAR, "A123456789B", 1.5, 100, "123456789", false},
    };
    for (const auto& c : cases) {
        for (double angle : {0.0, 180.0}) {
            if (angle != 0 && !c.upsideDown) continue;
            vt::Placement pl;
            pl.modulePx = c.modulePx;
            pl.barHeightPx = c.barHeight;
            pl.angleDeg = angle;
            const vt::GreyImage img = lt::Render(c.zint, c.data, pl);
            // The first path reads none of them (the second look is needed).
            EXPECT_NE(DecodeWith(img, false).status, 0) << c.name << " " << angle;
            const lt::Decoded d = DecodeWith(img, true);
            EXPECT_EQ(d.status, 0) << c.name << " " << angle;
            EXPECT_EQ(d.text, c.expected) << c.name << " " << angle;
        }
    }
}

}  // namespace

namespace {

// Photographs only the second look reads, one per reason: an add-on, a
// single-row image, a symbol along the columns of a thin image, strong
// perspective, a bar at the image edge, Codabar of one-pixel bars.
TEST(LinearSecondLook, PhotographsOnlyTheSecondLookReads) {
    const std::filesystem::path root = VELLUM_CORPUS_DIR;
    if (!std::filesystem::exists(root / "itf-1")) GTEST_SKIP() << "no corpus at " << root;
    const struct {
        const char* file;
        const char* text;
    } photos[] = {
        {"ean13-3/30.png", "9780201310054"},     // add-on beside the main symbol
        {"ean8-1/single-line.png", "12345670"},  // one row of pixels
        {"itf-1/#220.png", "0000091897"},        // 8 x 518: the symbol along the columns
        {"itf-1/1-slanted.png", "30712345000010"},  // strong perspective
        {"code39-1/1.png", "TEST-SHEET"},           // first bar at the image edge
        {"codabar-1/15.png", "123456789012"},       // one-pixel narrow bars
    };
    for (const auto& c : photos) {
        vt::GreyImage img;
        ASSERT_TRUE(lt::LoadGrey((root / c.file).string(), &img)) << c.file;
        EXPECT_NE(DecodeWith(img, false).status, 0) << c.file;
        const lt::Decoded d = DecodeWith(img, true);
        EXPECT_EQ(d.status, 0) << c.file;
        EXPECT_EQ(d.text, c.text) << c.file;
    }
}

}  // namespace
