// Symbols of every symbology rendered by libzint into grey frames and read
// back through the module's decode entry, under rotation, blur, noise and
// small modules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/linear/linear_test_util.h"

namespace {

// The options go to the encoder and the parameters to the decoder, so a case can change what is
// drawn, how it is read, or both.
struct Case {
    const char* name;
    int zint;
    std::string data;
    std::string expected;  // decoded text
    int32_t code;          // symbology code of the result
    vt::ZintOptions options{};
    LinearParams params = lt::PipelineParams();
};

// How a case is placed; every case runs upright, upside down and in one of
// the harder placements below (chosen by its index).
struct View {
    // The angle is in degrees and the module size in pixels. A blur or noise of 0 means that the
    // step is skipped in Place.
    const char* name;
    double modulePx, angle, blur, noise;
};

constexpr View kUpright = {"upright", 3.0, 0, 0, 0};
constexpr View kUpsideDown = {"upside down", 2.5, 180, 0, 0};
constexpr View kHard[] = {
    {"tilted 30", 2.5, 30, 0, 0},     {"tilted -30", 2.5, -30, 0, 0},
    {"blur+noise", 2.5, 8, 0.9, 8},   {"tilted 20", 3.0, 20, 0, 0},
    {"2 px modules", 2.0, 0, 0, 0}, {"tilted -12 blur", 2.0, -12, 0.7, 4},
};

// Leaves options and parameters at their defaults; a case that needs others changes them on the
// returned copy before it is pushed.
Case Make(const char* name, int zint, const std::string& data, const std::string& expected,
          int32_t code) {
    Case c;
    c.name = name;
    c.zint = zint;
    c.data = data;
    c.expected = expected;
    c.code = code;
    return c;
}

// The order matters: a case's position picks its hard placement, so inserting one in the middle
// moves all later cases to another placement. Append at the end to keep the existing pairings.
std::vector<Case> Cases() {
    std::vector<Case> c;
    // EAN-13, each first digit.
    for (int d = 0; d <= 9; ++d) {
        // Twelve digits; the thirteenth is the check digit. The first digit has no bars of its own
        // in EAN-13 but is carried by the parity pattern of the six digits after it, so ten
        // symbols are needed to cover all the patterns.
        const std::string data = std::to_string(d) + "20123456789";
        c.push_back(Make("EAN-13", BARCODE_EANX, data, lt::ZintText(BARCODE_EANX, data), 21));
    }
    // The same zint symbology as above: seven digits plus a check digit select EAN-8. For 9638507
    // the check digit is 4.
    c.push_back(Make("EAN-8", BARCODE_EANX, "1234567", lt::ZintText(BARCODE_EANX, "1234567"), 22));
    c.push_back(Make("EAN-8", BARCODE_EANX, "9638507", lt::ZintText(BARCODE_EANX, "9638507"), 22));
    // UPC-A reads as EAN-13 with a leading 0 by default, as UPC-A when only
    // UPC-A is enabled.
    const std::string upca = lt::ZintText(BARCODE_UPCA, "03600029145");
    c.push_back(Make("UPC-A as EAN-13", BARCODE_UPCA, "03600029145", "0" + upca, 21));
    Case onlyUpc = Make("UPC-A", BARCODE_UPCA, "03600029145", upca, 23);
    // With EAN-13 on, the same symbol would be reported as 21 with a leading 0, as in the case
    // before.
    onlyUpc.params.enableEan13 = 0;
    c.push_back(onlyUpc);
    // UPC-E, each last digit (D1..D5 = 1..5 satisfy every expansion rule).
    for (int d = 0; d <= 9; ++d) {
        // The last digit of UPC-E says where the dropped zeros go, so each value takes its own
        // path through the expansion. For example, 123453 stands for 12300 00045 in number system
        // 0.
        const std::string data = "12345" + std::to_string(d);
        c.push_back(Make("UPC-E", BARCODE_UPCE, data, lt::ZintText(BARCODE_UPCE, data), 24));
    }
    // Code 128: code sets, shifts, FNC4, GS1-128.
    c.push_back(Make("Code 128 B", BARCODE_CODE128, "Hello World", "]C0Hello World", 18));
    // Set C packs two digits into one symbol character, so these sixteen digits take eight.
    c.push_back(Make("Code 128 C", BARCODE_CODE128, "0123456789012345", "]C00123456789012345", 18));
    c.push_back(Make("Code 128 A", BARCODE_CODE128, "AB\tCD\r", "]C0AB\tCD\r", 18));
    // Lower-case letters exist only in set B and the tab only in set A, so this text cannot be
    // written in a single set.
    c.push_back(Make("Code 128 shift", BARCODE_CODE128, "a\tb", "]C0a\tb", 18));
    c.push_back(Make("Code 128 ASCII", BARCODE_CODE128, "{x}~!@#", "]C0{x}~!@#", 18));
    c.push_back(Make("Code 128 mixed", BARCODE_CODE128, "AB123456cd", "]C0AB123456cd", 18));
    // Both bytes lie above 0x7F, where FNC4 adds 128 to a character of the ordinary sets: 0xC1 is
    // 0x41 + 0x80 and 0xE9 is 0x69 + 0x80.
    c.push_back(Make("Code 128 FNC4", BARCODE_CODE128, "\xC1\xE9", "]C0\xC1\xE9", 18));
    // The square brackets only mark the application identifier for zint and are not encoded. The
    // prefix changes from ]C0 to ]C1 because the symbol starts with FNC1.
    Case gs1 = Make("GS1-128", BARCODE_GS1_128, "[01]09501101530003", "]C10109501101530003", 18);
    c.push_back(gs1);
    // Identifier 10 has variable length, so a GS character (0x1d) must separate it from the next
    // one. The literal is split because the digits 21777 would otherwise be read as part of the
    // hex escape.
    Case gs1b = Make("GS1-128 GS", BARCODE_GS1_128, "[10]AB12[21]777", "]C110AB12\x1d" "21777", 18);
    c.push_back(gs1b);
    // Code 39 with and without its check character and Full ASCII.
    c.push_back(Make("Code 39", BARCODE_CODE39, "CODE39", "CODE39", 17));
    c.push_back(Make("Code 39 digits", BARCODE_CODE39, "0123456789", "0123456789", 17));
    c.push_back(Make("Code 39 symbols", BARCODE_CODE39, "A-B. $/+%", "A-B. $/+%", 17));
    Case check39 = Make("Code 39 check kept", BARCODE_CODE39, "ABC", "ABC", 17);
    check39.options.option2 = 1;  // zint appends the modulo-43 character
    // The values of A, B and C are 10, 11 and 12; their sum 33 modulo 43 is 33, which is X in the
    // table, so the text is ABCX.
    check39.expected = "ABC" + std::string(1, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%"[(10 + 11 + 12) % 43]);
    c.push_back(check39);
    // The copy keeps option2, so the symbol still carries the X; only the decoder's setting
    // differs, and it now removes the character.
    Case check39on = check39;
    check39on.name = "Code 39 check removed";
    check39on.expected = "ABC";
    check39on.params.code39CheckDigit = 1;
    c.push_back(check39on);
    Case full39 = Make("Code 39 Full ASCII", BARCODE_EXCODE39, "ab!z", "ab!z", 17);
    full39.params.code39FullAscii = 1;
    c.push_back(full39);
    // Full ASCII writes a lower-case letter as a plus sign and its capital. Without the decoder's
    // setting these pairs come back as they stand in the bars.
    c.push_back(Make("Code 39 Full ASCII off", BARCODE_EXCODE39, "ab", "+A+B", 17));
    // Code 93 (Full ASCII always).
    c.push_back(Make("Code 93", BARCODE_CODE93, "CODE93", "CODE93", 19));
    c.push_back(Make("Code 93 ASCII", BARCODE_CODE93, "Test 93!", "Test 93!", 19));
    c.push_back(Make("Code 93 digits", BARCODE_CODE93, "9876543210", "9876543210", 19));
    // Interleaved 2 of 5 with and without check digit.
    c.push_back(Make("I2/5", BARCODE_C25INTER, "12345678", "12345678", 20));
    // The zeros at both ends must survive, which they would not if the digits passed through a
    // number.
    c.push_back(Make("I2/5 six digits", BARCODE_C25INTER, "004200", "004200", 20));
    // Interleaved 2 of 5 encodes digits in pairs, so seven digits fit once the check digit makes
    // them eight: 12345670.
    Case itfCheck = Make("I2/5 check kept", BARCODE_C25INTER, "1234567",
                  lt::ZintText(BARCODE_C25INTER, "1234567", 1), 20);
    itfCheck.options.option2 = 1;
    c.push_back(itfCheck);
    Case itfCheckOn = itfCheck;
    itfCheckOn.name = "I2/5 check removed";
    itfCheckOn.expected = "1234567";
    itfCheckOn.params.interleaved2of5CheckDigit = 1;
    c.push_back(itfCheckOn);
    // Codabar: each start/stop character and the six punctuation characters.
    c.push_back(Make("Codabar A/A", BARCODE_CODABAR, "A40156A", "40156", 26));
    c.push_back(Make("Codabar B/B", BARCODE_CODABAR, "B1234B", "1234", 26));
    c.push_back(Make("Codabar C/D", BARCODE_CODABAR, "C98765D", "98765", 26));
    c.push_back(Make("Codabar D/A", BARCODE_CODABAR, "D0011A", "0011", 26));
    c.push_back(Make("Codabar B/C", BARCODE_CODABAR, "B7770C", "7770", 26));
    c.push_back(Make("Codabar punctuation", BARCODE_CODABAR, "A-$:/.+B", "-$:/.+", 26));
    c.push_back(Make("Codabar mixed", BARCODE_CODABAR, "C12.50$D", "12.50$", 26));
    return c;
}

// Noise is added after the blur, since blurring afterwards would smooth it away again.
vt::GreyImage Place(const Case& c, const View& v) {
    vt::Placement pl;
    pl.modulePx = v.modulePx;
    pl.angleDeg = v.angle;
    vt::GreyImage img = vt::RenderToFrame(vt::MustEncode(c.zint, c.data, c.options), pl);
    if (v.blur > 0) vt::GaussianBlur(img, v.blur);
    if (v.noise > 0) vt::AddNoise(img, v.noise, 11);
    return img;
}

TEST(LinearRender, EverySymbologyInSeveralPlacements) {
    const std::vector<Case> cases = Cases();
    int index = 0;
    for (const Case& c : cases) {
        // A failed decode can leave its text empty, which would match an empty expectation, so a
        // case without expected text stops the test here.
        ASSERT_FALSE(c.expected.empty()) << c.name << " " << c.data;
        // The six hard placements are dealt out in turn: cases 0, 6 and 12 are tilted by 30
        // degrees, cases 1, 7 and 13 by -30.
        const View views[] = {kUpright, kUpsideDown, kHard[index++ % std::size(kHard)]};
        for (const View& v : views) {
            const lt::Decoded d = lt::Decode(Place(c, v), &c.params);
            EXPECT_EQ(d.status, 0) << c.name << " '" << c.data << "' " << v.name;
            EXPECT_EQ(d.text, c.expected) << c.name << " '" << c.data << "' " << v.name;
            EXPECT_EQ(d.resultSymbology, c.code) << c.name << " " << v.name;
            EXPECT_EQ(d.symbology, c.code) << c.name << " " << v.name;
        }
    }
}

// Narrow bars of 1.5 pixels, upright and slightly tilted.
TEST(LinearRender, NarrowModules) {
    const LinearParams p = lt::PipelineParams();
    const struct {
        int zint;
        const char* data;
        const char* expected;
    } cases[] = {
        {BARCODE_EANX, "4006381333931", "4006381333931"},
        {BARCODE_EANX, "9638507", "96385074"},
        {BARCODE_UPCE, "123456", nullptr},
        {BARCODE_CODE128, "Narrow 128", "]C0Narrow 128"},
        {BARCODE_CODE39, "N39", "N39"},
        {BARCODE_CODE93, "N93", "N93"},
        {BARCODE_C25INTER, "123456", "123456"},
    };
    for (const auto& c : cases) {
        // A null expectation takes zint's own text, which includes the check digit.
        const std::string expected = c.expected ? c.expected : lt::ZintText(c.zint, c.data);
        for (double angle : {0.0, 4.0}) {
            vt::Placement pl;
            // A bar of one module is then 1.5 pixels wide, so widths in modules do not fall on
            // whole pixels.
            pl.modulePx = 1.5;
            pl.angleDeg = angle;
            const lt::Decoded d = lt::Decode(vt::RenderToFrame(vt::MustEncode(c.zint, c.data), pl), &p);
            EXPECT_EQ(d.status, 0) << c.data << " angle " << angle;
            EXPECT_EQ(d.text, expected) << c.data << " angle " << angle;
        }
    }
}

}  // namespace
