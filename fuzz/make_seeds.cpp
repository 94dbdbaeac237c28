// Writes seed inputs for the fuzz targets: symbols rendered by libzint and the
// shared photographs, in each target's input format.
// Usage: fuzz_make_seeds OUTDIR [CORPUSDIR]
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
#include <zint.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Creates the target's directory on first use, so callers can name any subdirectory of OUTDIR; a
// file of the same name is replaced.
void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// The image targets' header: width-1, height-1 (16 bits each), stride padding.
std::vector<uint8_t> ImageSeed(int w, int h, const std::vector<uint8_t>& grey) {
    // Low byte first, as InputReader::U16 reads it, and less one because ReadGreyImage adds one
    // back: width 640 is stored as 639, bytes 0x7F 0x02. The final 0 makes stride equal width, so
    // `grey` must be packed without row padding.
    std::vector<uint8_t> out = {static_cast<uint8_t>((w - 1) & 0xff), static_cast<uint8_t>((w - 1) >> 8),
                                static_cast<uint8_t>((h - 1) & 0xff), static_cast<uint8_t>((h - 1) >> 8), 0};
    out.insert(out.end(), grey.begin(), grey.end());
    return out;
}

// Row-major modules, one byte each, 1 for dark and 0 for light. A linear symbol has h == 1, which
// RenderSeed takes as the sign to stretch it into bars.
struct Matrix {
    int w = 0, h = 0;
    std::vector<uint8_t> dark;
};

// Returns false and leaves *m untouched when libzint reports an error; codes below ZINT_ERROR are
// warnings and still give a usable symbol. The zint symbol is released on both paths. `option2` is
// the version or size for the matrix symbologies.
bool Encode(int symbology, const std::string& data, int option2, Matrix* m) {
    zint_symbol* s = ZBarcode_Create();
    s->symbology = symbology;
    s->option_2 = option2;
    const int rc = ZBarcode_Encode(s, reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
    if (rc >= ZINT_ERROR) {
        ZBarcode_Delete(s);
        return false;
    }
    // Linear symbols keep only row 0, since WidthSeed and SampleSeed work on a single row.
    const bool linear = symbology != BARCODE_QRCODE && symbology != BARCODE_HANXIN && symbology != BARCODE_DATAMATRIX;
    m->w = s->width;
    m->h = linear ? 1 : s->rows;
    m->dark.resize(static_cast<size_t>(m->w) * m->h);
    // zint packs eight modules to a byte, lowest bit first: x = 10 is bit 2 of byte 1. Each entry
    // is overwritten, so one Matrix can be reused for many symbols.
    for (int y = 0; y < m->h; ++y)
        for (int x = 0; x < m->w; ++x) m->dark[static_cast<size_t>(y) * m->w + x] = (s->encoded_data[y][x / 8] >> (x % 8)) & 1;
    ZBarcode_Delete(s);
    return true;
}

// Places the matrix upright with a 4-module margin at `px` pixels per module.
std::vector<uint8_t> RenderSeed(const Matrix& m, int px) {
    const int q = 4;
    const int w = (m.w + 2 * q) * px;
    // A one-row matrix is drawn 30 modules tall so that it becomes bars; the sampling below then
    // reads row 0 for every my.
    const int rows = m.h == 1 ? 30 : m.h;
    const int h = (rows + 2 * q) * px;
    std::vector<uint8_t> grey(static_cast<size_t>(w) * h, 220);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Maps a pixel back to its module. With px = 3, x = 11 gives 3 - 4 = -1, still margin,
            // and x = 12 gives module 0. Margin pixels keep the light value 220.
            const int mx = x / px - q, my = y / px - q;
            if (mx < 0 || my < 0 || mx >= m.w || my >= rows) continue;
            if (m.dark[static_cast<size_t>(m.h == 1 ? 0 : my) * m.w + mx]) grey[static_cast<size_t>(y) * w + x] = 30;
        }
    return ImageSeed(w, h, grey);
}

// Declared ahead because PhotoSeeds turns its image seeds into frame seeds before the definition
// appears.
std::vector<uint8_t> BufferSeed(const std::vector<uint8_t>& imageSeed);

