/*
 * Carries a tool test from its input to its checks: SymbolFrame renders a symbol, WriteImage
 * stores it, RunTool runs the executable on the file and Lines splits what it printed. Problems
 * are reported as failures of the running test. A failed ASSERT leaves only the helper it stands
 * in, so the calling test carries on unless it checks for that itself.
 */
#include "tests/tools/tool_test_files.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zint.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#endif
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace tool_test {

// The process id keeps parallel test processes apart, and the serial number keeps repeated calls
// within one test apart, which RunTool needs as it makes a folder for each run. Nothing here
// deletes the folders.
std::string MakeTempFolder() {
    static std::atomic<int> serial{0};
    // Null when no test is running; the fixed names "t" and "x" are used then.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info ? info->test_suite_name() : "t") + "_" + (info ? info->name() : "x");
    // Names of parameterised tests contain slashes, which would otherwise turn into nested
    // folders.
    for (char& c : name)
        if (c == '/') c = '_';
    const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) /
                                      ("vellum_decode_" + std::to_string(getpid()) + "_" + name + "_" +
                                       std::to_string(serial++));
    std::filesystem::create_directories(dir);
    return dir.string();
}

// Binary mode keeps the bytes as given. The ASSERT macros need a function returning void, which is
// why this one and WriteImage return nothing.
void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(f.good()) << path;
}

void WriteImage(const vt::GreyImage& image, FileFormat format, const std::string& path) {
    // The stb writers return 0 on failure. The PGM branch sets 1 by itself, as WriteBytes reports
    // its own errors.
    int ok = 0;
    switch (format) {
        case FileFormat::kPng:
            // The last argument is the length of a row in bytes, equal to the width for one
            // channel.
            ok = stbi_write_png(path.c_str(), image.width, image.height, 1, image.pixels.data(), image.width);
            break;
        case FileFormat::kBmp:
            ok = stbi_write_bmp(path.c_str(), image.width, image.height, 1, image.pixels.data());
            break;
        case FileFormat::kJpeg:
            ok = stbi_write_jpg(path.c_str(), image.width, image.height, 1, image.pixels.data(), 95);
            break;
        case FileFormat::kPngGreyAlpha:
        case FileFormat::kPngRgba: {
            const int channels = format == FileFormat::kPngRgba ? 4 : 2;
            std::vector<uint8_t> samples;
            for (int y = 0; y < image.height; ++y)
                for (int x = 0; x < image.width; ++x) {
                    // Starts at 1 to leave room for alpha: the grey value is pushed once for grey
                    // with alpha and three times for RGBA, then the alpha sample follows.
                    for (int c = 1; c < channels; ++c) samples.push_back(image.at(x, y));
                    samples.push_back(x == 0 ? 0 : 255);
                }
            ok = stbi_write_png(path.c_str(), image.width, image.height, channels, samples.data(),
                                image.width * channels);
            break;
        }
        case FileFormat::kPgm: {
            // A binary PGM header ends with the largest value and exactly one whitespace byte; the
            // pixels start right after it.
            std::string data = "P5\n" + std::to_string(image.width) + " " + std::to_string(image.height) + "\n255\n";
            data.append(reinterpret_cast<const char*>(image.pixels.data()), image.pixels.size());
            WriteBytes(path, data);
            ok = 1;
            break;
        }
    }
    ASSERT_NE(ok, 0) << "cannot write " << path;
}

vt::GreyImage SymbolFrame(int zintSymbology, const std::string& data, const vt::ZintOptions& options,
                          double modulePx, int width, int height) {
    const vt::SymbolMatrix m = vt::MustEncode(zintSymbology, data, options);
    vt::Placement p;
    // A one-row matrix is a linear symbol. A modulePx of 0 or less selects the default: 3 pixels
    // for linear symbols, 4 for the others.
    const bool linear = m.height == 1;
    p.modulePx = modulePx > 0 ? modulePx : (linear ? 3.0 : 4.0);
    return vt::RenderToFrame(m, p, width, height);
}

// Forks, points the child's standard streams at files and waits for it. Using files instead of
// pipes means the child cannot block on a full pipe while the parent waits.
RunResult RunTool(const std::vector<std::string>& args, const std::string& stdinPath) {
    RunResult r;
    const std::string dir = MakeTempFolder();
    const std::string outPath = dir + "/stdout";
    const std::string errPath = dir + "/stderr";
    std::vector<char*> argv;
    std::string exe = VELLUM_DECODE_EXE;
    argv.push_back(exe.data());
    // execv wants writable char pointers, hence the copies. The vector is complete before any
    // pointer is taken, because growing it could move the strings.
    std::vector<std::string> copies(args);
    for (auto& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = open(stdinPath.c_str(), O_RDONLY);
        // The child leaves with _exit so that it does not flush output buffers inherited from the
        // test program a second time. 127 is also the shell's code for a command that cannot be
        // found.
        if (out < 0 || err < 0 || in < 0) _exit(127);
        dup2(out, 1);
        dup2(err, 2);
        dup2(in, 0);
        execv(argv[0], argv.data());
        // Reached only if execv failed, since it does not return otherwise.
        _exit(127);
    }
    int status = 0;
    // The exit code stays at -1 here, which no finished child can produce.
    if (pid < 0 || waitpid(pid, &status, 0) != pid) {
        ADD_FAILURE() << "cannot run " << exe;
        return r;
    }
    // Follows the shell's convention for signals: a child ended by signal 11 gives 139, which
    // stands apart from the tool's own 0, 1 and 2.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    auto slurp = [](const std::string& p) {
        std::ifstream f(p, std::ios::binary);
        std::ostringstream s;
        s << f.rdbuf();
        return s.str();
    };
    r.out = slurp(outPath);
    r.err = slurp(errPath);
    return r;
}

// Empty fields are kept: "a\t\tb" gives three fields and "a\t" gives two. A newline at the end
// adds no extra line, and empty output gives none at all.
std::vector<std::vector<std::string>> Lines(const std::string& out) {
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        size_t start = 0;
        for (;;) {
            const size_t tab = line.find('\t', start);
            fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
            if (tab == std::string::npos) break;
            start = tab + 1;
        }
        lines.push_back(fields);
    }
    return lines;
}

}  // namespace tool_test
