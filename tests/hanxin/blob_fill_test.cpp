// The two fills of the finder-core grouping: the bit-mask fill must fill the
// same pixels and count the same as the span fill, on windows that clip at
// the image edges, on sparse and dense (noise-like, percolating) images, and
// on images where earlier fills left filled pixels behind.
#include "decoders/hanxin/blob_fill.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

struct Image {
    int width, height, stride;
    std::vector<uint8_t> pixels;
};

// Light, dark, other grey, mark and filled pixels; density is the share of
// non-light ones.
Image RandomImage(std::mt19937& rng, int width, int height, int stride, double density) {
    Image img{width, height, stride, std::vector<uint8_t>(static_cast<size_t>(stride) * static_cast<size_t>(height), 77)};
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double r = u(rng);
            uint8_t v = hx::kBlobLight;
            if (r < density * 0.7) {
                v = 0;
            } else if (r < density * 0.8) {
                // grey levels next to the special values, which fill like dark
                static constexpr uint8_t kOther[] = {1, 127, 129, 199, 201, 254};
                v = kOther[rng() % 6];
            } else if (r < density * 0.9) {
                v = hx::kBlobMark;
            } else if (r < density) {
                v = hx::kBlobFilled;
            }
            img.pixels[static_cast<size_t>(y) * static_cast<size_t>(stride) + static_cast<size_t>(x)] = v;
        }
    return img;
}

void ExpectSame(const hx::BlobStats& a, const hx::BlobStats& b) {
    EXPECT_EQ(a.count, b.count);
    EXPECT_EQ(a.marks, b.marks);
    EXPECT_EQ(a.sumX, b.sumX);
    EXPECT_EQ(a.sumY, b.sumY);
    EXPECT_EQ(a.minX, b.minX);
    EXPECT_EQ(a.maxX, b.maxX);
    EXPECT_EQ(a.minY, b.minY);
    EXPECT_EQ(a.maxY, b.maxY);
}

TEST(BlobFillTest, BitFillMatchesSpanFill) {
    std::mt19937 rng(15);
    std::vector<Point> stack;
    int filledSomething = 0, reachedEdge = 0;
    for (double density : {0.2, 0.45, 0.6, 0.75, 0.95}) {
        for (int round = 0; round < 40; ++round) {
            // Windows of one to four words per row.
            const int limit = round % 3 == 0 ? 127 : round % 3 == 1 ? 63 : 30;
            const int width = 40 + static_cast<int>(rng() % 260), height = 40 + static_cast<int>(rng() % 260);
            const int stride = width + static_cast<int>(rng() % 5);
            Image spans = RandomImage(rng, width, height, stride, density);
            Image bits = spans;
            // Several fills one after another, as the grouping does, so that
            // later fills meet the filled pixels of earlier ones.
            for (int k = 0; k < 6; ++k) {
                const int radius = 2 + static_cast<int>(rng() % static_cast<unsigned>(limit - 1));
                const int x = static_cast<int>(rng() % static_cast<unsigned>(width));
                const int y = static_cast<int>(rng() % static_cast<unsigned>(height));
                hx::BlobWindow w;
                w.x0 = std::max(x - radius, 0);
                w.x1 = std::min(x + radius, width - 1);
                w.y0 = std::max(y - radius, 0);
                w.y1 = std::min(y + radius, height - 1);
                ASSERT_LE(w.x1 - w.x0 + 1, hx::kBitFillWindow);
                const hx::BlobStats a = hx::FillBlobSpans(spans.pixels.data(), stride, x, y, w, stack);
                const hx::BlobStats b = hx::FillBlobBits(bits.pixels.data(), stride, x, y, w);
                SCOPED_TRACE("density " + std::to_string(density) + " round " + std::to_string(round) + " fill " +
                             std::to_string(k));
                ExpectSame(a, b);
                ASSERT_EQ(spans.pixels, bits.pixels);
                filledSomething += a.count > 0;
                reachedEdge += a.maxX - a.minX == w.x1 - w.x0 || a.maxY - a.minY == w.y1 - w.y0;
            }
        }
    }
    // The table covered both blobs that stay inside their window and blobs
    // that run to its edge.
    EXPECT_GT(filledSomething, 300);
    EXPECT_GT(reachedEdge, 100);
    EXPECT_LT(reachedEdge, filledSomething);
}

// The planes of a byte image: dark where neither light, mark nor filled.
struct Planes {
    int words;
    std::vector<uint64_t> dark, marks, filled;
    explicit Planes(const Image& img) : words((img.width + 64) / 64) {
        const size_t n = static_cast<size_t>(words) * static_cast<size_t>(img.height);
        dark.assign(n, 0);
        marks.assign(n, 0);
        filled.assign(n, 0);
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x) {
                const uint8_t v = img.pixels[static_cast<size_t>(y) * static_cast<size_t>(img.stride) + static_cast<size_t>(x)];
                const size_t at = static_cast<size_t>(y) * static_cast<size_t>(words) + static_cast<size_t>(x >> 6);
                const uint64_t bit = uint64_t{1} << (x & 63);
                if (v == hx::kBlobFilled) filled[at] |= bit;
                else if (v == hx::kBlobMark) marks[at] |= bit;
                else if (v != hx::kBlobLight) dark[at] |= bit;
            }
    }
    bool Filled(int x, int y) const {
        return ((filled[static_cast<size_t>(y) * static_cast<size_t>(words) + static_cast<size_t>(x >> 6)] >> (x & 63)) & 1) != 0;
    }
};

