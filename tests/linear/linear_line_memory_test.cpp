// The scan lines a pair takes over from the pair read before it (same end
// points, so the same widths) against measuring every line afresh: rendered
// EAN-13, EAN-8 and UPC-E symbols (their start and stop guards are shared,
// so pairs of two symbologies lie on the same guard lines), blurred, noisy
// and tilted, a Code 128 symbol, noise, and corpus photographs of EAN-13
// and EAN-8. Every frame gives the same status and text both ways, lines are
// indeed taken over, and each one taken over, measured as well, has the very
// widths taken over.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/linear/corpus_image.h"
#include "tests/linear/linear_test_util.h"

#include "decoders/linear/scan_vote.h"

namespace {

std::vector<vt::GreyImage> Frames() {
    std::vector<vt::GreyImage> frames;
    const struct {
        int zint;
        const char* data;
        double modulePx, angle, blur, noise;
    } cases[] = {
        {BARCODE_EANX, "590123412345", 2.0, 0, 0.0, 0},  {BARCODE_EANX, "590123412345", 1.6, 7, 0.9, 8},
        {BARCODE_EANX, "9638507", 2.0, -4, 0.7, 6},      {BARCODE_UPCE, "0123456", 2.2, 3, 0.6, 5},
        {BARCODE_EANX, "400638133393", 1.3, 12, 1.1, 12}, {BARCODE_CODE128, "MEMORY-7", 2.0, 5, 0.6, 6},
    };
    for (const auto& c : cases) {
        vt::Placement pl;
        pl.modulePx = c.modulePx;
        pl.angleDeg = c.angle;
        pl.barHeightPx = 70;
        vt::GreyImage f = lt::Render(c.zint, c.data, pl);
        if (c.blur > 0) vt::GaussianBlur(f, c.blur);
        if (c.noise > 0) vt::AddNoise(f, c.noise, 11);
        frames.push_back(f);
    }
    vt::Placement pl;
    vt::GreyImage noise = lt::Render(BARCODE_EANX, "590123412345", pl);
    vt::AddNoise(noise, 60, 5);
    frames.push_back(noise);
    for (const char* name : {"ean13-1/10.png", "ean13-1/37.png", "ean13-3/03.png", "ean8-1/1.png"}) {
        vt::GreyImage photo;
        if (lt::LoadGrey(std::string(VELLUM_CORPUS_DIR) + "/" + name, &photo)) frames.push_back(photo);
    }
    return frames;
}

TEST(LinearLineMemory, LinesTakenOverReadAsLinesMeasured) {
    const std::vector<vt::GreyImage> frames = Frames();
    const LinearParams params = lt::PipelineParams();
    const int64_t before = vellum::linear::ScanLinesRemembered();
    const int64_t mismatchesBefore = vellum::linear::ScanLineMemoryMismatches();
    int read = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        vellum::linear::SetScanLineMemory(true);
        vellum::linear::SetScanLineMemoryCheck(true);
        lt::Decode(frames[i], &params);
        vellum::linear::SetScanLineMemoryCheck(false);
        const lt::Decoded fast = lt::Decode(frames[i], &params);
        vellum::linear::SetScanLineMemory(false);
        const lt::Decoded plain = lt::Decode(frames[i], &params);
        vellum::linear::SetScanLineMemory(true);
        EXPECT_EQ(fast.status, plain.status) << i;
        EXPECT_EQ(fast.text, plain.text) << i;
        EXPECT_EQ(fast.symbology, plain.symbology) << i;
        if (!plain.text.empty()) ++read;
    }
    EXPECT_GE(read, 6);
    EXPECT_GT(vellum::linear::ScanLinesRemembered(), before);
    // Every line taken over has the widths it would have been measured to.
    EXPECT_EQ(vellum::linear::ScanLineMemoryMismatches(), mismatchesBefore);
}

}  // namespace
