// The second look's order of views, cheapest and most often useful first,
// each built only when the finder evidence asks for it.
#include "decoders/hanxin/second_look.h"

#include <algorithm>

#include "decoders/framework/module_contract.h"

namespace hx {

namespace {

// A symbol shows at least two finder cores (its data modules often add
// more, of either polarity).
constexpr int kMinCores = 2;

bool Worth(int cores) { return cores >= kMinCores; }

// Enlarged pixels one frame may spend, in frames (the enlargement is four
// times the region it covers).
constexpr int64_t kEnlargeBudgetFrames = 3;

struct View {
    std::vector<uint8_t> grey, binary;
    int width = 0, height = 0;
    GreyView Grey() const { return {grey.data(), width, height}; }
};

int Radius(int width, int height) { return std::max(8, std::min(width, height) / 16); }

// The view as it is, then mirrored (when it holds finder cores at all).
bool ReadBothWays(const View& v, std::vector<uint8_t>& text) {
    int points = 0;
    if (ReadView(v.binary.data(), v.Grey(), text, &points) == DECODER_OK) return true;
    if (points < 2) return false;
    View m;
    m.width = v.width;
    m.height = v.height;
    m.grey.resize(v.grey.size());
    m.binary.resize(v.binary.size());
    MirrorRows(v.grey.data(), v.width, v.height, m.grey.data());
    MirrorRows(v.binary.data(), v.width, v.height, m.binary.data());
    return ReadView(m.binary.data(), m.Grey(), text) == DECODER_OK;
}

void Invert(View& v) {
    InvertPixels(v.grey.data(), v.grey.size());
    InvertPixels(v.binary.data(), v.binary.size());
}

}  // namespace

int SecondLook(const uint8_t* grey, int width, int height, std::vector<uint8_t>& text) {
    text.clear();
    if (width < 16 || height < 16) return DECODER_NOT_FOUND;
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    View base;
    base.width = width;
    base.height = height;
    base.grey.assign(grey, grey + count);
    base.binary.resize(count);
    BinarizeLocalMean(base.Grey(), Radius(width, height), base.binary.data());
    const FinderEvidence ev = ScanFinderEvidence(base.binary.data(), width, height);

    // Dark on light: the local mean evens out falloff and shadows.
    if (Worth(ev.dark) && ReadBothWays(base, text)) return DECODER_OK;
    // Light on dark.
    if (Worth(ev.light)) {
        View inv = base;
        Invert(inv);
        if (ReadBothWays(inv, text)) return DECODER_OK;
    }
    // Modules under about 2.7 px: the region of the small cores, enlarged.
    const int small = ev.smallDark + ev.smallLight;
    if (Worth(ev.smallDark) || Worth(ev.smallLight)) {
        const int module = std::max(1, ev.smallCore / (3 * small));
        const int margin = 12 * module + 4;
        const int left = std::max(0, ev.left - margin), right = std::min(width, ev.right + margin + 1);
        const int top = std::max(0, ev.top - margin), bottom = std::min(height, ev.bottom + margin + 1);
        const int64_t area = static_cast<int64_t>(right - left) * (bottom - top);
        if (area > 0 && 4 * area <= kEnlargeBudgetFrames * static_cast<int64_t>(count)) {
            View big;
            big.width = 2 * (right - left);
            big.height = 2 * (bottom - top);
            big.grey.resize(static_cast<size_t>(big.width) * static_cast<size_t>(big.height));
            big.binary.resize(big.grey.size());
            Enlarge2x(base.Grey(), left, top, right, bottom, big.grey.data());
            BinarizeLocalMean(big.Grey(), Radius(big.width, big.height), big.binary.data());
            if (ev.smallDark >= ev.smallLight) {
                if (ReadBothWays(big, text)) return DECODER_OK;
            } else {
                Invert(big);
                if (ReadBothWays(big, text)) return DECODER_OK;
            }
        }
    }
    text.clear();
    return DECODER_NOT_FOUND;
}

}  // namespace hx