// The fill on bit planes fills the pixels of the span fill and counts the
// same, for windows of one to four words and beyond the bit masks' size,
// clipped at the image edges, after earlier fills.
TEST(BlobFillTest, PlaneFillMatchesSpanFill) {
    std::mt19937 rng(27);
    std::vector<Point> stack;
    int filledSomething = 0, large = 0;
    for (double density : {0.3, 0.6, 0.9}) {
        for (int round = 0; round < 24; ++round) {
            const int limit = round % 4 == 0 ? 200 : round % 4 == 1 ? 127 : round % 4 == 2 ? 63 : 30;
            const int width = 40 + static_cast<int>(rng() % 420), height = 40 + static_cast<int>(rng() % 420);
            const int stride = width + static_cast<int>(rng() % 5);
            Image spans = RandomImage(rng, width, height, stride, density);
            Planes planes(spans);
            const hx::FillPlanes p{planes.dark.data(), planes.marks.data(), planes.filled.data(), planes.words};
            for (int k = 0; k < 5; ++k) {
                const int radius = 2 + static_cast<int>(rng() % static_cast<unsigned>(limit - 1));
                const int x = static_cast<int>(rng() % static_cast<unsigned>(width));
                const int y = static_cast<int>(rng() % static_cast<unsigned>(height));
                hx::BlobWindow w;
                w.x0 = std::max(x - radius, 0);
                w.x1 = std::min(x + radius, width - 1);
                w.y0 = std::max(y - radius, 0);
                w.y1 = std::min(y + radius, height - 1);
                const hx::BlobStats a = hx::FillBlobSpans(spans.pixels.data(), stride, x, y, w, stack);
                const hx::BlobStats b = hx::FillBlobPlanes(p, x, y, w, stack);
                SCOPED_TRACE("density " + std::to_string(density) + " round " + std::to_string(round) + " fill " +
                             std::to_string(k));
                ExpectSame(a, b);
                int differ = 0;
                for (int yy = 0; yy < height; ++yy)
                    for (int xx = 0; xx < width; ++xx)
                        differ += (spans.pixels[static_cast<size_t>(yy) * static_cast<size_t>(stride) + static_cast<size_t>(xx)] ==
                                   hx::kBlobFilled) != planes.Filled(xx, yy);
                ASSERT_EQ(differ, 0);
                filledSomething += a.count > 0;
                large += a.count > 0 && (w.x1 - w.x0 + 1 > hx::kBitFillWindow || w.y1 - w.y0 + 1 > hx::kBitFillWindow);
            }
        }
    }
    EXPECT_GT(filledSomething, 100);
    EXPECT_GT(large, 5);
}

// A ring: the fill must go round it (up and back down) to reach the far
// side, which takes the bit fill more than one sweep.
TEST(BlobFillTest, SpiralNeedsSeveralSweeps) {
    const int n = 41;
    std::vector<uint8_t> spiral(static_cast<size_t>(n) * n, hx::kBlobLight);
    auto set = [&](int x, int y) { spiral[static_cast<size_t>(y) * n + static_cast<size_t>(x)] = 0; };
    // A square spiral of dark pixels with light gaps of two between its turns.
    int x0 = 1, y0 = 1, x1 = n - 2, y1 = n - 2;
    while (x0 < x1 && y0 < y1) {
        for (int x = x0; x <= x1; ++x) set(x, y0);
        for (int y = y0; y <= y1; ++y) set(x1, y);
        for (int x = x0; x <= x1; ++x) set(x, y1);
        for (int y = y0 + 3; y <= y1; ++y) set(x0, y);
        x0 += 3;
        y0 += 3;
        x1 -= 3;
        y1 -= 3;
        if (x0 <= x1) set(x0 - 3, y0 - 2), set(x0 - 2, y0), set(x0 - 1, y0);
    }
    std::vector<uint8_t> a = spiral, b = spiral;
    std::vector<Point> stack;
    const hx::BlobWindow w{0, n - 1, 0, n - 1};
    const hx::BlobStats sa = hx::FillBlobSpans(a.data(), n, 1, 1, w, stack);
    const hx::BlobStats sb = hx::FillBlobBits(b.data(), n, 1, 1, w);
    ExpectSame(sa, sb);
    EXPECT_EQ(a, b);
    EXPECT_GT(sa.count, 4 * (n - 2));  // more than the outer turn
    // A start on a light pixel fills nothing.
    const hx::BlobStats none = hx::FillBlobBits(b.data(), n, 0, 0, w);
    EXPECT_EQ(none.count, 0);
    EXPECT_EQ(none.minX, 0);
}

}  // namespace
