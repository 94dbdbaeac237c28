// Photographs of real QR Code symbols that the reader must read, byte for
// byte (the shared corpus beside the checkout).
#include "tests/qr/qr_test_util.h"
#include "tools/vellum_decode/grey_image_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class CorpusImages : public ::testing::TestWithParam<const char*> {};

TEST_P(CorpusImages, ReadsTheExpectedText) {
    const std::filesystem::path dir(VELLUM_CORPUS_DIR);
    const std::filesystem::path image = dir / (std::string(GetParam()) + ".png");
    if (!std::filesystem::exists(image)) GTEST_SKIP() << "corpus not present: " << image;
    vellum_decode::GreyFrame grey;
    std::string error;
    ASSERT_TRUE(vellum_decode::LoadGreyImage(image.string(), &grey, &error)) << error;
    vt::GreyImage frame(grey.width, grey.height, 0);
    frame.pixels = grey.pixels;
    const auto r = qrtest::DecodeFrame(frame);
    EXPECT_EQ(r.status, 0) << GetParam();
    EXPECT_EQ(r.text, ReadFile(dir / (std::string(GetParam()) + ".txt"))) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Photographs, CorpusImages,
                         ::testing::Values("qrcode-1/1", "qrcode-1/7", "qrcode-1/13", "qrcode-1/18",
                                           "qrcode-2/1", "qrcode-2/4", "qrcode-6/1", "qrcode-6/5",
                                           "qrcode-6/10"));

}  // namespace
