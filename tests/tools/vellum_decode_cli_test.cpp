// The vellum-decode executable run on rendered images.
#include <zint.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/tool_test_files.h"

namespace {

using tool_test::FileFormat;
using tool_test::Lines;
using tool_test::RunTool;

// Each test has its own folder and runs the real executable on images written there, checking exit
// status, standard output and standard error.
class VellumDecodeCli : public ::testing::Test {
protected:
    void SetUp() override { dir = tool_test::MakeTempFolder(); }

    // Returns the full path, ready to be passed to RunTool and to be compared with the first
    // output field.
    std::string Write(const vt::GreyImage& img, const std::string& name, FileFormat f = FileFormat::kPng) {
        const std::string path = dir + "/" + name;
        tool_test::WriteImage(img, f, path);
        return path;
    }
    // The data has 12 digits; the encoder appends the check digit 7, so the tool prints
    // 5901234123457.
    std::string Ean13() { return Write(tool_test::SymbolFrame(BARCODE_EANX, "590123412345"), "ean13.png"); }
    // An evenly grey image: readable as a file, but without a symbol.
    std::string Blank() { return Write(vt::GreyImage(320, 240, 210), "blank.png"); }

    std::string dir;
};

TEST_F(VellumDecodeCli, PrintsOneTabSeparatedLinePerSymbolInEveryFormat) {
    const vt::GreyImage frame = tool_test::SymbolFrame(BARCODE_EANX, "590123412345");
    const FileFormat formats[] = {FileFormat::kPng, FileFormat::kBmp, FileFormat::kJpeg, FileFormat::kPgm};
    // Paired with formats by index, so both arrays must keep the same order and length.
    const char* names[] = {"f.png", "f.bmp", "f.jpg", "f.pgm"};
    for (int i = 0; i < 4; ++i) {
        const std::string path = Write(frame, names[i], formats[i]);
        const auto r = RunTool({path});
        EXPECT_EQ(r.exitCode, 0) << names[i] << ": " << r.err;
        const auto lines = Lines(r.out);
        ASSERT_EQ(lines.size(), 1u) << names[i] << ": " << r.out;
        // A line consists of the path as given, the symbology name and the text; the count has to
        // be right before the fields are indexed.
        ASSERT_EQ(lines[0].size(), 3u);
        EXPECT_EQ(lines[0][0], path);
        EXPECT_FALSE(lines[0][1].empty());
        EXPECT_EQ(lines[0][2], "5901234123457");
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(VellumDecodeCli, ExitStatusSummarisesAllFiles) {
    const std::string ean = Ean13();
    const std::string blank = Blank();
    const std::string missing = dir + "/missing.png";
    const std::string garbage = dir + "/garbage.jpg";
    // The name promises a JPEG but the content is plain text, so the file exists and still cannot
    // be read.
    tool_test::WriteBytes(garbage, "not a jpeg at all");
    struct Case {
        std::vector<std::string> files;
        int exitCode;
        size_t lines;
        std::vector<std::string> errNeedles;
    };
    // The status is the worst result over all files: 0 when each gave a symbol, 1 when one had
    // none, 2 when one could not be read. In the last row the order is missing, blank, ean: the
    // status is 2, yet one line is printed and both complaints appear.
    const Case cases[] = {
        {{ean}, 0, 1, {}},
        {{ean, ean}, 0, 2, {}},
        {{blank}, 1, 0, {blank + ": no symbol found"}},
        {{ean, blank}, 1, 1, {blank + ": no symbol found"}},
        {{missing}, 2, 0, {"cannot read " + missing}},
        {{garbage}, 2, 0, {"cannot read " + garbage}},
        // an unreadable file outranks one without a symbol; the rest are still read
        {{missing, blank, ean}, 2, 1, {"cannot read " + missing, blank + ": no symbol found"}},
    };
    for (const auto& c : cases) {
        const auto r = RunTool(c.files);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.files[0] << " ...: " << r.err;
        EXPECT_EQ(Lines(r.out).size(), c.lines) << r.out;
        for (const auto& needle : c.errNeedles) EXPECT_NE(r.err.find(needle), std::string::npos) << r.err;
        // Rows without needles are full successes, where standard error must stay silent.
        if (c.errNeedles.empty()) {
            EXPECT_EQ(r.err, "");
        }
    }
}

TEST_F(VellumDecodeCli, BadArgumentsExitWithTwoAndUsage) {
    const std::string ean = Ean13();
    // Where an image is named it is a good one, so the refusal can only come from the arguments.
    // "--raw" accepts a single file because its output does not say which file the bytes came
    // from.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--no-such-option", ean},
        {"--symbology", "pdf417", ean},
        {"--raw", ean, ean},
        {ean, "-s"},
    };
    for (const auto& args : cases) {
        const auto r = RunTool(args);
        // The first row has no arguments, so args[0] must not be touched there.
        EXPECT_EQ(r.exitCode, 2) << (args.empty() ? "(none)" : args[0]);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("usage: vellum-decode"), std::string::npos) << r.err;
    }
    // Help that was asked for goes to standard output with status 0, unlike the usage text after
    // an error.
    const auto help = RunTool({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("--symbology"), std::string::npos);
}

TEST_F(VellumDecodeCli, EscapesTextAndRawWritesTheBytesUnchanged) {
    // Code 128 can carry control characters; the decoder prefixes "]C0".
    const std::string data = "Tab\there\\back\x01";
    const std::string path = Write(tool_test::SymbolFrame(BARCODE_CODE128, data), "c128.png");
    const auto r = RunTool({path});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 1u) << r.out;
    // The data contains a tab; left unescaped it would split the text and give four fields.
    ASSERT_EQ(lines[0].size(), 3u) << r.out;
    EXPECT_EQ(lines[0][2], "]C0Tab\\there\\\\back\\x01");

    const auto raw = RunTool({"--raw", path});
    EXPECT_EQ(raw.exitCode, 0);
    // Raw output is the text alone, without path, symbology name or closing newline.
    EXPECT_EQ(raw.out, "]C0" + data);

    const auto none = RunTool({"--raw", Blank()});
    // With raw output an empty result is visible only through the exit status.
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_EQ(none.out, "");
}

TEST_F(VellumDecodeCli, SymbologyChoiceSelectsModules) {
    const std::string ean = Ean13();
    struct Case {
        const char* list;
        int exitCode;
    };
    // The image holds an EAN-13, so the status is 0 exactly when the list includes the linear
    // module, at any position; otherwise the file counts as having no symbol.
    const Case cases[] = {{"linear", 0}, {"qr", 1}, {"hanxin", 1}, {"qr,hanxin", 1}, {"hanxin,linear", 0}, {"all", 0}};
    for (const auto& c : cases) {
        const auto r = RunTool({"--symbology", c.list, ean});
        EXPECT_EQ(r.exitCode, c.exitCode) << c.list << ": " << r.err;
    }
}

TEST_F(VellumDecodeCli, DataMatrixIsReadByDefaultAndByItsName) {
    const std::string dm = Write(tool_test::SymbolFrame(BARCODE_DATAMATRIX, "DM 0123"), "dm.png");
    for (const char* list : {"all", "datamatrix"}) {
        const auto r = RunTool({"--symbology", list, dm});
        EXPECT_EQ(r.exitCode, 0) << list << ": " << r.err;
        ASSERT_EQ(Lines(r.out).size(), 1u) << list;
        // The symbology name can contain a space, so fields have to be split at tabs.
        EXPECT_EQ(Lines(r.out)[0][1], "DATA MATRIX");
        EXPECT_EQ(Lines(r.out)[0][2], "DM 0123");
    }
    EXPECT_EQ(RunTool({dm}).exitCode, 0);
    // Naming the three other modules leaves Data Matrix out, although the default set just read
    // the same file.
    EXPECT_EQ(RunTool({"--symbology", "qr,hanxin,linear", dm}).exitCode, 1);
}

TEST_F(VellumDecodeCli, PipelineBlocksReadCodabarAndCheckWordsApply) {
    // Codabar is on in the camera pipeline's block but off in the module's
    // own default block.
    const std::string codabar = Write(tool_test::SymbolFrame(BARCODE_CODABAR, "A40156B"), "codabar.png");
    // The start and stop letters A and B are encoded but not printed.
    auto r = RunTool({codabar});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(Lines(r.out).size(), 1u);
    EXPECT_EQ(Lines(r.out)[0][2], "40156");
    r = RunTool({"--module-defaults", codabar});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");

    // Code 39 with a mod 43 check character ("W" for CODE39): kept in the
    // text unless the check is asked for, then verified and removed.
    vt::ZintOptions withCheck;
    // For Code 39 this makes the encoder add the check character. C, O, D, E, 3 and 9 have the
    // values 12, 24, 13, 14, 3 and 9; their sum 75 leaves 32 modulo 43, which is W.
    withCheck.option2 = 1;
    const std::string c39 = Write(tool_test::SymbolFrame(BARCODE_CODE39, "CODE39", withCheck), "c39.png");
    r = RunTool({"--raw", c39});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "CODE39W");
    r = RunTool({"--raw", "--code39-check", c39});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "CODE39");
    // A symbol without a check character fails the check.
    const std::string plain = Write(tool_test::SymbolFrame(BARCODE_CODE39, "CODE3"), "c39plain.png");
    // The last character is now taken as the check: CODE sums to 63, which leaves 20 and calls for
    // K, but the symbol has 3. It is then treated as no symbol, hence status 1.
    r = RunTool({"--raw", "--code39-check", plain});
    EXPECT_EQ(r.exitCode, 1);
}

