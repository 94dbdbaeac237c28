/*
 * Builds named sets of 8-bit grey frames for timing decoders, either drawn here or loaded from
 * disk. For the symbol sets, RenderedSet picks texts and zint options, and RenderItems encodes
 * each one, derives a distortion from a running index, shrinks the modules until the symbol fits,
 * and has Place draw it. The empty and worst-case sets mostly write pixels directly, while
 * photographs keep their own size until a caller passes them through FitInto. Nothing is carried
 * over between calls: randomness comes from fixed seeds, so the order of draws and the running
 * index decide what each frame looks like.
 */
#include "bench/side_by_side/frame_sets.h"

#include <zint.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>

#include "tests/support/symbol_render.h"
#include "tools/vellum_decode/grey_image_file.h"

namespace sbs {

namespace {

// Copies the pixels, so the caller may go on drawing in the same image afterwards, as the stripes
// and checkerboard frames do.
Frame FromGrey(const std::string& name, const vt::GreyImage& g) {
    Frame f;
    f.name = name;
    f.width = g.width;
    f.height = g.height;
    f.pixels = g.pixels;
    return f;
}

// A camera-like variant: each index picks module size, angle, blur, noise,
// perspective and lighting from small tables, so a set spans them all.
struct Variant {
    // skew is a fraction of the symbol's extent; the two light values are brightness factors, and
    // 1 for both means no lighting step.
    double modulePx, angle, blur, noise, skew, lightLeft, lightRight;
};

// The tables have different lengths, so the combinations drift apart as i grows. For i = 11 the
// angle is 23 (11 % 8 = 3), blur 0.4, noise 4, skew 0.06 (11 / 2 = 5, 5 % 4 = 1) and light 0.7 to
// 1.05. Noise and light share the period 5, and angles 0 and 90 fall on indices with neither blur
// nor skew. Changing a table's length reshuffles the frames. moduleSizes must not be empty.
Variant PickVariant(int i, const std::vector<double>& moduleSizes) {
    static const double kAngles[] = {0, 7, -12, 23, 90, -35, 180, 41};
    static const double kBlur[] = {0, 0.6, 1.0, 0.4};
    static const double kNoise[] = {0, 4, 8, 12, 2};
    static const double kSkew[] = {0, 0.06, 0, 0.1};
    static const double kLight[][2] = {{1, 1}, {0.7, 1.05}, {1, 1}, {1.1, 0.6}, {0.9, 0.9}};
    Variant v{};
    v.modulePx = moduleSizes[static_cast<size_t>(i) % moduleSizes.size()];
    v.angle = kAngles[i % 8];
    v.blur = kBlur[i % 4];
    v.noise = kNoise[i % 5];
    v.skew = kSkew[(i / 2) % 4];
    v.lightLeft = kLight[i % 5][0];
    v.lightRight = kLight[i % 5][1];
    return v;
}

vt::GreyImage Place(const vt::SymbolMatrix& m, const Variant& v, int index, bool linear) {
    vt::Placement p;
    p.modulePx = v.modulePx;
    p.angleDeg = v.angle;
    // Linear symbols get bars of 60, 90, 120 or 150 px in turn.
    if (linear) p.barHeightPx = 60 + (index % 4) * 30;
    const double extent = v.modulePx * (m.width + 8);
    // The corner shifts scale with the symbol, so a small and a large one look equally tilted: 21
    // modules at 3 px give an extent of 87, and skew 0.06 gives d = 5.22 px. Skew 0 makes all
    // eight zero.
    const double d = v.skew * extent;
    const double offsets[8] = {d, 0, -d * 0.5, d * 0.3, 0, -d * 0.4, -d * 0.2, 0};
    std::copy(offsets, offsets + 8, p.cornerOffset);
    vt::GreyImage g = vt::RenderToFrame(m, p, 640, 480);
    // Noise comes last, because a blur after it would smooth the grain away. Its seed follows the
    // index, so frames differ from each other but repeat from run to run.
    if (v.blur > 0) vt::GaussianBlur(g, v.blur);
    if (v.lightLeft != 1.0 || v.lightRight != 1.0) vt::ApplyLightingGradient(g, v.lightLeft, v.lightRight);
    if (v.noise > 0) vt::AddNoise(g, v.noise, 1000u + static_cast<uint32_t>(index));
    return g;
}

struct Item {
    int zintType;
    std::string data;
    vt::ZintOptions options;
};

// Leaves 40 px of the 640 x 480 frame free in each direction. Linear symbols need 20 spare modules
// across instead of 8, and their height is not tested because Place sets it.
bool FitsFrame(const vt::SymbolMatrix& m, double modulePx, bool linear) {
    const double w = (m.width + (linear ? 20 : 8)) * modulePx;
    const double h = linear ? 0 : (m.height + 8) * modulePx;
    return w <= 600 && h <= 440;
}

FrameSet RenderItems(const std::string& setName, const std::vector<Item>& items,
                     const std::vector<double>& moduleSizes, bool linear) {
    FrameSet set;
    set.name = setName;
    int index = 0;
    for (const Item& item : items) {
        vt::SymbolMatrix m;
        std::string error;
        // A refused symbol is reported and skipped without advancing index, so the symbols after
        // it take over its variants.
        if (!vt::EncodeSymbol(item.zintType, item.data, item.options, &m, &error)) {
            std::fprintf(stderr, "side-by-side: zint refused %s: %s\n", item.data.c_str(), error.c_str());
            continue;
        }
        for (int k = 0; k < 3; ++k, ++index) {
            // Shrinks in half-pixel steps, down to 1.5 px at the least. A matrix 77 modules square
            // picked at 6.0 px needs (77 + 8) * 6 = 510 rows, then 467.5 at 5.5, and fits at 5.0
            // with 425. A symbol too large even at 1.5 px gives no frame, yet index still
            // advances, so the numbers in the names can have gaps.
            Variant v = PickVariant(index, moduleSizes);
            while (!FitsFrame(m, v.modulePx, linear) && v.modulePx > 1.5) v.modulePx -= 0.5;
            if (!FitsFrame(m, v.modulePx, linear)) continue;
            char name[96];
            // Holds the size after shrinking, not the one picked from the table.
            std::snprintf(name, sizeof name, "%s-%d-%.1fpx-%gdeg", setName.c_str(), index, v.modulePx, v.angle);
            set.frames.push_back(FromGrey(name, Place(m, v, index, linear)));
        }
    }
    return set;
}

// The arguments come in the opposite order to zint's options: option1 takes the error correction
// level, option2 the version.
vt::ZintOptions Versioned(int version, int level) {
    vt::ZintOptions o;
    o.option1 = level;
    o.option2 = version;
    return o;
}

}  // namespace

// Any name other than the three tested here yields the linear set.
FrameSet RenderedSet(const std::string& symbology) {
    if (symbology == "qr") {
        std::vector<Item> items;
        const int versions[] = {1, 2, 3, 4, 6, 8, 10, 15};
        // Counts symbols so that the levels cycle 1, 2, 3, 4 independently of the version numbers.
        int i = 0;
        for (int v : versions) {
            items.push_back({BARCODE_QRCODE, "https://example.com/item/" + std::to_string(1000 + 37 * v),
                             Versioned(v, 1 + (i++ % 4))});
        }
        return RenderItems("qr", items, {1.5, 2.0, 3.0, 4.0, 6.0, 2.5}, false);
    }
    if (symbology == "hanxin") {
        std::vector<Item> items;
        const int versions[] = {1, 3, 5, 8, 12, 20};
        int i = 0;
        for (int v : versions) {
            items.push_back({BARCODE_HANXIN, "HANXIN-" + std::to_string(v) + "-0123456789", Versioned(v, 1 + (i++ % 4))});
        }
        return RenderItems("hanxin", items, {2.0, 3.0, 4.0, 2.5}, false);
    }
    if (symbology == "datamatrix") {
        std::vector<Item> items;
        const int sizes[] = {1, 4, 8, 12, 16, 20};  // zint --vers: 10x10 .. 52x52
        for (int v : sizes) {
            vt::ZintOptions o;
            o.option2 = v;
            items.push_back({BARCODE_DATAMATRIX, "DM" + std::to_string(v) + "-0123456789", o});
        }
        return RenderItems("datamatrix", items, {2.0, 3.0, 4.0, 6.0}, false);
    }
    // linear: every symbology
    std::vector<Item> items = {
        {BARCODE_CODE128, "VELLUM-128-0042", {}},
        {BARCODE_GS1_128, "[01]09501101530003[10]ABC123", [] { vt::ZintOptions o; o.inputMode = 2; return o; }()},
        {BARCODE_CODE39, "CODE39 TEST", {}},
        {BARCODE_CODE93, "CODE93-TEST", {}},
        {BARCODE_EANX, "590123412345", {}},
        {BARCODE_EANX, "9638507", {}},
        {BARCODE_UPCA, "03600029145", {}},
        {BARCODE_UPCE, "0123456", {}},
        {BARCODE_C25INTER, "12345678901234", {}},
        {BARCODE_CODABAR, "A40156B", {}},
    };
    return RenderItems("linear", items, {1.5, 2.0, 2.5, 3.0}, true);
}

FrameSet SyntheticEmptySet() {
    FrameSet set;
    set.name = "empty-synthetic";
    const int w = 640, h = 480;
    for (uint8_t level : {uint8_t(20), uint8_t(128), uint8_t(235)}) {
        set.frames.push_back(FromGrey("flat-" + std::to_string(level), vt::GreyImage(w, h, level)));
    }
    {
        vt::GreyImage g(w, h, 0);
        // Runs from 40 at the left edge to 219 at the right (639 * 180 / 640 = 179), the same in
        // each row.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) g.at(x, y) = static_cast<uint8_t>(40 + x * 180 / w);
        set.frames.push_back(FromGrey("gradient", g));
    }
    // Only the text frame draws from this generator; the noise calls carry seeds of their own, so
    // adding a noise frame leaves the text as it is.
    std::mt19937 rng(7);
    for (double sigma : {6.0, 20.0, 45.0}) {
        vt::GreyImage g(w, h, 128);
        vt::AddNoise(g, sigma, static_cast<uint32_t>(sigma * 10));
        set.frames.push_back(FromGrey("noise-" + std::to_string(static_cast<int>(sigma)), g));
    }
    for (double blur : {1.5, 4.0}) {
        // Blotchy texture: noise, blurred, contrast stretched.
        vt::GreyImage g(w, h, 128);
        vt::AddNoise(g, 60, static_cast<uint32_t>(blur * 100));
        vt::GaussianBlur(g, blur);
        // Blurring pulls the noise towards 128, so the differences are multiplied by five: 140
        // becomes 188, while 160 would be 288 and is clamped to 255. The sum is done in int, so it
        // cannot wrap before the clamp.
        for (auto& p : g.pixels) p = static_cast<uint8_t>(std::clamp((p - 128) * 5 + 128, 0, 255));
        // std::to_string prints six decimals, so the names are texture-1.500000 and
        // texture-4.000000.
        set.frames.push_back(FromGrey("texture-" + std::to_string(blur), g));
    }
    {
        // Text-like strokes: rows of small dark glyph boxes and bars.
        vt::GreyImage g(w, h, 225);
        std::uniform_int_distribution<int> glyphW(3, 9), gap(2, 5), stroke(1, 2);
        for (int row = 20; row + 14 < h; row += 22) {
            // Stopping 12 px short of the edge keeps the widest box, 9 px, inside the frame.
            for (int x = 10; x < w - 12;) {
                const int gw = glyphW(rng);
                const int s = stroke(rng);
                for (int yy = row; yy < row + 12; ++yy)
                    for (int xx = x; xx < x + gw; ++xx) {
                        // Draws the outline only, s pixels thick; a box 3 or 4 px wide with s = 2
                        // has no hollow left and becomes a solid bar.
                        const bool edge = xx < x + s || xx >= x + gw - s || yy < row + s || yy >= row + 12 - s;
                        // Leaving out the pixels on every fifth diagonal breaks up the strokes.
                        if (edge && ((xx + yy + row) % 5 != 0)) g.at(xx, yy) = 30;
                    }
                // About one glyph in nine is followed by 8 px more, like a space between words.
                x += gw + gap(rng) + (rng() % 9 == 0 ? 8 : 0);
            }
        }
        vt::GaussianBlur(g, 0.7);
        vt::AddNoise(g, 3, 99);
        set.frames.push_back(FromGrey("text", g));
    }
    {
        // Fine stripes and a checkerboard: strong regular edges.
        vt::GreyImage g(w, h, 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) g.at(x, y) = ((x / 3) % 2) ? 220 : 40;
        set.frames.push_back(FromGrey("stripes", g));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) g.at(x, y) = (((x / 8) + (y / 8)) % 2) ? 220 : 40;
        set.frames.push_back(FromGrey("checkerboard", g));
    }
    return set;
}

