/*
 * Checks the command line parser by itself, with tables of argument lists. Parse builds an argv as
 * a program would receive it and passes back the outcome; accepted lines are then compared with
 * the filled Options, rejected ones with a part of the error text. Each table case starts from a
 * new Options, so the fields not named on its command line show the defaults.
 */
#include "tools/vellum_decode/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vellum_decode::Options;
using vellum_decode::ParseArguments;
using vellum_decode::ParseOutcome;

// Adds the program name in front, as argv[0] is not an argument. The pointers refer to the strings
// in args and end with this call, and there is no closing null pointer, so the parser has to go by
// the count.
ParseOutcome Parse(std::vector<std::string> args, Options* o, std::string* error) {
    std::vector<const char*> argv = {"vellum-decode"};
    for (const auto& a : args) argv.push_back(a.c_str());
    return ParseArguments(static_cast<int>(argv.size()), argv.data(), o, error);
}

// Rows are filled by position, so the order of these fields is the order of the values in the
// table; a new flag in the middle shifts every row.
struct GoodCase {
    std::vector<std::string> args;
    bool linear, qr, hanxin, raw, moduleDefaults, c39, c39ascii, itf;
    // On unless --no-second-look is given, which is why only one row below has false here.
    bool secondLook;
    std::vector<std::string> files;
};

TEST(ParseArguments, DataMatrixIsInTheDefaultSetAndCanBeChosen) {
    // GoodCase has no datamatrix column, so this table checks that flag, together with qr to show
    // that a list replaces the default set.
    const struct {
        std::vector<std::string> args;
        bool datamatrix, qr;
    } cases[] = {
        {{"a.png"}, true, true},
        {{"-s", "datamatrix", "a.png"}, true, false},
        {{"-s", "qr,datamatrix", "a.png"}, true, true},
        {{"-s", "qr", "a.png"}, false, true},
        {{"-s", "all", "a.png"}, true, true},
    };
    for (const auto& c : cases) {
        Options o;
        std::string error;
        ASSERT_EQ(Parse(c.args, &o, &error), ParseOutcome::kRun) << error;
        // Several rows start with "-s", so the argument count is printed to help tell them apart.
        EXPECT_EQ(o.datamatrix, c.datamatrix) << c.args[0] << " " << c.args.size();
        EXPECT_EQ(o.qr, c.qr) << c.args[0] << " " << c.args.size();
    }
}

TEST(ParseArguments, AcceptedCommandLines) {
    // The rows cover both ways to give a value ("-s qr" and "--symbology=..."), options after the
    // file name, and "qr,all", where "all" turns on everything despite the narrower entry beside
    // it. A lone "-" counts as a file name, not as an option.
    const GoodCase cases[] = {
        {{"a.png"}, true, true, true, false, false, false, false, false, true, {"a.png"}},
        {{"-s", "qr", "a.png", "b.jpg"}, false, true, false, false, false, false, false, false, true, {"a.png", "b.jpg"}},
        {{"--symbology=linear,hanxin", "a.png"}, true, false, true, false, false, false, false, false, true, {"a.png"}},
        {{"--symbology", "qr,all", "a.png"}, true, true, true, false, false, false, false, false, true, {"a.png"}},
        {{"--raw", "a.png"}, true, true, true, true, false, false, false, false, true, {"a.png"}},
        {{"a.png", "--module-defaults", "--code39-check", "--code39-full-ascii", "--itf-check"},
         true, true, true, false, true, true, true, true, true, {"a.png"}},
        // after "--" everything is a file, options included
        {{"--", "--raw", "-s"}, true, true, true, false, false, false, false, false, true, {"--raw", "-s"}},
        {{"-"}, true, true, true, false, false, false, false, false, true, {"-"}},
        {{"--no-second-look", "a.png"}, true, true, true, false, false, false, false, false, false, {"a.png"}},
    };
    for (const auto& c : cases) {
        Options o;
        std::string error;
        // Stops at a refused line, because the fields would say nothing about the parse.
        ASSERT_EQ(Parse(c.args, &o, &error), ParseOutcome::kRun) << c.args[0] << ": " << error;
        EXPECT_EQ(o.linear, c.linear) << c.args[0];
        EXPECT_EQ(o.qr, c.qr) << c.args[0];
        EXPECT_EQ(o.hanxin, c.hanxin) << c.args[0];
        EXPECT_EQ(o.raw, c.raw) << c.args[0];
        EXPECT_EQ(o.moduleDefaults, c.moduleDefaults);
        EXPECT_EQ(o.code39CheckDigit, c.c39);
        EXPECT_EQ(o.code39FullAscii, c.c39ascii);
        EXPECT_EQ(o.itfCheckDigit, c.itf);
        EXPECT_EQ(o.secondLook, c.secondLook) << c.args[0];
        EXPECT_EQ(o.files, c.files);
    }
}

// An argument list that must be refused, with the words its error has to contain.
struct BadCase {
    std::vector<std::string> args;
    const char* message;  // part of the error text
};

TEST(ParseArguments, RejectedCommandLines) {
    // An option that takes a value uses the next argument whatever it is: in "--max-pixels a.png"
    // the file name is taken as the number and fails as one, while at the end of the line the
    // value is missing altogether. A trailing comma, as in "qr,", leaves an empty last name.
    // Digits followed by other characters, as in "12x", are refused whole.
    const BadCase cases[] = {
        {{}, "no image file"},
        {{"--raw"}, "no image file"},
        {{"-s"}, "needs a list"},
        {{"a.png", "--symbology"}, "needs a list"},
        {{"--symbology=", "a.png"}, "needs a list"},
        {{"-s", "qr,pdf417", "a.png"}, "unknown symbology 'pdf417'"},
        {{"-s", "qr,", "a.png"}, "unknown symbology ''"},
        {{"--frobnicate", "a.png"}, "unknown option '--frobnicate'"},
        {{"--raw", "a.png", "b.png"}, "exactly one"},
        {{"--max-pixels", "a.png"}, "positive number"},
        {{"--max-pixels=0", "a.png"}, "positive number"},
        {{"--max-pixels=12x", "a.png"}, "positive number"},
        {{"a.png", "--max-pixels"}, "needs a number"},
        {{""}, "empty file name"},
    };
    for (const auto& c : cases) {
        Options o;
        std::string error;
        EXPECT_EQ(Parse(c.args, &o, &error), ParseOutcome::kError) << c.message;
        EXPECT_NE(error.find(c.message), std::string::npos) << "got: " << error;
    }
    Options o;
    std::string error;
    // Help is its own outcome, not an error, and "-h" needs no image file, though an empty command
    // line is refused for lacking one.
    EXPECT_EQ(Parse({"a.png", "--help"}, &o, &error), ParseOutcome::kHelp);
    EXPECT_EQ(Parse({"-h"}, &o, &error), ParseOutcome::kHelp);
}

}  // namespace
