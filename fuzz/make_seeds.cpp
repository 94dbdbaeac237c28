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

void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// The image targets' header: width-1, height-1 (16 bits each), stride padding.
std::vector<uint8_t> ImageSeed(int w, int h, const std::vector<uint8_t>& grey) {
    std::vector<uint8_t> out = {static_cast<uint8_t>((w - 1) & 0xff), static_cast<uint8_t>((w - 1) >> 8),
                                static_cast<uint8_t>((h - 1) & 0xff), static_cast<uint8_t>((h - 1) >> 8), 0};
    out.insert(out.end(), grey.begin(), grey.end());
    return out;
}

struct Matrix {
    int w = 0, h = 0;
    std::vector<uint8_t> dark;
};

bool Encode(int symbology, const std::string& data, int option2, Matrix* m) {
    zint_symbol* s = ZBarcode_Create();
    s->symbology = symbology;
    s->option_2 = option2;
    const int rc = ZBarcode_Encode(s, reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
    if (rc >= ZINT_ERROR) {
        ZBarcode_Delete(s);
        return false;
    }
    const bool linear = symbology != BARCODE_QRCODE && symbology != BARCODE_HANXIN;
    m->w = s->width;
    m->h = linear ? 1 : s->rows;
    m->dark.resize(static_cast<size_t>(m->w) * m->h);
    for (int y = 0; y < m->h; ++y)
        for (int x = 0; x < m->w; ++x) m->dark[static_cast<size_t>(y) * m->w + x] = (s->encoded_data[y][x / 8] >> (x % 8)) & 1;
    ZBarcode_Delete(s);
    return true;
}

// Places the matrix upright with a 4-module margin at `px` pixels per module.
std::vector<uint8_t> RenderSeed(const Matrix& m, int px) {
    const int q = 4;
    const int w = (m.w + 2 * q) * px;
    const int rows = m.h == 1 ? 30 : m.h;
    const int h = (rows + 2 * q) * px;
    std::vector<uint8_t> grey(static_cast<size_t>(w) * h, 220);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int mx = x / px - q, my = y / px - q;
            if (mx < 0 || my < 0 || mx >= m.w || my >= rows) continue;
            if (m.dark[static_cast<size_t>(m.h == 1 ? 0 : my) * m.w + mx]) grey[static_cast<size_t>(y) * w + x] = 30;
        }
    return ImageSeed(w, h, grey);
}

// Photographs, reduced by whole factors until they fit 640 x 480.
void PhotoSeeds(const fs::path& corpus, const std::string& prefix, const fs::path& out) {
    if (!fs::exists(corpus)) return;
    int n = 0;
    for (const auto& dir : fs::directory_iterator(corpus)) {
        if (!dir.is_directory() || dir.path().filename().string().rfind(prefix, 0) != 0) continue;
        for (const auto& f : fs::directory_iterator(dir.path())) {
            const std::string ext = f.path().extension().string();
            if (ext != ".png" && ext != ".jpg") continue;
            int w, h, c;
            unsigned char* px = stbi_load(f.path().c_str(), &w, &h, &c, 1);
            if (!px) continue;
            int k = 1;
            while (w / k > 640 || h / k > 480) ++k;
            const int ow = w / k, oh = h / k;
            std::vector<uint8_t> grey(static_cast<size_t>(ow) * oh);
            for (int y = 0; y < oh; ++y)
                for (int x = 0; x < ow; ++x) grey[static_cast<size_t>(y) * ow + x] = px[static_cast<size_t>(y) * k * w + x * k];
            stbi_image_free(px);
            WriteFile(out / ("photo_" + std::to_string(n++)), ImageSeed(ow, oh, grey));
        }
    }
}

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
    int n = 0;
    for (const char* t : texts)
        for (int version : {1, 2, 5})
            if (Encode(BARCODE_QRCODE, t, version, &m))
                WriteFile(out / "qr_decode" / ("render_" + std::to_string(n++)), RenderSeed(m, 3));
    n = 0;
    for (const char* t : texts)
        for (int version : {1, 3, 8})
            if (Encode(BARCODE_HANXIN, t, version, &m)) {
                WriteFile(out / "hanxin_decode" / ("render_" + std::to_string(n)), RenderSeed(m, 3));
                std::vector<uint8_t> seed = {0, static_cast<uint8_t>(m.w - 1)};
                std::vector<uint8_t> bits((m.dark.size() + 7) / 8);
                for (size_t i = 0; i < m.dark.size(); ++i) bits[i / 8] |= static_cast<uint8_t>(m.dark[i] << (i % 8));
                seed.insert(seed.end(), bits.begin(), bits.end());
                WriteFile(out / "hanxin_matrix" / ("render_" + std::to_string(n++)), seed);
            }
    n = 0;
    const struct { int sym; const char* data; } linear[] = {
        {BARCODE_EANX, "590123412345"}, {BARCODE_CODE128, "Vellum-128"}, {BARCODE_CODE39, "CODE39"},
        {BARCODE_CODE93, "CODE93"}, {BARCODE_C25INTER, "12345678"}, {BARCODE_CODABAR, "A40156B"},
        {BARCODE_UPCE, "0123456"}, {BARCODE_EANX, "1234567"}};
    for (const auto& l : linear)
        if (Encode(l.sym, l.data, 0, &m)) WriteFile(out / "linear_decode" / ("render_" + std::to_string(n++)), RenderSeed(m, 2));
    if (!corpus.empty()) {
        PhotoSeeds(corpus, "qrcode", out / "qr_decode");
        for (const char* p : {"ean", "upc", "code", "itf", "codabar"}) PhotoSeeds(corpus, p, out / "linear_decode");
    }
    return 0;
}