FrameSet WorstCaseSet() {
    FrameSet set;
    set.name = "worst";
    {
        // QR symbols tiled over the frame with their data scrambled: finder
        // patterns everywhere, nothing that decodes.
        vt::SymbolMatrix m;
        vt::EncodeSymbol(BARCODE_QRCODE, "TILE-0123456789", Versioned(2, 1), &m);
        vt::GreyImage g(640, 480, 230);
        std::mt19937 rng(11);
        // One light module on each side of a tile: 25 modules give (25 + 2) * 3 = 81 px, hence 7
        // tiles across and 5 down.
        const int px = 3, span = (m.width + 2) * px;
        for (int ty = 0; ty + span <= 480; ty += span) {
            for (int tx = 0; tx + span <= 640; tx += span) {
                for (int y = 0; y < m.height; ++y)
                    for (int x = 0; x < m.width; ++x) {
                        // The 8 x 8 corners hold the 7-module finder pattern and its light
                        // separator. Everything else, timing patterns and format information
                        // included, becomes random.
                        const bool finder = (x < 8 && y < 8) || (x >= m.width - 8 && y < 8) || (x < 8 && y >= m.height - 8);
                        const uint8_t dark = finder ? m.at(x, y) : static_cast<uint8_t>(rng() & 1);
                        if (!dark) continue;
                        for (int yy = 0; yy < px; ++yy)
                            for (int xx = 0; xx < px; ++xx) g.at(tx + px + x * px + xx, ty + px + y * px + yy) = 25;
                    }
            }
        }
        set.frames.push_back(FromGrey("tiled-fake-qr", g));
    }
    {
        vt::SymbolMatrix m;
        vt::EncodeSymbol(BARCODE_QRCODE, std::string(600, 'W') + "-35", Versioned(35, 2), &m);
        vt::Placement p;
        p.modulePx = 2.4;
        // Swapping the dark and light levels is what inverts the symbol. At version 35 it has 157
        // modules, about 377 px at 2.4 px each, so it fits the height of 480.
        p.dark = 230;
        p.light = 25;
        p.background = 40;
        vt::GreyImage g = vt::RenderToFrame(m, p, 640, 480);
        set.frames.push_back(FromGrey("qr-v35-inverted", g));
    }
    return set;
}

