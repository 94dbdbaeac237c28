// Argument checks and robustness of the image entry.
#include <gtest/gtest.h>

#include <random>

#include "tests/hanxin/hanxin_test_util.h"

namespace {

// Each case spoils one thing in a valid call and checks the status as well as which outputs were
// touched.
TEST(ImageEntryTest, ArgumentChecks) {
    const DecoderModule* mod = GetHanXinDecoderModule();
    std::vector<uint8_t> pixels(64 * 64, 255);
    const ImageRecord good{IMAGE_RECORD_MAGIC, PIXEL_FORMAT_GREY8, 0, 64, 64, 64, pixels.data()};
    // Returns a changed copy, so the valid record stays intact for the other cases. The pixel
    // buffer is still shared between them.
    auto with = [&](auto change) {
        ImageRecord r = good;
        change(r);
        return r;
    };
    struct Check {
        const char* name;
        ImageRecord record;
        bool nullRecord, nullResult;
        int status;
    };
    // Statuses: -3 for a null pointer, -6 for the magic, -8 for the pixel format, -5 for a side
    // below 16 and -2 for a valid image without a symbol.
    const Check checks[] = {
        {"null image", good, true, false, -3},
        {"null result", good, false, true, -3},
        {"bad magic", with([](ImageRecord& r) { r.magic = 0; }), false, false, -6},
        {"pixel format 1", with([](ImageRecord& r) { r.pixelFormat = 1; }), false, false, -8},
        {"width 0", with([](ImageRecord& r) { r.width = 0; }), false, false, -5},
        {"height 0", with([](ImageRecord& r) { r.height = 0; }), false, false, -5},
        {"15 wide", with([](ImageRecord& r) { r.width = 15; }), false, false, -5},
        {"15 high", with([](ImageRecord& r) { r.height = 15; }), false, false, -5},
        {"null pixels", with([](ImageRecord& r) { r.pixels = nullptr; }), false, false, -3},
        {"blank", good, false, false, -2},
    };
    for (const Check& c : checks) {
        ImageRecord r = c.record;
        // A non-null address that is never dereferenced. It tells a result pointer left alone from
        // one set to null.
        DecodeResult* sentinel = reinterpret_cast<DecodeResult*>(&r);
        DecodeResult* result = sentinel;
        int32_t count = 7;
        uint32_t params = 0x31c5c447u;
        const int status = mod->decode(nullptr, &params, c.nullRecord ? nullptr : &r, c.nullResult ? nullptr : &result, &count);
        EXPECT_EQ(status, c.status) << c.name;
        EXPECT_EQ(count, 7) << c.name;
        EXPECT_EQ(r.symbology, 0) << c.name;
        // The result pointer is cleared partway through the checks: a zero side fails before that
        // and leaves the sentinel, while a side of 15 or null pixels fail after it, although 0 and
        // 15 share status -5. The names are compared as std::string because == on two char
        // pointers would compare addresses.
        if (c.status == -2 || c.name == std::string("15 wide") || c.name == std::string("15 high") ||
            c.name == std::string("null pixels")) {
            EXPECT_EQ(result, nullptr) << c.name;
        } else {
            EXPECT_EQ(result, sentinel) << c.name << ": touched before the checks passed";
        }
    }
}

TEST(ImageEntryTest, StrideBelowWidthIsRaisedAndBlankFrameIsBinarized) {
    const DecoderModule* mod = GetHanXinDecoderModule();
    std::vector<uint8_t> pixels(640 * 480);
    std::mt19937 rng(5);
    for (uint8_t& p : pixels) p = static_cast<uint8_t>(100 + rng() % 50);
    ImageRecord r{IMAGE_RECORD_MAGIC, PIXEL_FORMAT_GREY8, 0, 640, 0, 480, pixels.data()};
    DecodeResult* result = nullptr;
    EXPECT_EQ(mod->decode(nullptr, nullptr, &r, &result, nullptr), -2);
    // The stride is corrected in the caller's own record, from 0 up to the width.
    EXPECT_EQ(r.stride, 640u);
    EXPECT_EQ(result, nullptr);
    // Binarization overwrites the caller's pixels even when nothing is decoded, so anyone who
    // needs the grey image afterwards must keep a copy.
    for (uint8_t p : pixels) ASSERT_TRUE(p == 0 || p == 255) << int(p);
}

// The zero byte inside the data shows that length, not a terminator, bounds the text. A terminator
// still follows it, at text[3].
TEST(ImageEntryTest, SuccessFillsResultCountAndSymbology) {
    const DecoderModule* mod = GetHanXinDecoderModule();
    vt::GreyImage frame = vt::RenderToFrame(hxt::HanXinMatrix(hxt::Bytes({'a', 0, 'b'}), 2, 1), vt::Placement{});
    ImageRecord r{IMAGE_RECORD_MAGIC, PIXEL_FORMAT_GREY8, 0, 640, 640, 480, frame.pixels.data()};
    DecodeResult* result = nullptr;
    int32_t count = 0;
    ASSERT_EQ(mod->decode(nullptr, nullptr, &r, &result, &count), 0);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(r.symbology, 37);
    EXPECT_EQ(result->symbology, 37);
    EXPECT_EQ(result->magic, DECODE_RESULT_MAGIC);
    EXPECT_EQ(result->version, 1);
    EXPECT_EQ(result->extra, nullptr);
    ASSERT_EQ(result->length, 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(result->text), 3), hxt::Bytes({'a', 0, 'b'}));
    EXPECT_EQ(result->text[3], 0);
    EXPECT_EQ(mod->freeResults(result, 1), 0);
    // Without a count pointer nothing is written there.
    frame = vt::RenderToFrame(hxt::HanXinMatrix("abc", 2, 1), vt::Placement{});
    // The assignment above may replace the pixel buffer, so the record needs the new address.
    r.pixels = frame.pixels.data();
    ASSERT_EQ(mod->decode(nullptr, nullptr, &r, &result, nullptr), 0);
    EXPECT_EQ(mod->freeResults(result, 1), 0);
}

