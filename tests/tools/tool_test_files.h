// Helpers of the vellum-decode tests: image files in a temporary folder and a
// runner for the executable.
#pragma once

#include <string>
#include <vector>

#include "tests/support/symbol_render.h"

namespace tool_test {

// A fresh folder below the test temp dir, unique per test.
std::string MakeTempFolder();

// kPngGreyAlpha and kPngRgba write the grey values with an alpha channel
// (RGBA as R = G = B), opaque except the first column, which is fully
// transparent.
enum class FileFormat { kPng, kBmp, kJpeg, kPgm, kPngGreyAlpha, kPngRgba };

// Writes the grey image in the given format; fails the test on error.
void WriteImage(const vt::GreyImage& image, FileFormat format, const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);

// A frame holding one rendered symbol (libzint), 4 px modules unless given.
vt::GreyImage SymbolFrame(int zintSymbology, const std::string& data, const vt::ZintOptions& options = {},
                          double modulePx = 0, int width = 640, int height = 480);

struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs vellum-decode with the arguments (no shell); standard input comes from
// stdinPath (default /dev/null).
RunResult RunTool(const std::vector<std::string>& args, const std::string& stdinPath = "/dev/null");

// Splits stdout into lines and each line at tabs.
std::vector<std::vector<std::string>> Lines(const std::string& out);

}  // namespace tool_test