FrameSet PhotographSet(const std::string& corpusDir) {
    FrameSet set;
    set.name = "photographs";
    std::vector<std::filesystem::path> files;
    // With an error code, a folder that cannot be opened yields no entries instead of throwing, so
    // a missing corpus gives an empty set.
    std::error_code ec;
    for (const auto& dir : std::filesystem::directory_iterator(corpusDir, ec)) {
        // Images lying directly in corpusDir are passed over; only those one folder down count.
        if (!dir.is_directory()) continue;
        for (const auto& f : std::filesystem::directory_iterator(dir.path(), ec)) {
            std::string ext = f.path().extension().string();
            // Taking unsigned char matters, since std::tolower is undefined for negative values
            // other than EOF.
            std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
            if (ext == ".png" || ext == ".jpg" || ext == ".jpeg" || ext == ".bmp" || ext == ".pgm") files.push_back(f.path());
        }
    }
    // Directory iteration has no specified order; sorting keeps the frame order stable.
    std::sort(files.begin(), files.end());
    for (const auto& path : files) {
        vellum_decode::GreyFrame g;
        std::string error;
        // A file that does not load is dropped without a message.
        if (!vellum_decode::LoadGreyImage(path.string(), &g, &error)) continue;
        Frame f;
        f.name = path.parent_path().filename().string() + "/" + path.filename().string();
        f.width = g.width;
        f.height = g.height;
        f.pixels = std::move(g.pixels);
        set.frames.push_back(std::move(f));
    }
    return set;
}