// Photographs, reduced by whole factors until they fit 640 x 480; the first
// `frames` of them also as frame-pipeline seeds in `frameOut`.
void PhotoSeeds(const fs::path& corpus, const std::string& prefix, const fs::path& out,
                const fs::path& frameOut = {}, int frames = 0) {
    // A missing corpus directory is not an error; the rendered seeds stand without it.
    if (!fs::exists(corpus)) return;
    int n = 0;
    for (const auto& dir : fs::directory_iterator(corpus)) {
        // rfind with position 0 matches only at the start, so this keeps the subdirectories whose
        // name begins with `prefix`.
        if (!dir.is_directory() || dir.path().filename().string().rfind(prefix, 0) != 0) continue;
        for (const auto& f : fs::directory_iterator(dir.path())) {
            const std::string ext = f.path().extension().string();
            if (ext != ".png" && ext != ".jpg") continue;
            int w, h, c;
            // The last argument makes stb convert to one grey channel, so px holds w * h bytes
            // whatever the file's own channel count, which lands in c. Files it cannot decode are
            // skipped.
            unsigned char* px = stbi_load(f.path().c_str(), &w, &h, &c, 1);
            if (!px) continue;
            // Finds the smallest whole divisor that meets both limits, which match the 640 x 480
            // that DecodeOnce passes to ReadGreyImage; a larger side would wrap in its modulo. A
            // 1920 x 1080 photo gets k = 3 and becomes 640 x 360.
            int k = 1;
            while (w / k > 640 || h / k > 480) ++k;
            const int ow = w / k, oh = h / k;
            std::vector<uint8_t> grey(static_cast<size_t>(ow) * oh);
            // Takes the top-left pixel of each k x k block without averaging. Rounding ow and oh
            // down keeps the source index inside the photo.
            for (int y = 0; y < oh; ++y)
                for (int x = 0; x < ow; ++x) grey[static_cast<size_t>(y) * ow + x] = px[static_cast<size_t>(y) * k * w + x * k];
            stbi_image_free(px);
            const std::vector<uint8_t> seed = ImageSeed(ow, oh, grey);
            if (n < frames) WriteFile(frameOut / ("photo_" + prefix + "_" + std::to_string(n)), BufferSeed(seed));
            WriteFile(out / ("photo_" + std::to_string(n++)), seed);
        }
    }
}

// The frame-pipeline header: width, height (16 bits each), a length word,
// flags 8 (exact length, luma-only rest).
std::vector<uint8_t> BufferSeed(const std::vector<uint8_t>& imageSeed) {
    // Needs an ImageSeed result, at least its 5 header bytes. The sizes are rebuilt because this
    // header holds them directly, not less one: 0x7F 0x02 (639) becomes 0x80 0x02 (640).
    std::vector<uint8_t> out(imageSeed.begin(), imageSeed.begin() + 4);
    const int w = imageSeed[0] + 256 * imageSeed[1] + 1, h = imageSeed[2] + 256 * imageSeed[3] + 1;
    out[0] = static_cast<uint8_t>(w & 0xff);
    out[1] = static_cast<uint8_t>(w >> 8);
    out[2] = static_cast<uint8_t>(h & 0xff);
    out[3] = static_cast<uint8_t>(h >> 8);
    out.insert(out.end(), {0, 0, 0, 0, 8});
    // Skips the stride byte too; the pixels can follow directly because ImageSeed rows have no
    // padding.
    out.insert(out.end(), imageSeed.begin() + 5, imageSeed.end());
    return out;
}

// Most significant bit first.
struct BitWriter {
    std::vector<uint8_t> bytes;
    int used = 0;
    // Appends the low `count` bits of value, opening a zero byte whenever `used` reaches a byte
    // boundary, so unused low bits of the last byte stay 0. Put(1, 4) then Put(8, 10) gives 0x10
    // 0x20 with used = 14.
    void Put(uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i) {
            if (used % 8 == 0) bytes.push_back(0);
            if ((value >> i) & 1) bytes.back() |= static_cast<uint8_t>(0x80 >> (used % 8));
            ++used;
        }
    }
};

