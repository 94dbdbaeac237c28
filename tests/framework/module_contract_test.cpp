/*
 * Pins down the contract that decoder modules share: the fixed handle and error codes of the
 * common entries, and the life of a result record. DecoderMakeResult hands a record out through a
 * pointer, and DecoderFreeResults takes it back with a count after looking at its magic and
 * version. A record that fails either look stays with the caller.
 */
#include "decoders/framework/module_contract.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

TEST(SharedEntries, ConstantHandleAndNotSupported) {
    EXPECT_EQ(DecoderConstantCreate(), reinterpret_cast<void*>(1));
    EXPECT_EQ(DecoderConstantDestroy(nullptr), 0);
    uint32_t block[14] = {LINEAR_PARAMS_MAGIC};
    EXPECT_EQ(DecoderEntryNotSupported(block), -1);
    EXPECT_EQ(DecoderEntryNotSupported(nullptr), -1);
}

TEST(MakeResult, CopiesBytesWithTrailingZero) {
    // The zero in the middle shows that length bounds the text, not the first zero byte; the
    // terminator is an extra byte at index 3.
    const uint8_t data[] = {'A', 0, 'B'};
    DecodeResult* r = nullptr;
    ASSERT_EQ(DecoderMakeResult(data, 3, SYMBOLOGY_CODE_QR, &r), 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->magic, DECODE_RESULT_MAGIC);
    EXPECT_EQ(r->version, 1);
    EXPECT_EQ(r->length, 3);
    EXPECT_EQ(std::memcmp(r->text, data, 3), 0);
    EXPECT_EQ(r->text[3], 0);
    EXPECT_EQ(r->extra, nullptr);
    EXPECT_EQ(r->symbology, SYMBOLOGY_CODE_QR);
    EXPECT_EQ(DecoderFreeResults(r, 1), 0);
}

TEST(MakeResult, RejectsBadArguments) {
    // A non-null junk start value, never dereferenced, proves that the refused call itself cleared
    // the pointer.
    DecodeResult* r = reinterpret_cast<DecodeResult*>(8);
    EXPECT_EQ(DecoderMakeResult(nullptr, 2, 34, &r), DECODER_BAD_VALUE);
    EXPECT_EQ(r, nullptr);
    EXPECT_EQ(DecoderMakeResult(nullptr, 0, 34, nullptr), DECODER_NULL_POINTER);
    // Null data is accepted when the length is 0 and still gives a terminated record that has to
    // be freed.
    ASSERT_EQ(DecoderMakeResult(nullptr, 0, 34, &r), 0);
    EXPECT_EQ(r->length, 0);
    EXPECT_EQ(r->text[0], 0);
    EXPECT_EQ(DecoderFreeResults(r, 1), 0);
}

TEST(FreeResults, NullIsFine) { EXPECT_EQ(DecoderFreeResults(nullptr, 1), 0); }

struct BadRecordCase {
    uint32_t magic;
    int32_t version;
    int32_t expected;
};

class FreeResultsBadRecord : public ::testing::TestWithParam<BadRecordCase> {};

TEST_P(FreeResultsBadRecord, StopsAndLeavesRecordUnreleased) {
    // Zeroed by calloc, so the fields not set below are null or 0.
    auto* r = static_cast<DecodeResult*>(std::calloc(1, sizeof(DecodeResult)));
    r->magic = GetParam().magic;
    r->version = GetParam().version;
    r->text = static_cast<uint8_t*>(std::malloc(4));
    EXPECT_EQ(DecoderFreeResults(r, 1), GetParam().expected);
    // The record and its text are still ours: release them by hand.
    EXPECT_NE(r->text, nullptr);
    std::free(r->text);
    std::free(r);
}

INSTANTIATE_TEST_SUITE_P(Cases, FreeResultsBadRecord,
                         ::testing::Values(BadRecordCase{0, 1, -6}, BadRecordCase{DECODE_RESULT_MAGIC, 2, -5},
                                           BadRecordCase{DECODE_RESULT_MAGIC, 0, -5}));

}  // namespace
