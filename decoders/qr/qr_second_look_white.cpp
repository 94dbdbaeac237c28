#include "decoders/qr/qr_second_look_white.h"

#include "decoders/qr/qr_candidates.h"
#include "decoders/qr/qr_centre_sampler.h"
#include "decoders/qr/qr_finder.h"
#include "decoders/qr/qr_finder_evidence.h"
#include "decoders/qr/qr_second_look_binarize.h"
#include "decoders/qr/qr_symbol_reader.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

namespace vellum::qr {

namespace {

// Shares of the sampled pixels, in percent.
constexpr int kWhitePercent = 25;  // within kWhiteSpread of the light peak
constexpr int kWhiteSpread = 12;
constexpr int kMidPercent = 5;     // between the split and the paper-white level
constexpr int kDarkPercent = 5;    // below the split
// The paper-white level lies this part of the way from the light peak down
// to the split, and at least kApart above the split: closer, it binarizes
// like the split itself, which the second look has searched already.
constexpr int kDownFromWhite = 3;  // a third
constexpr int kApart = 24;

// Rows (of every third) with finder-like runs at the paper-white level
// before the frame is searched: three finder patterns of modules of 2 px or
// more cross at least 9 of them.
constexpr int kFinderRows = 6;

// The one search's centre flood fills, the candidates read, and the centre
// reader's module reads (each the mean of five grey samples).
constexpr int kFills = 1024;
constexpr int kCandidates = 2;
constexpr int64_t kModuleReads = 64000;

// Off only in tests that compare the sample counts with their plain form.
std::atomic<bool> g_shortcuts{true};

}  // namespace

void SetPaperWhiteShortcuts(bool on) { g_shortcuts.store(on, std::memory_order_relaxed); }

void PaperWhiteSamples(const uint8_t* grey, int width, int height, int stride, int64_t hist[256]) {
    std::fill(hist, hist + 256, int64_t{0});
    if (!g_shortcuts.load(std::memory_order_relaxed)) {
        for (int y = 0; y < height; y += 2) {
            const uint8_t* row = grey + static_cast<size_t>(y) * stride;
            for (int x = y & 2 ? 1 : 0; x < width; x += 2) ++hist[row[x]];
        }
        return;
    }
    // Two tables, so that samples of one grey do not wait on each other's
    // increments; each holds at most a quarter of the pixels.
    uint32_t part[2][256] = {};
    for (int y = 0; y < height; y += 2) {
        const uint8_t* row = grey + static_cast<size_t>(y) * stride;
        int x = y & 2 ? 1 : 0;
        for (; x + 6 < width; x += 8) {
            ++part[0][row[x]];
            ++part[1][row[x + 2]];
            ++part[0][row[x + 4]];
            ++part[1][row[x + 6]];
        }
        for (; x < width; x += 2) ++part[0][row[x]];
    }
    for (int i = 0; i < 256; ++i) hist[i] = int64_t{part[0][i]} + part[1][i];
}

int PaperWhiteLevel(const uint8_t* grey, int width, int height, int stride) {
    if (grey == nullptr || width < 21 || height < 21) return -1;
    int64_t hist[256];
    int64_t total = 0;
    PaperWhiteSamples(grey, width, height, stride, hist);
    for (int64_t v : hist) total += v;
    if (total == 0) return -1;
    double darkMean = 0, lightMean = 0;
    const int split = BestHistogramSplit(hist, static_cast<double>(total), &darkMean, &lightMean);
    if (split < 0) return -1;
    // The light peak: the fullest window of 2 kWhiteSpread + 1 greys above
    // the split, and in it the fullest grey.
    int centre = -1;
    int64_t windowCount = -1;
    for (int g = split; g < 256; ++g) {
        int64_t c = 0;
        for (int k = std::max(split, g - kWhiteSpread); k <= std::min(255, g + kWhiteSpread); ++k) c += hist[k];
        if (c > windowCount) {
            windowCount = c;
            centre = g;
        }
    }
    if (centre < 0 || 100 * windowCount < kWhitePercent * total) return -1;
    int peak = centre;
    for (int k = std::max(split, centre - kWhiteSpread); k <= std::min(255, centre + kWhiteSpread); ++k)
        if (hist[k] > hist[peak]) peak = k;
    const int level = peak - (peak - split) / kDownFromWhite;
    if (level - split < kApart) return -1;
    int64_t dark = 0, mid = 0;
    for (int g = 0; g < split; ++g) dark += hist[g];
    for (int g = split; g < level; ++g) mid += hist[g];
    if (100 * dark < kDarkPercent * total || 100 * mid < kMidPercent * total) return -1;
    return level;
}

int ReadPaperWhite(const uint8_t* grey, int width, int height, int stride, uint8_t* matrix, SecondLookRead* out) {
    const int level = PaperWhiteLevel(grey, width, height, stride);
    if (level < 0) return 0;
    const FinderEvidence evidence = LookForFinders(DarkRule{grey, nullptr, level, nullptr, width, height, stride});
    if (evidence.rows[0] < kFinderRows || !evidence.triple[0]) return 0;
    auto* bin = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(stride) * height));
    if (bin == nullptr) return -4;
    BinarizeGlobal(grey, width, height, stride, level, bin);
    FinderLocator locator;
    InitFinderLocator(&locator, bin, width, height, stride);
    locator.recordLimit = kMaxCandidateFinders;
    int fills = kFills;
    locator.fillBudget = &fills;
    int result = 0;
    const int finders = FindFinderPatterns(&locator);
    const int candidates = finders > 0 ? AssembleSymbolCandidates(&locator) : finders;
    if (finders == -4 || candidates == -4) result = -4;
    int64_t moduleReads = kModuleReads;
    // The binarization is both the grey the readers sample and their
    // binarized image: the picture inside the dark modules is no grey level
    // of the symbol's.
    const CentreFrame frame{bin, bin, width, height, stride, &moduleReads};
    for (int i = 0; i < std::min(candidates, kCandidates) && result == 0; ++i) {
        const SymbolCandidate& c = locator.candidates[i];
        uint8_t* text = nullptr;
        int length = 0;
        AppendInfo append{};
        if (ReadSymbolCandidate(bin, bin, width, height, stride, c, matrix, &text, &length, &append) ||
            ReadByModuleCentres(frame, c, matrix, &text, &length, &append)) {
            *out = SecondLookRead{text, length, append};
            result = 1;
        }
    }
    ReleaseFinderLocator(&locator);
    std::free(bin);
    return result;
}

}  // namespace vellum::qr