// Data codewords of small QR bit streams: (version, level, mode 0) header,
// segments, terminator and pad codewords.
std::vector<std::vector<uint8_t>> QrCodewordSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    auto finish = [&](BitWriter& b, int version, int level) {
        b.Put(0, 4);
        // RunQrCodewords adds one to the version byte, hence version - 1. With mode 0 it takes
        // what follows as data codewords and computes the error correction itself.
        std::vector<uint8_t> seed = {static_cast<uint8_t>(version - 1), static_cast<uint8_t>(level), 0};
        seed.insert(seed.end(), b.bytes.begin(), b.bytes.end());
        for (int i = 0; i < 24; ++i) seed.push_back(i % 2 ? 0x11 : 0xEC);
        seed.insert(seed.end(), 40, 0);  // no errors in any block
        seeds.push_back(seed);
    };
    {  // numeric
        BitWriter b;
        // Mode 1 and a count of 8, then the digits 01234567 as 012, 345 and 67: three digits take
        // 10 bits and the remaining two take 7.
        b.Put(1, 4), b.Put(8, 10), b.Put(12, 10), b.Put(345, 10), b.Put(67, 7);
        finish(b, 1, 1);
    }
    {  // alphanumeric
        BitWriter b;
        const char* t = "HELLO WORLD";
        const std::string set = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";
        b.Put(2, 4), b.Put(11, 9);
        // Each pair becomes first * 45 + second in 11 bits: HE is 17 * 45 + 14 = 779. The eleventh
        // character has no partner and goes alone into 6 bits below.
        for (int i = 0; i + 1 < 11; i += 2) b.Put(static_cast<uint32_t>(set.find(t[i]) * 45 + set.find(t[i + 1])), 11);
        b.Put(static_cast<uint32_t>(set.find(t[10])), 6);
        finish(b, 1, 0);
    }
    {  // ECI 26, then bytes; a structured-append header in front
        BitWriter b;
        b.Put(3, 4), b.Put(0x12, 8), b.Put(0x5A, 8);
        b.Put(7, 4), b.Put(26, 8);
        const std::string t = "https://ex.am/ple";
        // Byte mode with an 8-bit count, which is the width for versions 1 to 9; the version 10
        // stream below needs 16 bits.
        b.Put(4, 4), b.Put(static_cast<uint32_t>(t.size()), 8);
        for (char c : t) b.Put(static_cast<uint8_t>(c), 8);
        finish(b, 2, 0);
    }
    {  // Kanji, then FNC1 in first position with bytes, version 10 (16-bit counts)
        BitWriter b;
        // One Kanji character: mode 8, a 10-bit count as version 10 requires, and a single 13-bit
        // value.
        b.Put(8, 4), b.Put(1, 10), b.Put(0x0AAA, 13);
        b.Put(5, 4), b.Put(4, 4), b.Put(3, 16);
        for (char c : std::string("abc")) b.Put(static_cast<uint8_t>(c), 8);
        finish(b, 10, 3);
    }
    return seeds;
}

// Element widths of a linear row (quiet zones included), `px` per module
// with a one-pixel wobble, as 8-bit widths (flags 0).
std::vector<uint8_t> WidthSeed(const Matrix& m, int px) {
    std::vector<uint8_t> out = {0};
    // The run starts at 10 light modules, so the left quiet zone merges with any light modules at
    // the start of the row.
    int run = 10, k = 0;
    bool dark = false;
    for (int x = 0; x < m.w; ++x) {
        const bool d = m.dark[static_cast<size_t>(x)] != 0;
        if (d == dark) {
            ++run;
            continue;
        }
        // The target adds 1 to each byte, so the wobble comes out as -1, 0, +1 in turn. At px = 3
        // the first quiet run is stored as 28 and read as 29; a one-module run after it is stored
        // as 2 and read as 3.
        out.push_back(static_cast<uint8_t>(run * px + (k++ % 3) - 2));
        run = 1;
        dark = d;
    }
    out.push_back(static_cast<uint8_t>(run * px - 1));
    // The right quiet zone is an element of its own, so light and dark alternate only if the row
    // ends in a dark run. Its value fits a byte up to px = 25.
    out.push_back(static_cast<uint8_t>(10 * px - 1));
    return out;
}

