// The linear module's descriptor, default block and decode argument checks.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/linear/linear_test_util.h"

namespace {

// Drives the linear decoder through the function pointers of its DecoderModule: the descriptor
// fields, the symbology names, the default parameter block, the argument checks of decode and the
// release of results. The images are flat grey, so a decode that gets past the checks ends in -578
// and no symbol has to be rendered. The default block is state the module keeps between calls, so
// a test that changes it has to put it back for the tests that run later.
TEST(LinearModule, DescriptorWords) {
    const DecoderModule* m = GetLinearDecoderModule();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->magic, DECODER_MODULE_MAGIC);
    EXPECT_EQ(m->symbologyType, 2u);
    EXPECT_EQ(m->formatVersion, 2u);
    EXPECT_EQ(m->formatRevision, 2u);
    EXPECT_EQ(m->symbologyCode, 16);
    EXPECT_EQ(m->decodeMatrix, nullptr);
    EXPECT_EQ(m->query, nullptr);
    // The handle is the constant 1 cast to a pointer, not an object, so it may be passed back to
    // the module but not dereferenced.
    EXPECT_EQ(m->create(), reinterpret_cast<void*>(1));
    EXPECT_EQ(m->destroy(m->create()), 0);
    // The default block follows the descriptor.
    const auto* full = reinterpret_cast<const LinearDecoderModule*>(m);
    // Fourteen 32-bit words: the magic, nine ones and four zeros. The comparison is bytewise over
    // 56 bytes, so reordering the fields of the block breaks it as surely as changing a default.
    const uint32_t expected[14] = {LINEAR_PARAMS_MAGIC, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(&full->defaultParams, expected, sizeof(expected)), 0);
}

TEST(LinearModule, Names) {
    const DecoderModule* m = GetLinearDecoderModule();
    // Codes 17 to 26 have names. The neighbours 16 (the module's own symbologyCode) and 27 check
    // both ends of that range.
    const struct {
        int32_t code;
        const char* name;
    } cases[] = {{17, "Code 39"}, {18, "Code 128"}, {19, "Code 93"},  {20, "Interleaved 2 of 5"},
                 {21, "EAN 13"},  {22, "EAN 8"},    {23, "UPC A"},    {24, "UPC E"},
                 {25, "EAN 128"}, {26, "Codabar"},  {16, nullptr},    {27, nullptr},
                 {0, nullptr},    {-1, nullptr}};
    for (const auto& c : cases) {
        const char* n = m->name(c.code);
        if (c.name == nullptr) EXPECT_EQ(n, nullptr) << c.code;
        else EXPECT_STREQ(n, c.name) << c.code;
    }
}

TEST(LinearModule, DefaultBlockRoundTrip) {
    const DecoderModule* m = GetLinearDecoderModule();
    EXPECT_EQ(m->getDefaultParams(nullptr), DECODER_NULL_POINTER);
    EXPECT_EQ(m->setDefaultParams(nullptr), DECODER_NULL_POINTER);
    LinearParams bad{};
    EXPECT_EQ(m->getDefaultParams(&bad), DECODER_BAD_MAGIC);
    EXPECT_EQ(m->setDefaultParams(&bad), DECODER_BAD_MAGIC);
    EXPECT_EQ(bad.enableCode128, 0u);  // untouched

    LinearParams original = lt::DefaultParams();
    LinearParams changed = original;
    changed.enableCodabar = 1;
    changed.code39FullAscii = 7;
    ASSERT_EQ(m->setDefaultParams(&changed), 0);
    LinearParams read{};
    // The getter checks the magic of the block it is about to fill, so the caller has to set it
    // first.
    read.magic = LINEAR_PARAMS_MAGIC;
    ASSERT_EQ(m->getDefaultParams(&read), 0);
    EXPECT_EQ(std::memcmp(&read, &changed, sizeof(read)), 0);
    ASSERT_EQ(m->setDefaultParams(&original), 0);
}