TEST_F(VellumDecodeCli, DashReadsStandardInput) {
    const std::string ean = Ean13();
    // The image is fed in as standard input; the path column shows "-" in place of a file name.
    auto r = RunTool({"-"}, ean);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "-\tEAN 13\t5901234123457\n");
    // Without a second argument RunTool connects /dev/null. Input of no bytes is an unreadable
    // image, status 2, not an image without a symbol.
    r = RunTool({"-"});  // empty input
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("cannot read -"), std::string::npos) << r.err;
}

TEST_F(VellumDecodeCli, AcceptsImagesLargerThanCameraFrames) {
    // At 5 pixels per module the 95 modules cover 475 pixels of a 1280 x 960 frame. The encoder
    // adds the check digit 1.
    const std::string big =
        Write(tool_test::SymbolFrame(BARCODE_EANX, "400638133393", {}, 5, 1280, 960), "big.png");
    const auto r = RunTool({"--raw", big});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "4006381333931");
}

TEST_F(VellumDecodeCli, ImagesAboveThePixelLimitAreRefusedUnlessRaised) {
    const std::string ean = Ean13();  // 640 x 480 = 307200 pixels
    // One below the image's pixel count, so it is refused; the message must give the size and name
    // the option that raises the limit.
    auto r = RunTool({"--max-pixels", "307199", ean});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("image too large: 640 x 480 pixels"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--max-pixels"), std::string::npos) << r.err;
    // The limit is inclusive: exactly 307200 pixels are accepted.
    r = RunTool({"--max-pixels=307200", "--raw", ean});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "5901234123457");
    // standard input goes through the same check
    r = RunTool({"--max-pixels", "1000", "-"}, ean);
    // The same status as for an unreadable file, though the image itself is intact.
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("image too large"), std::string::npos) << r.err;
}


}  // namespace
