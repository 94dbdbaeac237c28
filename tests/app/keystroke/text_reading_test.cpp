// Which reading the typing takes for a text with bytes above 127, and what
// it then sends.
#include "app/keystroke/text_reading.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/keystroke/keystroke_output.h"
#include "platform/keyboard.h"
#include "platform/sim/sim_keyboard.h"
#include "platform/sim/virtual_clock.h"
#include "platform/window_messages.h"

namespace {

constexpr TextReading kGb = TextReading::kGb18030;
constexpr TextReading kUtf8 = TextReading::kUtf8;

struct ReadingCase {
    const char* what;
    std::string bytes;
    TextReading automatic;
};

TEST(TextReading, TheRuleOverUtf8AndGb18030Texts) {
    const ReadingCase cases[] = {
        // UTF-8 from phones and web generators.
        {"中文 (UTF-8)", "\xE4\xB8\xAD\xE6\x96\x87", kUtf8},
        {"扫码盒 No.42 (UTF-8)", "\xE6\x89\xAB\xE7\xA0\x81\xE7\x9B\x92 No.42", kUtf8},
        {"北京市海淀区 (UTF-8)", "\xE5\x8C\x97\xE4\xBA\xAC\xE5\xB8\x82\xE6\xB5\xB7\xE6\xB7\x80\xE5\x8C\xBA", kUtf8},
        {"José (UTF-8; its GB reading Jos茅 is all common Hanzi)", "Jos\xC3\xA9", kUtf8},
        {"Müller (UTF-8)", "M\xC3\xBCller", kUtf8},
        {"¥100 (UTF-8)", "\xC2\xA5" "100", kUtf8},
        {"Привет (UTF-8; its GB reading has uncommon characters)", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82",
         kUtf8},
        {"✓ OK (UTF-8)", "\xE2\x9C\x93 OK", kUtf8},
        {"emoji (UTF-8, four bytes)", "\xF0\x9F\x98\x80", kUtf8},
        // GB 18030 of the box's own world, most of it not valid UTF-8.
        {"中文 (GB)", "\xD6\xD0\xCE\xC4", kGb},
        {"No.啊 1 (GB)", "No.\xB0\xA1 1", kGb},
        {"¥中 (GB, four-byte ¥)", "\x81\x30\x84\x36\xD6\xD0", kGb},
        // Short GB texts that happen to be valid UTF-8.
        {"谢谢 (GB; as UTF-8 лл)", "\xD0\xBB\xD0\xBB", kGb},
        {"欧元 (GB; as UTF-8 ŷԪ)", "\xC5\xB7\xD4\xAA", kGb},
        {"血液 (GB; as UTF-8 ѪҺ)", "\xD1\xAA\xD2\xBA", kGb},
        {"缺 (GB; as UTF-8 ȱ)", "\xC8\xB1", kGb},
        {"莫 (GB; as UTF-8 Ī)", "\xC4\xAA", kGb},
        {"No.谢谢 (GB)", "No.\xD0\xBB\xD0\xBB", kGb},
        // Plain ASCII and broken bytes stay as they are.
        {"ASCII", "ABC-123", kGb},
        {"a lone 0xB0", "A\xB0z", kGb},
        {"cut UTF-8", "\xE4\xB8", kGb},
        {"overlong UTF-8", "\xC0\xAF", kGb},
        {"UTF-8 surrogate", "\xED\xA0\x80", kGb},
    };
    for (const ReadingCase& c : cases) {
        EXPECT_EQ(ChooseTextReading(c.bytes, TextReading::kAuto), c.automatic) << c.what;
        // The setting forces either reading; UTF-8 only where the bytes are UTF-8.
        EXPECT_EQ(ChooseTextReading(c.bytes, TextReading::kGb18030), kGb) << c.what;
        EXPECT_EQ(ChooseTextReading(c.bytes, TextReading::kUtf8), IsMultibyteUtf8(c.bytes) ? kUtf8 : kGb) << c.what;
    }
}

TEST(TextReading, SettingNames) {
    TextReading r = TextReading::kAuto;
    EXPECT_TRUE(ParseTextReading("utf-8", &r));
    EXPECT_EQ(r, kUtf8);
    EXPECT_TRUE(ParseTextReading("gb18030", &r));
    EXPECT_EQ(r, kGb);
    EXPECT_TRUE(ParseTextReading("auto", &r));
    EXPECT_EQ(r, TextReading::kAuto);
    EXPECT_FALSE(ParseTextReading("latin1", &r));
}

// What the keystroke output posts: a UTF-8 text goes out as the GB 18030
// bytes of its characters, a GB text as its own bytes.
TEST(TextReading, TypedAsTheCharactersOfTheChosenReading) {
    VirtualClock clock;
    ScopedClock scoped_clock{clock};
    SimKeyboard keyboard;
    ScopedKeyboardBackend scoped_keyboard{keyboard};
    const HWND foreground = reinterpret_cast<HWND>(std::uintptr_t{0x5001});
    const HWND focus = reinterpret_cast<HWND>(std::uintptr_t{0x5002});
    keyboard.SetForeground(foreground, 4242, focus);
    DeviceState state;
    KeystrokeOutput output{nullptr, state};
    struct Case {
        TextReading setting;
        std::string text;
        std::string posted;
    };
    const Case cases[] = {
        {TextReading::kAuto, "\xE4\xB8\xAD\xE6\x96\x87", "\xD6\xD0\xCE\xC4"},       // 中文 in UTF-8
        {TextReading::kAuto, "\xD6\xD0\xCE\xC4", "\xD6\xD0\xCE\xC4"},               // 中文 in GB
        {TextReading::kAuto, "\xD0\xBB\xD0\xBB", "\xD0\xBB\xD0\xBB"},               // 谢谢 in GB
        {TextReading::kUtf8, "\xD0\xBB\xD0\xBB", "\xA7\xDD\xA7\xDD"},               // forced: лл
        {TextReading::kGb18030, "\xE4\xB8\xAD\xE6\x96\x87", "\xE4\xB8\xAD\xE6\x96\x87"},  // forced: as today
    };
    for (const Case& c : cases) {
        keyboard.ClearRecords();
        output.SetTextReading(c.setting);
        output.TypeText(c.text.c_str());
        std::string posted;
        for (const KeyboardRecord& r : keyboard.Records())
            if (r.kind == KeyboardRecord::Kind::Message && r.message == WM_CHAR) posted.push_back(static_cast<char>(r.wParam));
        EXPECT_EQ(posted, c.posted) << c.text;
    }
}

}  // namespace
