/*
 * Pins down the contract of the slot that holds one decoded text between the decoding side and the
 * host. Store puts a text in, replacing an older one, and a successful Take copies it out and
 * empties the slot. Take's length argument goes in as the buffer's capacity and comes back as the
 * text's length, or 0 when nothing was copied. Its result is 0 for a text, -1 for an empty slot or
 * bad arguments, and the text's length when the buffer is too small. The last tests cover two
 * threads on one slot and the process-wide state.
 */
#include "device/device_state.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

TEST(ResultSlot, EmptySlotHandsOutNothing) {
    ResultSlot slot;
    char buffer[8] = "garbage";
    std::int32_t length = sizeof buffer;
    EXPECT_EQ(slot.Take(buffer, &length), -1);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(length, 0);
}

TEST(ResultSlot, CapacityMustLeaveRoomForTheZeroByte) {
    struct Case {
        std::int32_t capacity;
        std::int32_t result;
        std::int32_t lengthAfter;
        bool consumed;
    };
    const std::string text = "0123456789";  // 10 bytes
    // The text needs 10 bytes plus the zero byte. Capacity 10 is therefore refused with result 10
    // and the text stays; 11 is the first that succeeds.
    const Case cases[] = {{0, 10, 0, false}, {9, 10, 0, false}, {10, 10, 0, false},
                          {11, 0, 10, true}, {64, 0, 10, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capacity);
        ResultSlot slot;
        ASSERT_TRUE(slot.Store(text.data(), 10));
        char buffer[64];
        // The filler makes a refused Take visible: even one written byte at the front, such as a
        // terminator, would replace the 'x'.
        std::memset(buffer, 'x', sizeof buffer);
        std::int32_t length = c.capacity;
        EXPECT_EQ(slot.Take(buffer, &length), c.result);
        EXPECT_EQ(length, c.lengthAfter);
        EXPECT_EQ(slot.HasNewResult(), !c.consumed);
        if (c.consumed) {
            EXPECT_EQ(std::string(buffer), text);
            length = 64;
            EXPECT_EQ(slot.Take(buffer, &length), -1);  // handed out once
        } else {
            EXPECT_EQ(buffer[0], 'x');  // untouched
            length = 11;
            EXPECT_EQ(slot.Take(buffer, &length), 0);  // still there
        }
    }
}

TEST(ResultSlot, NewTextReplacesTheOld) {
    ResultSlot slot;
    slot.Store("first text", 10);
    slot.Store("2nd", 3);
    char buffer[32];
    std::int32_t length = 32;
    ASSERT_EQ(slot.Take(buffer, &length), 0);
    EXPECT_EQ(std::string(buffer, 3), "2nd");
    EXPECT_EQ(length, 3);
    EXPECT_EQ(buffer[3], '\0');
}

// A stored empty text differs from an empty slot: Take answers 0, not -1. Capacity 1 is just
// enough for its zero byte.
TEST(ResultSlot, EmptyTextIsAResult) {
    ResultSlot slot;
    ASSERT_TRUE(slot.Store(nullptr, 0));
    char buffer[4] = "abc";
    std::int32_t length = 1;
    EXPECT_EQ(slot.Take(buffer, &length), 0);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(buffer[0], '\0');
}

TEST(ResultSlot, BadArguments) {
    ResultSlot slot;
    EXPECT_FALSE(slot.Store("x", -1));
    // A null pointer is refused only together with a length above zero; with length 0 it stores an
    // empty text.
    EXPECT_FALSE(slot.Store(nullptr, 4));
    EXPECT_FALSE(slot.HasNewResult());
    slot.Store("abc", 3);
    std::int32_t length = 10;
    EXPECT_EQ(slot.Take(nullptr, &length), -1);
    // The length is zeroed even though the buffer was null, so a caller that ignores the result
    // sees no stale count.
    EXPECT_EQ(length, 0);
    char buffer[4];
    EXPECT_EQ(slot.Take(buffer, nullptr), -1);
    EXPECT_TRUE(slot.HasNewResult());  // nothing was handed out
}

TEST(ResultSlot, GrowsForLongTextsAndShrinksOnClear) {
    ResultSlot slot;
    EXPECT_EQ(slot.Capacity(), 2000);
    std::string text(1999, 'a');
    slot.Store(text.data(), 1999);
    EXPECT_EQ(slot.Capacity(), 2000);  // 1999 bytes and the zero byte fit
    text.assign(2000, 'b');
    slot.Store(text.data(), 2000);
    EXPECT_EQ(slot.Capacity(), 2001);
    EXPECT_EQ(slot.StoredText(), text);
    slot.Clear();
    EXPECT_EQ(slot.Capacity(), 2000);
    EXPECT_FALSE(slot.HasNewResult());
    EXPECT_EQ(slot.StoredLength(), 0);
}

// The two texts differ in both letter and length, so a copy mixing two stores, or a length from
// one with bytes from the other, equals neither.
TEST(ResultSlot, ConcurrentStoreAndTakeSeeWholeTexts) {
    ResultSlot slot;
    const std::string a(3000, 'a'), b(10, 'b');
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i) {
            const std::string& t = i % 2 ? a : b;
            slot.Store(t.data(), static_cast<std::int32_t>(t.size()));
        }
    });
    // Larger than the longer text with its zero byte (3001), so a Take in this test can't fail for
    // lack of room.
    std::vector<char> buffer(4000);
    int taken = 0;
    for (int i = 0; i < 2000; ++i) {
        std::int32_t length = static_cast<std::int32_t>(buffer.size());
        if (slot.Take(buffer.data(), &length) == 0) {
            ++taken;
            std::string got(buffer.data(), static_cast<std::size_t>(length));
            ASSERT_TRUE(got == a || got == b) << got.size();
        }
    }
    writer.join();
    std::int32_t length = static_cast<std::int32_t>(buffer.size());
    // Makes the final check independent of timing: if the loop took nothing, the writer's last
    // text is still in the slot after the join.
    if (slot.Take(buffer.data(), &length) == 0) ++taken;
    EXPECT_GE(taken, 1);
}

// The state is shared by the whole process, so these values hold only if no test run earlier in it
// left a flag or a text behind.
TEST(SharedDeviceState, StartsCleared) {
    DeviceState& s = SharedDeviceState();
    EXPECT_EQ(&s, &SharedDeviceState());
    EXPECT_EQ(s.ScannerWindow(), nullptr);
    EXPECT_EQ(DeviceState::Get(s.linearFlag), 0);
    EXPECT_EQ(DeviceState::Get(s.qrFlag), 0);
    EXPECT_EQ(DeviceState::Get(s.hanXinFlag), 0);
    EXPECT_EQ(DeviceState::Get(s.pdf417Flag), 0);
    EXPECT_EQ(DeviceState::Get(s.beepTime), 0);
    EXPECT_FALSE(SharedResultSlot().HasNewResult());
}

}  // namespace