// Grey samples along the row (flags 1, 3 or 7: binary, global, local).
std::vector<uint8_t> SampleSeed(const Matrix& m, int px, uint8_t flags) {
    std::vector<uint8_t> out = {flags};
    for (int x = -10 * px; x < (m.w + 10) * px; ++x) {
        // Integer division rounds toward zero, so x = -1 would fall on module 0 without the sign
        // test.
        const int mx = x >= 0 ? x / px : -1;
        const bool d = mx >= 0 && mx < m.w && m.dark[static_cast<size_t>(mx)];
        // Dark samples span 40..46 and light ones 190..210, as x % 11 is negative in the left
        // quiet zone. Both stay clear of the 128 at which the binary path splits.
        out.push_back(static_cast<uint8_t>(d ? 40 + (x % 7) : 200 - (x % 11)));
    }
    return out;
}

std::vector<uint8_t> Text(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTDIR [CORPUSDIR]\n", argv[0]);
        return 2;
    }
    const fs::path out = argv[1];
    const fs::path corpus = argc > 2 ? argv[2] : "";
    Matrix m;
    const char* texts[] = {"HELLO WORLD", "0123456789012345", "https://example.com/?a=1&b=2"};
    // Numbers only the symbols that encoded: it advances in the last write for a symbol, so that
    // symbol's files in the different directories share one index.
    int n = 0;
    for (const char* t : texts)
        for (int version : {1, 2, 5})
            if (Encode(BARCODE_QRCODE, t, version, &m))
            {
                WriteFile(out / "qr_decode" / ("render_" + std::to_string(n)), RenderSeed(m, 3));
                WriteFile(out / "buffercb" / ("qr_" + std::to_string(n)), BufferSeed(RenderSeed(m, 4)));
                // Derives the version index from the actual width: 37 modules give (37 - 17) / 4 -
                // 1 = 4, version 5.
                std::vector<uint8_t> seed = {0, static_cast<uint8_t>((m.w - 17) / 4 - 1)};
                std::vector<uint8_t> bits((m.dark.size() + 7) / 8);
                // Packs lowest bit first with rows running on without padding: in a 21-module
                // symbol, the first module of row 1 is bit 5 of byte 2.
                for (size_t i = 0; i < m.dark.size(); ++i) bits[i / 8] |= static_cast<uint8_t>(m.dark[i] << (i % 8));
                seed.insert(seed.end(), bits.begin(), bits.end());
                WriteFile(out / "qr_matrix" / ("render_" + std::to_string(n++)), seed);
            }
    n = 0;
    for (const char* t : texts)
        for (int version : {1, 3, 8})
            if (Encode(BARCODE_HANXIN, t, version, &m)) {
                WriteFile(out / "hanxin_decode" / ("render_" + std::to_string(n)), RenderSeed(m, 3));
                // Flag 0 tells RunHanXinMatrix the matrix is square, so only one side is stored,
                // less one because the reader adds it back.
                std::vector<uint8_t> seed = {0, static_cast<uint8_t>(m.w - 1)};
                std::vector<uint8_t> bits((m.dark.size() + 7) / 8);
                for (size_t i = 0; i < m.dark.size(); ++i) bits[i / 8] |= static_cast<uint8_t>(m.dark[i] << (i % 8));
                seed.insert(seed.end(), bits.begin(), bits.end());
                WriteFile(out / "hanxin_matrix" / ("render_" + std::to_string(n)), seed);
                WriteFile(out / "buffercb" / ("hanxin_" + std::to_string(n++)), BufferSeed(RenderSeed(m, 4)));
            }
    n = 0;
    for (const char* t : texts)
        for (int version : {0, 3, 12, 27, 37})
            if (Encode(BARCODE_DATAMATRIX, t, version, &m)) {
                WriteFile(out / "datamatrix_decode" / ("render_" + std::to_string(n)), RenderSeed(m, 3));
                // Matrix target, raw mode: width, height, module bits.
                std::vector<uint8_t> seed = {0, static_cast<uint8_t>(m.w - 1), static_cast<uint8_t>(m.h - 1)};
                std::vector<uint8_t> bits((m.dark.size() + 7) / 8);
                for (size_t i = 0; i < m.dark.size(); ++i) bits[i / 8] |= static_cast<uint8_t>(m.dark[i] << (i % 8));
                seed.insert(seed.end(), bits.begin(), bits.end());
                WriteFile(out / "datamatrix_matrix" / ("render_" + std::to_string(n)), seed);
                WriteFile(out / "buffercb" / ("datamatrix_" + std::to_string(n++)), BufferSeed(RenderSeed(m, 4)));
            }
    // Matrix target, codeword mode: a size and data codewords of each encodation.
    n = 0;
    // The first byte is odd to select codeword mode, and its bits 1..3 set the orientation: 1, 3,
    // ... 15 cover all eight, then 17 and 19 repeat the first two. The second byte is the size
    // index. The target fills missing codewords with 129 and drops any beyond the symbol's
    // capacity.
    for (const std::vector<uint8_t>& cw : std::vector<std::vector<uint8_t>>{
             {1, 3, 66, 67, 142, 235, 70, 129},  // ASCII, digit pair, upper shift, pad
             {3, 8, 230, 91, 11, 254, 66},       // C40, unlatch
             {5, 10, 239, 91, 11, 254, 66},      // Text
             {7, 12, 238, 89, 191, 254},         // X12
             {9, 14, 240, 16, 65, 4, 124},       // EDIFACT
             {11, 20, 231, 44, 168, 25, 141},    // Base 256
             {13, 18, 232, 50, 51, 232, 52},     // FNC1
             {15, 26, 241, 27, 66, 67},          // ECI
             {17, 30, 233, 17, 1, 1, 66},        // structured append
             {19, 6, 236, 66, 67}})              // macro 05
        WriteFile(out / "datamatrix_matrix" / ("codewords_" + std::to_string(n++)), cw);
    n = 0;
    // EANX appears twice because the digit count decides the symbol: 12 digits give EAN-13 and 7
    // give EAN-8, with libzint adding the check digit.
    const struct { int sym; const char* data; } linear[] = {
        {BARCODE_EANX, "590123412345"}, {BARCODE_CODE128, "Vellum-128"}, {BARCODE_CODE39, "CODE39"},
        {BARCODE_CODE93, "CODE93"}, {BARCODE_C25INTER, "12345678"}, {BARCODE_CODABAR, "A40156B"},
        {BARCODE_UPCE, "0123456"}, {BARCODE_EANX, "1234567"}};
    for (const auto& l : linear)
        if (Encode(l.sym, l.data, 0, &m)) {
            WriteFile(out / "linear_decode" / ("render_" + std::to_string(n)), RenderSeed(m, 2));
            WriteFile(out / "buffercb" / ("linear_" + std::to_string(n)), BufferSeed(RenderSeed(m, 3)));
            WriteFile(out / "linear_widths" / ("widths_" + std::to_string(n)), WidthSeed(m, 3));
            for (uint8_t flags : {1, 3, 7})
                WriteFile(out / "linear_widths" / ("samples_" + std::to_string(flags) + "_" + std::to_string(n)),
                          SampleSeed(m, 2, flags));
            // Advanced only here, because all the files above for one symbol, including the three
            // sample variants, use the same number.
            ++n;
        }
    n = 0;
    for (const auto& seed : QrCodewordSeeds()) WriteFile(out / "qr_codewords" / ("stream_" + std::to_string(n++)), seed);
    n = 0;
    // The leading byte 0x0b is 11, the length of "new_version". The last two replies are
    // deliberately not valid JSON: one has nil and stray quotes, the other two objects in a row
    // and a number beyond 32 bits.
    for (const char* reply : {
             R"({"new_version":"1.1.0.5","download_link":"https://h/WQX.exe"})",
             R"({"a":{"b":[1,{"c":"d"}]},"n":-12,"t":true,"u":null})",
             R"({"l":["x",1,[2],{"k":"v"},true,nil],"s":"a\"b","w":x'],'y})",
             R"({"a":[[["x"]],"y"],"b":2}{"c":99999999999})"})
        WriteFile(out / "reply" / ("reply_" + std::to_string(n++)), Text(std::string("\x0b") + "new_version" + reply));
    // Photographs are optional; without CORPUSDIR only the generated seeds are written. The last
    // argument limits how many photos of each prefix also become frame seeds.
    if (!corpus.empty()) {
        PhotoSeeds(corpus, "qrcode", out / "qr_decode", out / "buffercb", 4);
        PhotoSeeds(corpus, "datamatrix", out / "datamatrix_decode", out / "buffercb", 2);
        for (const char* p : {"ean", "upc", "code", "itf", "codabar"})
            PhotoSeeds(corpus, p, out / "linear_decode", out / "buffercb", 1);
    }
    return 0;
}
