#include "decoders/datamatrix/binarize.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace dm {

namespace {

// Otsu's threshold over the histogram.
int GlobalThreshold(const std::vector<uint32_t>& hist, uint64_t total) {
    uint64_t sumAll = 0;
    for (int i = 0; i < 256; ++i) sumAll += static_cast<uint64_t>(i) * hist[static_cast<size_t>(i)];
    uint64_t below = 0, sumBelow = 0;
    double best = -1;
    int threshold = 128;
    for (int t = 0; t < 256; ++t) {
        below += hist[static_cast<size_t>(t)];
        sumBelow += static_cast<uint64_t>(t) * hist[static_cast<size_t>(t)];
        if (below == 0 || below == total) continue;
        const double w0 = static_cast<double>(below), w1 = static_cast<double>(total - below);
        const double m0 = static_cast<double>(sumBelow) / w0;
        const double m1 = static_cast<double>(sumAll - sumBelow) / w1;
        const double between = w0 * w1 * (m0 - m1) * (m0 - m1);
        if (between > best) {
            best = between;
            threshold = t + 1;  // dark: below threshold
        }
    }
    return threshold;
}

}  // namespace

BinaryImage Binarize(const uint8_t* pixels, int width, int height, int stride) {
    BinaryImage out;
    out.width = width;
    out.height = height;
    out.dark.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);

    // Four partial histograms: a flat frame would otherwise increment one
    // counter back to back.
    uint32_t part[4][256] = {};
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = pixels + static_cast<size_t>(y) * static_cast<size_t>(stride);
        int x = 0;
        for (; x + 4 <= width; x += 4) {
            ++part[0][in[x]];
            ++part[1][in[x + 1]];
            ++part[2][in[x + 2]];
            ++part[3][in[x + 3]];
        }
        for (; x < width; ++x) ++part[0][in[x]];
    }
    std::vector<uint32_t> hist(256, 0);
    for (size_t i = 0; i < 256; ++i) hist[i] = part[0][i] + part[1][i] + part[2][i] + part[3][i];
    const int global = GlobalThreshold(hist, static_cast<uint64_t>(width) * static_cast<uint64_t>(height));

    // Window sums of the grey values and their squares: column sums over the
    // window's rows, moved down row by row, and their prefix sums along the
    // row. A window's sums (at most 81 x 81 x 255^2) fit 32 bits.
    const int radius = std::clamp(std::min(width, height) / 8, 6, 40);
    const size_t w = static_cast<size_t>(width);
    std::vector<uint32_t> colSum(w, 0), colSq(w, 0), prefSum(w + 1, 0), prefSq(w + 1, 0);
    auto row = [&](int y) { return pixels + static_cast<size_t>(y) * static_cast<size_t>(stride); };
    int top = 0, bottom = 0;  // rows [top, bottom) are in the column sums
    for (int y = 0; y < height; ++y) {
        const int y0 = std::max(0, y - radius), y1 = std::min(height, y + radius + 1);
        for (; bottom < y1; ++bottom) {
            const uint8_t* in = row(bottom);
            for (size_t x = 0; x < w; ++x) {
                colSum[x] += in[x];
                colSq[x] += static_cast<uint32_t>(in[x]) * in[x];
            }
        }
        for (; top < y0; ++top) {
            const uint8_t* in = row(top);
            for (size_t x = 0; x < w; ++x) {
                colSum[x] -= in[x];
                colSq[x] -= static_cast<uint32_t>(in[x]) * in[x];
            }
        }
        for (size_t x = 0; x < w; ++x) {
            prefSum[x + 1] = prefSum[x] + colSum[x];
            prefSq[x + 1] = prefSq[x] + colSq[x];
        }
        const uint8_t* in = row(y);
        uint8_t* dark = out.dark.data() + static_cast<size_t>(y) * w;
        const int64_t rowsIn = y1 - y0;
        for (int x = 0; x < width;) {
            // Windows of one width share n: the stretch where none is cut
            // by the frame's left or right edge, or a single cut column.
            const int x0 = std::max(0, x - radius), x1 = std::min(width, x + radius + 1);
            const int64_t n = (x1 - x0) * rowsIn;
            const int xEnd = (x >= radius && x + radius + 1 <= width) ? width - radius : x + 1;
            const int xStart = x;
            // Variance below 12^2 (flat neighbourhood: the global level
            // decides), else the local mean: n^2 var = n sq - sum^2. Every
            // term is an integer below 2^53, so the doubles are exact (and
            // the loop vectorises). Within rounding distance of the limit
            // the variance is taken as it always was, n sq / n - mean^2.
            const double nd = static_cast<double>(n);
            const double limit = 144.0 * nd * nd, tol = std::floor(nd * nd / 1000000) + 1;
            const double g = global;
            bool nearLimit = false;
            for (; x < xEnd; ++x) {
                const size_t lo = static_cast<size_t>(x0 + (x - xStart));
                const size_t hi = static_cast<size_t>(x1 + (x - xStart));
                const double sum = static_cast<uint32_t>(prefSum[hi] - prefSum[lo]);
                const double sq = static_cast<uint32_t>(prefSq[hi] - prefSq[lo]);
                const double v = in[x];
                const double d = nd * sq - sum * sum - limit;
                nearLimit |= std::fabs(d) <= tol;
                dark[x] = static_cast<uint8_t>(d < 0 ? v < g : v * nd < sum);
            }
            if (!nearLimit) continue;
            for (int xx = xStart; xx < xEnd; ++xx) {
                const size_t lo = static_cast<size_t>(x0 + (xx - xStart));
                const size_t hi = static_cast<size_t>(x1 + (xx - xStart));
                const double sum = static_cast<uint32_t>(prefSum[hi] - prefSum[lo]);
                const double sq = static_cast<uint32_t>(prefSq[hi] - prefSq[lo]);
                const double d = nd * sq - sum * sum - limit;
                if (std::fabs(d) > tol) continue;
                const double mean = sum / nd;
                const bool flat = sq / nd - mean * mean < 12.0 * 12.0;
                dark[xx] = static_cast<uint8_t>(flat ? in[xx] < global : in[xx] * nd < sum);
            }
        }
    }
    return out;
}

BinaryImage Inverted(const BinaryImage& image) {
    BinaryImage out = image;
    for (uint8_t& d : out.dark) d = d ? 0 : 1;
    return out;
}

}  // namespace dm