Frame FitInto(const Frame& frame, int maxW, int maxH) {
    if (frame.width <= maxW && frame.height <= maxH) return frame;
    // The larger ratio rules, which keeps the proportions: 1920 x 1080 into 640 x 480 gives max(3,
    // 2.25) = 3, so 640 x 360.
    const double s = std::max(static_cast<double>(frame.width) / maxW, static_cast<double>(frame.height) / maxH);
    Frame out;
    out.name = frame.name;
    // A very long, thin frame could otherwise round down to a side of 0.
    out.width = std::max(1, static_cast<int>(frame.width / s));
    out.height = std::max(1, static_cast<int>(frame.height / s));
    out.pixels.resize(static_cast<size_t>(out.width) * out.height);
    for (int y = 0; y < out.height; ++y) {
        // Each box ends where the next begins, so no source row is averaged twice: with s = 2.5
        // the first output row takes rows 0 and 1, the second rows 2 to 4. Columns work the same
        // way.
        const int y0 = static_cast<int>(y * s), y1 = std::max(y0 + 1, std::min(frame.height, static_cast<int>((y + 1) * s)));
        for (int x = 0; x < out.width; ++x) {
            const int x0 = static_cast<int>(x * s), x1 = std::max(x0 + 1, std::min(frame.width, static_cast<int>((x + 1) * s)));
            unsigned sum = 0, n = 0;
            for (int yy = y0; yy < y1; ++yy)
                for (int xx = x0; xx < x1; ++xx, ++n) sum += frame.pixels[static_cast<size_t>(yy) * frame.width + xx];
            out.pixels[static_cast<size_t>(y) * out.width + x] = static_cast<uint8_t>(sum / std::max(1u, n));
        }
    }
    return out;
}

}  // namespace sbs
