/*
 * Turns a grey frame into dark and light pixels by either of two routes that share no state. The
 * global route counts greys into a histogram, picks one split level from it, and compares every
 * pixel with that level; the split search is separate, so a caller holding its own histogram can
 * use it directly. The local route first builds a map of block thresholds, then looks up each
 * pixel's block in it, and the map must be released afterwards.
 */
#include "decoders/qr/qr_second_look_binarize.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace vellum::qr {

int HistogramSplitLevel(const uint8_t* grey, int width, int height, int stride) {
    // Four partial counts, so that runs of one grey level do not wait on
    // their own increments; each holds at most a quarter of the pixels.
    uint32_t part[4][256] = {};
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = grey + static_cast<size_t>(y) * stride;
        // The last one to three pixels of a row whose width is no multiple of 4 go into the first
        // table; the merge below makes the choice of table irrelevant.
        int x = 0;
        for (; x + 4 <= width; x += 4) {
            ++part[0][row[x]];
            ++part[1][row[x + 1]];
            ++part[2][row[x + 2]];
            ++part[3][row[x + 3]];
        }
        for (; x < width; ++x) ++part[0][row[x]];
    }
    int64_t hist[256];
    for (int i = 0; i < 256; ++i)
        hist[i] = int64_t{part[0][i]} + part[1][i] + part[2][i] + part[3][i];
    double bestM0 = 0, bestM1 = 0;
    // On -1 both means are still 0, so the level is tested as well. Means of 100 and 123 are
    // refused, 100 and 124 pass.
    const int level = BestHistogramSplit(hist, static_cast<double>(width) * height, &bestM0, &bestM1);
    // Classes whose means are this close are noise on one level, not print.
    if (level < 0 || bestM1 - bestM0 < 24) return -1;
    return level;
}

// total must equal the sum of hist, since the light class is found by subtraction. With one grey
// only, a class is empty at every step and the means are left unwritten.
int BestHistogramSplit(const int64_t hist[256], double total, double* darkMean, double* lightMean) {
    double sumAll = 0;
    for (int i = 0; i < 256; ++i) sumAll += static_cast<double>(i) * hist[i];
    double below = 0, sumBelow = 0, best = -1;
    int level = -1;
    // Stops at 254 because a split after 255 leaves no light class.
    for (int t = 0; t < 255; ++t) {
        below += static_cast<double>(hist[t]);
        sumBelow += static_cast<double>(t) * hist[t];
        const double above = total - below;
        if (below == 0 || above == 0) continue;
        const double m0 = sumBelow / below, m1 = (sumAll - sumBelow) / above;
        const double between = below * above * (m1 - m0) * (m1 - m0);
        // Strictly greater keeps the lowest of equal splits: ten pixels each at 50 and 200 score
        // the same for t from 50 to 199, and the level returned is 51.
        if (between > best) {
            best = between;
            level = t + 1;
            *darkMean = m0;
            *lightMean = m1;
        }
    }
    return level;
}

int BuildLocalMeanMap(const uint8_t* grey, int width, int height, int stride, LocalMeanMap* map) {
    const int block = std::max(4, std::max(width, height) / 24);
    // Rounded up, so partial blocks cover the right and bottom edges: 640 x 480 gives blocks of
    // 26, 25 columns and 19 rows, the last column 16 pixels wide.
    const int columns = (width + block - 1) / block, rows = (height + block - 1) / block;
    std::vector<uint64_t> sums(static_cast<size_t>(columns) * rows, 0);
    std::vector<uint32_t> counts(static_cast<size_t>(columns) * rows, 0);
    // Each band of `block` rows is summed down its columns first (one pass
    // the compiler vectorises), then across each block of columns.
    std::vector<uint32_t> columnSums(static_cast<size_t>(width));
    for (int by = 0; by < rows; ++by) {
        const int y0 = by * block, y1 = std::min(height, y0 + block);
        std::fill(columnSums.begin(), columnSums.end(), 0u);
        for (int y = y0; y < y1; ++y) {
            const uint8_t* row = grey + static_cast<size_t>(y) * stride;
            uint32_t* cs = columnSums.data();
            for (int x = 0; x < width; ++x) cs[x] += row[x];
        }
        uint64_t* s = sums.data() + static_cast<size_t>(by) * columns;
        uint32_t* c = counts.data() + static_cast<size_t>(by) * columns;
        for (int bx = 0; bx < columns; ++bx) {
            const int x0 = bx * block, x1 = std::min(width, x0 + block);
            uint64_t sum = 0;
            for (int x = x0; x < x1; ++x) sum += columnSums[x];
            s[bx] = sum;
            c[bx] = static_cast<uint32_t>((x1 - x0) * (y1 - y0));
        }
    }
    auto* level = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(columns) * rows));
    // *map is still unwritten here, so a caller must not release it after -4.
    if (level == nullptr) return -4;
    for (int by = 0; by < rows; ++by)
        for (int bx = 0; bx < columns; ++bx) {
            uint64_t sum = 0, count = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int x = bx + dx, y = by + dy;
                    if (x < 0 || y < 0 || x >= columns || y >= rows) continue;
                    // Sums and pixel counts are added separately, so a partial edge block weighs
                    // only by the pixels it has.
                    sum += sums[static_cast<size_t>(y) * columns + x];
                    count += counts[static_cast<size_t>(y) * columns + x];
                }
            const int mean = count == 0 ? 128 : static_cast<int>(sum / count);
            // A flat area of grey 200 gets level 198 and stays light despite dips of 2. The clamp
            // stops a mean below 2 from wrapping to a level near 255.
            level[static_cast<size_t>(by) * columns + bx] = static_cast<uint8_t>(std::max(0, mean - 2));
        }
    *map = LocalMeanMap{block, columns, rows, level};
    return 0;
}

void ReleaseLocalMeanMap(LocalMeanMap* map) {
    std::free(map->level);
    // Cleared so that a second release frees null, which does nothing.
    map->level = nullptr;
}

void BinarizeGlobal(const uint8_t* grey, int width, int height, int stride, int level, uint8_t* out) {
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = grey + static_cast<size_t>(y) * stride;
        // Output rows use the input's stride; bytes past width are left as they were.
        uint8_t* o = out + static_cast<size_t>(y) * stride;
        for (int x = 0; x < width; ++x) o[x] = row[x] < level ? 0 : 255;
    }
}

void BinarizeLocalMean(const uint8_t* grey, int width, int height, int stride, const LocalMeanMap& map,
                       uint8_t* out) {
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = grey + static_cast<size_t>(y) * stride;
        // The map must come from a frame of the same size, or these indices can leave it.
        const uint8_t* levels = map.level + static_cast<size_t>(y / map.block) * map.columns;
        uint8_t* o = out + static_cast<size_t>(y) * stride;
        for (int x = 0; x < width; ++x) o[x] = row[x] < levels[x / map.block] ? 0 : 255;
    }
}

}  // namespace vellum::qr
