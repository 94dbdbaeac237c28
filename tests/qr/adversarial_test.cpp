// Random and adversarial input: frames, module matrices and bit streams that
// must never crash, hang or read out of bounds (the sanitizer build runs
// these), and never yield text with a success status where none exists.
#include "decoders/qr/qr_bitstream.h"
#include "decoders/qr/qr_matrix_decode.h"
#include "tests/qr/qr_test_util.h"

#include <gtest/gtest.h>
#include <zint.h>

#include <chrono>
#include <cstdlib>
#include <random>

namespace {

using qrtest::DecodeFrame;

TEST(Adversarial, RandomFramesFindNothing) {
    std::mt19937 rng(12345);
    for (int i = 0; i < 6; ++i) {
        const int w = 16 + static_cast<int>(rng() % 400), h = 16 + static_cast<int>(rng() % 300);
        vt::GreyImage img(w, h, 0);
        const int block = 1 + i;  // pixel noise, then growing blocks
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                std::mt19937 cell(static_cast<uint32_t>((y / block) * 7919 + (x / block) * 104729 + i));
                img.at(x, y) = static_cast<uint8_t>(cell() & 0xff);
            }
        const auto r = DecodeFrame(img);
        EXPECT_EQ(r.status, DECODER_NOT_FOUND) << "frame " << i;
    }
}

TEST(Adversarial, FrameFullOfFinderPatternsEndsQuickly) {
    // A sheet of finder patterns: every triple is a candidate; the search
    // must stay bounded.
    vt::GreyImage img(640, 480, 230);
    const int m = 4, pitch = 15 * m;  // about 90 records, far apart enough to pair
    for (int oy = 4; oy + 7 * m < 480; oy += pitch)
        for (int ox = 4; ox + 7 * m < 640; ox += pitch)
            for (int y = 0; y < 7; ++y)
                for (int x = 0; x < 7; ++x) {
                    const bool ring = x == 0 || y == 0 || x == 6 || y == 6;
                    const bool stone = x >= 2 && x <= 4 && y >= 2 && y <= 4;
                    if (ring || stone)
                        for (int py = 0; py < m; ++py)
                            for (int px = 0; px < m; ++px) img.at(ox + x * m + px, oy + y * m + py) = 20;
                }
    const auto start = std::chrono::steady_clock::now();
    const auto r = DecodeFrame(img);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(r.status, DECODER_NOT_FOUND);
    // Unbounded, the triples alone would take hours; bounded it is well under
    // a second. The limit only tells the two apart, on any machine under any
    // load and sanitizer (speed itself is a benchmark's business).
    EXPECT_LT(seconds, 60.0);
}

TEST(Adversarial, DamagedSymbolsNeverGiveWrongTextWithSuccess) {
    // Symbols with random module flips beyond what their EC can repair: the
    // result is either the right text or a failure.
    std::mt19937 rng(99);
    for (int v : {1, 2, 5, 7, 12}) {
        vt::ZintOptions o;
        o.option1 = 1;
        o.option2 = v;
        const std::string data = "DAMAGED " + std::to_string(v);
        const vt::SymbolMatrix sym = vt::MustEncode(BARCODE_QRCODE, data, o);
        for (int trial = 0; trial < 40; ++trial) {
            std::vector<uint8_t> m = sym.modules;
            const int flips = 5 + trial * 3;
            for (int f = 0; f < flips; ++f) m[rng() % m.size()] ^= 1;
            uint8_t* text = nullptr;
            int len = 0;
            const int status = vellum::qr::DecodeQrModuleMatrix(m.data(), v, &text, &len, nullptr);
            if (status == 0) EXPECT_EQ(std::string(reinterpret_cast<char*>(text), len), data) << v << "/" << trial;
            else EXPECT_EQ(text, nullptr);
            std::free(text);
        }
    }
}

TEST(Adversarial, RandomMatricesOfEveryVersion) {
    std::mt19937 rng(7);
    int decoded = 0;
    for (int v = 1; v <= 40; ++v) {
        const int n = 4 * v + 17;
        for (int trial = 0; trial < 3; ++trial) {
            std::vector<uint8_t> m(static_cast<size_t>(n) * n);
            for (auto& b : m) b = static_cast<uint8_t>(rng() & 1);
            uint8_t* text = nullptr;
            int len = 0;
            const int status = vellum::qr::DecodeQrModuleMatrix(m.data(), v, &text, &len, nullptr);
            EXPECT_LT(status, 0 + 1);
            if (status == 0) ++decoded;
            std::free(text);
        }
    }
    EXPECT_EQ(decoded, 0);
}

TEST(Adversarial, RandomBitStreams) {
    // Every random stream either decodes or fails with a status; a decoded
    // text is NUL-terminated at its length.
    std::mt19937 rng(3);
    for (int trial = 0; trial < 3000; ++trial) {
        const int codewords = 1 + static_cast<int>(rng() % 60);
        std::vector<uint8_t> bits(static_cast<size_t>(codewords) * 8);
        for (auto& b : bits) b = static_cast<uint8_t>(rng() & 1);
        const int version = 1 + static_cast<int>(rng() % 40);
        uint8_t* text = nullptr;
        int len = -1;
        vellum::qr::AppendInfo a{};
        const int status = vellum::qr::DecodeBitStream(version, bits.data(), codewords, &text, &len, &a);
        if (status == 0) {
            ASSERT_NE(text, nullptr);
            ASSERT_GE(len, 0);
            EXPECT_EQ(text[len], 0);
        } else {
            EXPECT_LT(status, 0);
            EXPECT_EQ(text, nullptr);
            EXPECT_EQ(a.present, 0);
        }
        std::free(text);
    }
}

TEST(Adversarial, SymbolsCutByTheFrameBorder) {
    vt::ZintOptions o;
    o.option2 = 3;
    const vt::SymbolMatrix sym = vt::MustEncode(BARCODE_QRCODE, "EDGE", o);
    for (auto [cx, cy] : {std::pair{10.0, 240.0}, std::pair{630.0, 240.0}, std::pair{320.0, 5.0},
                          std::pair{320.0, 470.0}, std::pair{0.0, 0.0}, std::pair{639.0, 479.0}}) {
        vt::Placement p;
        p.modulePx = 5;
        p.centerX = cx;
        p.centerY = cy;
        const auto r = DecodeFrame(vt::RenderToFrame(sym, p));
        EXPECT_TRUE(r.status == DECODER_NOT_FOUND || r.text == "EDGE") << cx << "," << cy;
    }
}

}  // namespace