// Pins the values and optional entries that a host reads from the module table.
TEST(ImageEntryTest, DescriptorAndNames) {
    const DecoderModule* mod = GetHanXinDecoderModule();
    EXPECT_EQ(mod->magic, DECODER_MODULE_MAGIC);
    EXPECT_EQ(mod->symbologyType, 1u);
    EXPECT_EQ(mod->formatVersion, 2u);
    EXPECT_EQ(mod->formatRevision, 2u);
    EXPECT_EQ(mod->symbologyCode, 37);
    EXPECT_STREQ(mod->name(37), "Chinese Information Code");
    EXPECT_EQ(mod->name(34), nullptr);
    uint32_t block = 0x31c5c447u;
    EXPECT_EQ(mod->getDefaultParams(&block), -1);
    EXPECT_EQ(mod->setDefaultParams(&block), -1);
    // The handle is a constant, not an object, so it must not be dereferenced. This is why other
    // tests can pass null to decode and the helpers never destroy what create returned.
    EXPECT_EQ(mod->create(), reinterpret_cast<void*>(1));
    EXPECT_EQ(mod->destroy(nullptr), 0);
    EXPECT_NE(mod->decodeMatrix, nullptr);
    // This entry is absent, so a host has to test it for null before a call.
    EXPECT_EQ(mod->query, nullptr);
}

// The seed is fixed, so these are the same images on each run. Sizes start at 16, the smallest
// side the entry accepts.
TEST(ImageEntryTest, RandomImagesNeverDecode) {
    std::mt19937 rng(31);
    for (int trial = 0; trial < 12; ++trial) {
        const int w = 16 + static_cast<int>(rng() % 400), h = 16 + static_cast<int>(rng() % 300);
        vt::GreyImage img(w, h, 0);
        const int blob = 1 + static_cast<int>(rng() % 8);
        // Draws a checkerboard of blob-sized squares and flips about a third of the pixels: of the
        // random terms 0, 1 and 2, only 1 changes the parity. This gives many short runs that can
        // resemble parts of a finder.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) img.at(x, y) = ((x / blob + y / blob + static_cast<int>(rng() % 3)) % 2) ? 230 : 20;
        const int status = hxt::DecodeImage(img).status;
        EXPECT_EQ(status, -2) << w << "x" << h;
    }
    // Pure noise and noise over a rendered symbol whose finder cores are gone.
    vt::GreyImage noise(640, 480, 0);
    for (uint8_t& p : noise.pixels) p = static_cast<uint8_t>(rng() & 0xff);
    EXPECT_EQ(hxt::DecodeImage(noise).status, -2);
    vt::GreyImage symbol = vt::RenderToFrame(hxt::HanXinMatrix("gone", 5, 1), vt::Placement{});
    // Noise replaces the even rows only. Odd rows keep their finder runs, but columns are broken
    // at every second pixel, so a row match alone must not be enough.
    for (int y = 0; y < 480; y += 2)
        for (int x = 0; x < 640; ++x) symbol.at(x, y) = static_cast<uint8_t>(rng() & 0xff);
    EXPECT_EQ(hxt::DecodeImage(symbol).status, -2);
}

}  // namespace
