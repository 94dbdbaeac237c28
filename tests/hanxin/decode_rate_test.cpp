// Decode rate of the image entry on a fixed set of rendered frames.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/hanxin/hanxin_test_util.h"

namespace {

// 12 versions x 5 angles; every third frame blurred, every third noisy;
// module sizes as large as fit into the frame, at most 5 pixels.
TEST(DecodeRateTest, RenderedFrameSet) {
    int decoded = 0, total = 0;
    std::string failures;
    for (int v : {1, 2, 3, 4, 6, 9, 12, 16, 21, 27, 33, 40}) {
        for (double angle : {0.0, 90.0, 180.0, 270.0, 15.0}) {
            const std::string data = "rate " + std::to_string(v);
            const vt::SymbolMatrix m = hxt::HanXinMatrix(data, v, 1 + v % 4);
            vt::Placement p;
            p.modulePx = std::min(5.0, 0.9 * 400.0 / (m.width + 8));
            p.angleDeg = angle;
            vt::GreyImage frame = vt::RenderToFrame(m, p);
            if (total % 3 == 1) vt::GaussianBlur(frame, 0.8);
            if (total % 3 == 2) vt::AddNoise(frame, 10, static_cast<uint32_t>(total));
            const hxt::ImageOutcome out = hxt::DecodeImage(frame);
            ++total;
            if (out.status == 0 && out.text == data) {
                ++decoded;
            } else {
                failures += " v" + std::to_string(v) + "@" + std::to_string(static_cast<int>(angle));
            }
        }
    }
    RecordProperty("decoded", decoded);
    RecordProperty("frames", total);
    EXPECT_GE(decoded * 100, 95 * total) << decoded << "/" << total << " decoded; failed:" << failures;
}

}  // namespace
