// The second look's order of views, cheapest and most often useful first,
// each built only when the finder evidence asks for it.
#include "decoders/hanxin/second_look.h"

#include <algorithm>

#include "decoders/framework/module_contract.h"
#include "decoders/hanxin/cell_binarize.h"
#include "decoders/hanxin/scratch_bytes.h"

namespace hx {

namespace {

// A symbol shows at least three finder cores, each over several rows (its
// data modules often add more, of either polarity).
constexpr int kMinCores = 3;

bool Worth(int cores) { return cores >= kMinCores; }

// Cores without the column test are weaker evidence: textures of blocks give
// one or two.
constexpr int kMinLooseCores = 3;

// Dark cores standing alone inside their inner ring that the views of the
// full frame need (the reads show at least two, with rings, before the
// dark view, and at least one before the flattened view).
constexpr int kMinAloneCores = 1;

// Light-on-dark views of the frame need as many light cores that stand alone
// inside their inner ring, with rings along the column (the reads show at
// least three; block textures, whose light runs join their neighbours, none).
constexpr int kMinAloneLightCores = 1;

// The flattened view reads dark-on-light symbols, whose data modules give
// core-like runs of both polarities: at most this many light cores without
// the column test per dark one (the reads show at most 2.3; textures of
// light blocks on dark ground 5 and more).
constexpr int kMaxLightPerDarkLoose = 3;

// Enlarged pixels one frame may spend, in frames (the enlargement is four
// times the region it covers).
constexpr int64_t kEnlargeBudgetFrames = 5;
// Photographs far larger than camera frames count as this many pixels.
constexpr int64_t kBudgetFrameCap = int64_t{1} << 20;

// A binarized view and the grey levels it came from: its own, or borrowed
// from the caller's frame; greyInverted when the view reads them light for
// dark.
struct View {
    ScratchBytes ownGrey, binary;
    const uint8_t* grey = nullptr;
    bool greyInverted = false;
    int width = 0, height = 0;
    View(int w, int h) : width(w), height(h) {}
    size_t Count() const { return static_cast<size_t>(width) * static_cast<size_t>(height); }
    GreyView Grey() const { return {grey, width, height}; }
    uint8_t* MakeGrey() {
        ownGrey.Reset(Count());
        grey = ownGrey.data();
        return ownGrey.data();
    }
};

int Radius(int width, int height) { return std::max(8, std::min(width, height) / 16); }

// The view as it is, then mirrored; built (may be null) receives the number
// of corner hypotheses of the view as it is. A mirrored symbol's finder cores still
// make corner hypotheses in the view as it is (in the wrong turn), so
// without any there is nothing to mirror.
bool ReadBothWays(const View& v, std::vector<uint8_t>& text, int* built = nullptr) {
    int hypotheses = 0;
    const bool read = ReadView(v.binary.data(), v.Grey(), text, &hypotheses, v.greyInverted) == DECODER_OK;
    if (built != nullptr) *built = hypotheses;
    if (read) return true;
    if (hypotheses == 0) return false;
    View m(v.width, v.height);
    MirrorRows(v.grey, v.width, v.height, m.MakeGrey());
    m.greyInverted = v.greyInverted;
    m.binary.Reset(m.Count());
    MirrorRows(v.binary.data(), v.width, v.height, m.binary.data());
    return ReadView(m.binary.data(), m.Grey(), text, nullptr, m.greyInverted) == DECODER_OK;
}

// The view light for dark (the grey levels are inverted only where a
// hypothesis needs them).
bool ReadInverted(const View& v, std::vector<uint8_t>& text) {
    View inv(v.width, v.height);
    inv.grey = v.grey;
    inv.greyInverted = !v.greyInverted;
    inv.binary.Reset(v.Count());
    InvertPixels(v.binary.data(), v.Count(), inv.binary.data());
    return ReadBothWays(inv, text);
}

// The region enlarged twice: local mean, then the first path's cell
// binarization at the new scale; light on dark as well when the cores say so.
bool ReadEnlarged(const View& base, const Region& r, const FinderEvidence& ev, int polarity,
                  std::vector<uint8_t>& text) {
    int n = 0, widths = 0;
    for (int p = 0; p < 2; ++p)
        if (polarity == 2 || p == polarity) {
            n += static_cast<int>(ev.small[p].size());
            widths += ev.smallWidth[p];
        }
    const int module = std::max(1, (widths + 3 * n - 1) / (3 * std::max(n, 1)));
    // Dark on light unless the small cores are only the light gaps between
    // dark strokes (its finder scan over four times the region costs a few
    // milliseconds).
    const bool dark = polarity == 0 || (polarity == 2 && !LightGapsOnly(ev));
    // Light on dark only where at least three small light cores also show
    // their rings along the column: dark-on-light text gives many light cores
    // between its strokes but hardly any with rings, and the inverted view
    // (a copy, its finder scan over four times the region) costs more than
    // the enlargement itself.
    // And only where the small light cores show their rings more often than
    // the light gaps between dark strokes (Data Matrix and QR modules at
    // 2-3 px, text) and the modules of a light-on-dark QR symbol do.
    const bool light = Worth(ev.smallRings[1]) &&
                       (polarity == 1 || (polarity == 2 && Worth(static_cast<int>(ev.small[1].size())))) &&
                       RingedLightCores(ev);
    // Neither view asked for: the enlargement would go unread.
    if (!dark && !light) return false;
    View big(2 * (r.right - r.left), 2 * (r.bottom - r.top));
    Enlarge2x(base.Grey(), r.left, r.top, r.right, r.bottom, big.MakeGrey());
    big.binary.Reset(big.Count());
    // The window spans several enlarged modules whatever the region's size.
    BinarizeLocalMean(big.Grey(), std::max(Radius(big.width, big.height), 24 * module), big.binary.data());
    int hypotheses = 0;
    if (dark && ReadBothWays(big, text, &hypotheses)) return true;
    if (light && ReadInverted(big, text)) return true;
    // The cell binarization reads what the local mean blurs (merged rings,
    // uneven modules) but sees the same finder cores: without a corner
    // hypothesis from the local-mean view there is none to read.
    if (!dark || hypotheses == 0) return false;
    big.binary.Assign(big.grey, big.Count());
    return BinarizeByCells(big.binary.data(), big.width, big.height, big.width, big.width / 16, big.height / 16, 0,
                           255) == DECODER_OK &&
           ReadBothWays(big, text);
}

}  // namespace

int SecondLook(const uint8_t* grey, int width, int height, std::vector<uint8_t>& text) {
    text.clear();
    if (width < 16 || height < 16) return DECODER_NOT_FOUND;
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    View base(width, height);
    base.grey = grey;
    base.binary.Reset(count);
    // The rows the pixel-noise test reads first; the others only where the
    // frame is not pixel noise.
    const LocalMeanBinarizer localMean(base.Grey(), Radius(width, height));
    localMean.Rows(base.binary.data(), kNoiseRowStep, 0);
    if (LooksLikePixelNoise(base.binary.data(), width, height)) return DECODER_NOT_FOUND;
    localMean.Rows(base.binary.data(), 1, kNoiseRowStep);
    const FinderEvidence ev = ScanFinderEvidence(base.binary.data(), width, height);

    // Dark on light: the local mean evens out falloff and shadows. A symbol
    // read here shows at least two ringed dark cores that stand alone inside
    // their inner ring; Data Matrix, QR modules and block textures, whose
    // core-like runs join their neighbours, mostly none.
    if (Worth(ev.dark) && ev.aloneRings >= kMinAloneCores && ReadBothWays(base, text)) return DECODER_OK;
    // Light on dark.
    if (Worth(ev.light) && ev.aloneLightRings >= kMinAloneLightCores && ReadInverted(base, text)) return DECODER_OK;
    // Light falloff corrected, then the first path's own cell binarization
    // (blur merges the rings that the column test looks for).
    // Cores with their rings, of either polarity, as well: blur that merges
    // a symbol's rings in most cores leaves some whole (the reads of blurred
    // symbols show at least six), block textures and QR modules often none.
    // The symbols read here show at least one dark core standing alone (blur
    // takes the rings of the others).
    if (ev.loose[0] >= kMinLooseCores && Worth(ev.dark + ev.light) && ev.alone >= kMinAloneCores &&
        ev.loose[1] <= kMaxLightPerDarkLoose * ev.loose[0]) {
        View flat(width, height);
        FlattenLight(base.Grey(), flat.MakeGrey());
        flat.binary.Assign(flat.grey, count);
        if (BinarizeByCells(flat.binary.data(), width, height, width, width / 16, height / 16, 0, 255) == DECODER_OK &&
            ReadView(flat.binary.data(), flat.Grey(), text) == DECODER_OK)
            return DECODER_OK;
    }
    // Modules under about 2.7 px: the region of the small cores, enlarged,
    // within the frame's budget of enlarged pixels.
    int64_t budget = kEnlargeBudgetFrames * std::min<int64_t>(static_cast<int64_t>(count), kBudgetFrameCap);
    const bool anySmall = Worth(static_cast<int>(ev.small[0].size())) || Worth(static_cast<int>(ev.small[1].size()));
    // Both polarities' cores together first (a symbol's data modules give
    // cores of both), then, where that box was beyond the budget, each
    // polarity without its strays. Once the box of all cores was read, a
    // trimmed box holds a subset of its cores and its views are among those
    // already run: only its margin would differ.
    struct Try {
        int polarity;
        bool trim;
    };
    const Try tries[3] = {{2, false}, {0, true}, {1, true}};
    Region done[3];
    int doneCount = 0;
    for (const Try& t : tries) {
        if (!anySmall || (t.polarity != 2 && !Worth(static_cast<int>(ev.small[t.polarity].size())))) continue;
        if (t.trim && doneCount > 0) break;
        Region r;
        if (!SmallCoreRegion(ev, t.polarity, t.trim, width, height, &r)) continue;
        bool seen = false;
        for (int i = 0; i < doneCount; ++i)
            seen = seen || (done[i].left <= r.left && done[i].top <= r.top && done[i].right >= r.right &&
                            done[i].bottom >= r.bottom);
        if (seen) continue;  // inside a region already read
        const int64_t cost = 4 * static_cast<int64_t>(r.right - r.left) * (r.bottom - r.top);
        if (cost > budget) continue;
        budget -= cost;
        done[doneCount++] = r;
        if (ReadEnlarged(base, r, ev, t.polarity, text)) return DECODER_OK;
    }
    text.clear();
    return DECODER_NOT_FOUND;
}

}  // namespace hx