TEST(LinearModule, DecodeArgumentChecks) {
    const DecoderModule* m = GetLinearDecoderModule();
    std::vector<uint8_t> pixels(64 * 64, 200);
    LinearParams good = lt::DefaultParams();
    LinearParams badBlock = good;
    badBlock.magic = 0;
    struct Case {
        const char* what;
        bool nullImage, nullResult;
        uint32_t magic, format, width, height;
        bool useBadBlock;
        int32_t status;
    };
    // Rows with several faults pin the order of the checks: "null before magic" also has two bad
    // magics yet expects the null status, and "magic before format" has format 1 yet expects the
    // magic status.
    const Case cases[] = {
        {"null image", true, false, IMAGE_RECORD_MAGIC, 2, 64, 64, false, DECODER_NULL_POINTER},
        {"null result", false, true, IMAGE_RECORD_MAGIC, 2, 64, 64, false, DECODER_NULL_POINTER},
        {"null before magic", false, true, 0, 2, 64, 64, true, DECODER_NULL_POINTER},
        {"image magic", false, false, 0, 2, 64, 64, false, DECODER_BAD_MAGIC},
        {"block magic", false, false, IMAGE_RECORD_MAGIC, 2, 64, 64, true, DECODER_BAD_MAGIC},
        {"magic before format", false, false, 0, 1, 64, 64, false, DECODER_BAD_MAGIC},
        {"pixel format", false, false, IMAGE_RECORD_MAGIC, 1, 64, 64, false, DECODER_BAD_FORMAT},
        {"width 0", false, false, IMAGE_RECORD_MAGIC, 2, 0, 64, false, -578},
        {"height 0", false, false, IMAGE_RECORD_MAGIC, 2, 64, 0, false, -578},
        {"blank image", false, false, IMAGE_RECORD_MAGIC, 2, 64, 64, false, -578},
    };
    for (const Case& c : cases) {
        ImageRecord rec{c.magic, c.format, 0, c.width, 0, c.height, pixels.data()};
        // A non-null marker that is only compared, never dereferenced; it tells a result left
        // alone from one set to null.
        DecodeResult* sentinel = reinterpret_cast<DecodeResult*>(&rec);
        DecodeResult* result = sentinel;
        const int32_t s = m->decode(m->create(), c.useBadBlock ? &badBlock : &good,
                                    c.nullImage ? nullptr : &rec, c.nullResult ? nullptr : &result,
                                    nullptr);
        EXPECT_EQ(s, c.status) << c.what;
        EXPECT_EQ(rec.symbology, 0) << c.what;
        // These three refusals come before decode writes the result pointer; the -578 outcomes
        // clear it.
        if (s == DECODER_NULL_POINTER || s == DECODER_BAD_MAGIC || s == DECODER_BAD_FORMAT)
            EXPECT_EQ(result, sentinel) << c.what << ": result touched";
        else
            EXPECT_EQ(result, nullptr) << c.what;
    }
}

TEST(LinearModule, StrideRaisedToWidth) {
    const DecoderModule* m = GetLinearDecoderModule();
    std::vector<uint8_t> pixels(40 * 30, 128);
    ImageRecord rec{IMAGE_RECORD_MAGIC, 2, 0, 40, 0, 30, pixels.data()};
    DecodeResult* result = nullptr;
    // A null handle and a null parameter block are both accepted here, and the call still updates
    // the stride in the caller's record.
    EXPECT_EQ(m->decode(nullptr, nullptr, &rec, &result, nullptr), -578);
    EXPECT_EQ(rec.stride, 40u);
}

TEST(LinearModule, FreeResults) {
    const DecoderModule* m = GetLinearDecoderModule();
    EXPECT_EQ(m->freeResults(nullptr, 1), 0);
    DecodeResult* r = nullptr;
    ASSERT_EQ(DecoderMakeResult(reinterpret_cast<const uint8_t*>("x"), 1, 18, &r), 0);
    // A refused version must leave the result allocated, because the same pointer is released
    // below once its version is 1 again.
    r->version = 2;
    EXPECT_EQ(m->freeResults(r, 1), DECODER_BAD_VALUE);
    r->version = 1;
    EXPECT_EQ(m->freeResults(r, 1), 0);
}

}  // namespace
