// scripts/corpus-report.sh on a small corpus of rendered symbols: the
// normalisations it applies decide what counts as correct.
#include <sys/wait.h>
#include <zint.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "tests/tools/tool_test_files.h"

namespace {

using tool_test::FileFormat;

// One row of the report table. The -1 defaults cannot be mistaken for a count that the script
// printed.
struct Counts {
    int images = -1, correct = -1, different = -1, notRead = -1;
};

// Runs the script on a corpus folder and returns the table rows by folder name, with the row
// "total" among them. The whole text goes to output, so a failing check can show it.
std::map<std::string, Counts> RunReport(const std::string& corpus, std::string* output) {
    // Single quotes keep paths with spaces in one piece, so the paths themselves must not contain
    // an apostrophe. Error output is merged in to appear in failure messages.
    const std::string cmd = std::string("bash '") + VELLUM_SOURCE_DIR + "/scripts/corpus-report.sh' --decoder '" +
                            VELLUM_DECODE_EXE + "' '" + corpus + "' 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    // A function that returns a value cannot use ASSERT, so the test goes on after a failed popen
    // and the later uses of p check for null.
    EXPECT_NE(p, nullptr);
    std::string out;
    std::array<char, 4096> buf;
    // The pipe is read to its end before pclose; a script still writing to a closed pipe would be
    // killed by a signal and fail the status check.
    size_t n;
    while (p && (n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    const int status = p ? pclose(p) : -1;
    // The script must exit with 0 even when the corpus holds wrong or unread images; those show up
    // in the counts alone.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    *output = out;
    std::map<std::string, Counts> rows;
    std::istringstream in(out);
    std::string folder;
    Counts c;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        // Headings and other text fail the number extraction and are skipped. A row is stored only
        // when all five fields parse, so leftovers in folder and c from a failed line do no harm.
        // Folder names must not contain spaces.
        if (fields >> folder >> c.images >> c.correct >> c.different >> c.notRead) rows[folder] = c;
    }
    return rows;
}

// Gives each test an empty corpus folder, which Add fills with one subfolder per symbology; the
// script picks its normalisation by that subfolder's name.
class CorpusReport : public ::testing::Test {
protected:
    void SetUp() override { root = tool_test::MakeTempFolder(); }

    // Stores an image as name.png and its expected text beside it as name.txt. A null expected
    // writes no text file, which is different from an empty text.
    void Add(const std::string& folder, const std::string& name, const vt::GreyImage& img,
             const std::string* expected) {
        std::filesystem::create_directories(root + "/" + folder);
        tool_test::WriteImage(img, FileFormat::kPng, root + "/" + folder + "/" + name + ".png");
        if (expected) tool_test::WriteBytes(root + "/" + folder + "/" + name + ".txt", *expected);
    }
    // Renders the symbol first, then stores it through the overload above; here an expected text
    // is required.
    void Add(const std::string& folder, const std::string& name, int symbology, const std::string& data,
             const std::string& expected, const vt::ZintOptions& o = {}) {
        Add(folder, name, tool_test::SymbolFrame(symbology, data, o), &expected);
    }

    std::string root;
};

TEST_F(CorpusReport, CountsCorrectDifferentAndNotReadAfterNormalising) {
    // Each of these is correct only through its folder's normalisation.
    Add("upce-1", "a", BARCODE_UPCE, "0123456", "0012345000065");  // 8 digits expanded
    Add("upca-1", "a", BARCODE_UPCA, "03600029145", "036000291452");  // 12 digits, leading 0 added
    Add("codabar-1", "a", BARCODE_CODABAR, "A40156B", "A40156B");  // start/stop letters dropped
    Add("code128-1", "plain", BARCODE_CODE128, "Code 128", "Code 128");  // "]C0" dropped
    Add("code128-1", "gs1", BARCODE_GS1_128, "[01]09501101530003", "0109501101530003");  // "]C1"
    vt::ZintOptions unicode;
    unicode.inputMode = UNICODE_MODE;
    Add("qrcode-1", "kanji", BARCODE_QRCODE, "漢字テスト", "漢字テスト", unicode);  // Shift JIS bytes
    Add("hanxin-1", "gb", BARCODE_HANXIN, "汉信码", "汉信码", unicode);  // GB 18030 bytes
    // A wrong expectation, an image without a symbol, one without an
    // expected text (not counted).
    Add("qrcode-1", "wrong", BARCODE_QRCODE, "HELLO", "HELLO WORLD");
    // Needs a variable because Add takes a pointer. The wording does not matter, since nothing can
    // be read from a plain grey image.
    const std::string blank = "anything";
    Add("qrcode-1", "blank", vt::GreyImage(200, 200, 220), &blank);
    // The folder holds four images, yet its row below must say 3.
    Add("qrcode-1", "unlabelled", vt::GreyImage(200, 200, 220), nullptr);
    // The same UPC-E digits in an EAN-13 folder get no expansion.
    Add("ean13-1", "upce", BARCODE_UPCE, "0123456", "0012345000065");

    std::string out;
    const auto rows = RunReport(root, &out);
    struct Row {
        const char* folder;
        int images, correct, different, notRead;
    };
    // The counts of a row add up: qrcode-1 has one correct (kanji), one different (wrong) and one
    // not read (blank), which makes 3. The total row sums the folders: 7 + 2 + 1 = 10.
    const Row expected[] = {
        {"upce-1", 1, 1, 0, 0},    {"upca-1", 1, 1, 0, 0},   {"codabar-1", 1, 1, 0, 0},
        {"code128-1", 2, 2, 0, 0}, {"qrcode-1", 3, 1, 1, 1}, {"hanxin-1", 1, 1, 0, 0},
        {"ean13-1", 1, 0, 1, 0},   {"total", 10, 7, 2, 1},
    };
    for (const auto& e : expected) {
        const auto it = rows.find(e.folder);
        // Stops here when the row is absent, because the checks below dereference the iterator.
        ASSERT_NE(it, rows.end()) << e.folder << " missing in:\n" << out;
        EXPECT_EQ(it->second.images, e.images) << e.folder << "\n" << out;
        EXPECT_EQ(it->second.correct, e.correct) << e.folder << "\n" << out;
        EXPECT_EQ(it->second.different, e.different) << e.folder << "\n" << out;
        EXPECT_EQ(it->second.notRead, e.notRead) << e.folder << "\n" << out;
    }
}

TEST_F(CorpusReport, DataMatrixFoldersGoToTheDataMatrixModule) {
    Add("datamatrix-1", "plain", BARCODE_DATAMATRIX, "Data Matrix 1", "Data Matrix 1");
    vt::ZintOptions gs1;
    gs1.inputMode = GS1_MODE;
    // "]d2" dropped; the GS between the variable-length fields kept or dropped.
    Add("datamatrix-1", "gs1", BARCODE_DATAMATRIX, "[10]ABC[21]XYZ", "10ABC\x1d" "21XYZ", gs1);
    // Encodes the same data as the image before; only the expected text differs, so both spellings
    // must count as correct for one decoder result.
    Add("datamatrix-1", "gs1_nogs", BARCODE_DATAMATRIX, "[10]ABC[21]XYZ", "10ABC21XYZ", gs1);
    vt::ZintOptions eci;
    eci.inputMode = UNICODE_MODE;
    eci.eci = 7;  // ISO 8859-5: the bytes are converted after the designator
    Add("datamatrix-1", "eci", BARCODE_DATAMATRIX, "Жук", "Жук", eci);
    Add("datamatrix-1", "wrong", BARCODE_DATAMATRIX, "ABC", "ABD");

    std::string out;
    const auto rows = RunReport(root, &out);
    const auto it = rows.find("datamatrix-1");
    ASSERT_NE(it, rows.end()) << out;
    // Four labels match after normalising; only ABC against ABD counts as different.
    EXPECT_EQ(it->second.images, 5) << out;
    EXPECT_EQ(it->second.correct, 4) << out;
    EXPECT_EQ(it->second.different, 1) << out;
    EXPECT_EQ(it->second.notRead, 0) << out;
}

TEST_F(CorpusReport, MissingCorpusIsAnError) {
    // The fresh root has no subfolder "nowhere". Output is discarded because only the exit status
    // is of interest.
    const std::string cmd = std::string("bash '") + VELLUM_SOURCE_DIR + "/scripts/corpus-report.sh' --decoder '" +
                            VELLUM_DECODE_EXE + "' '" + root + "/nowhere' >/dev/null 2>&1";
    const int status = std::system(cmd.c_str());
    // The exit code is meaningful only for a process that ended by itself, so this comes first.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
}

}  // namespace
