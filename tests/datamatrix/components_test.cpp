// Finder candidates from the binary image: 8-connected components joined
// however their rows meet (branches that meet late, corners touching), the
// largest kept in order, solid blobs dropped.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "decoders/datamatrix/components.h"

namespace {

struct Box {
    double x0, y0, x1, y1;
};

Box Bounds(const dm::Candidate& c) {
    Box b{1e9, 1e9, -1e9, -1e9};
    for (const dm::Vec2& p : c.corner) {
        b.x0 = std::min(b.x0, p.x), b.y0 = std::min(b.y0, p.y);
        b.x1 = std::max(b.x1, p.x), b.y1 = std::max(b.y1, p.y);
    }
    return b;
}

dm::BinaryImage Blank(int w, int h) {
    dm::BinaryImage img;
    img.width = w;
    img.height = h;
    img.dark.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    return img;
}

void Fill(dm::BinaryImage& img, int x0, int y0, int x1, int y1) {  // inclusive
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) img.dark[static_cast<size_t>(y) * static_cast<size_t>(img.width) + static_cast<size_t>(x)] = 1;
}

// An upside-down comb: `teeth` bars from the top that meet only in a bar
// along the bottom, so every tooth starts as a component of its own.
void Comb(dm::BinaryImage& img, int x0, int y0, int teeth, int height) {
    for (int t = 0; t < teeth; ++t) Fill(img, x0 + 3 * t, y0, x0 + 3 * t, y0 + height - 2);
    Fill(img, x0, y0 + height - 1, x0 + 3 * (teeth - 1), y0 + height - 1);
}

TEST(DataMatrixComponents, BranchesMeetingLateAndTouchingCornersAreOneComponent) {
    struct Case {
        const char* name;
        void (*draw)(dm::BinaryImage&);
        int pixels;
        Box box;
    };
    const Case cases[] = {
        {"comb joined at the bottom", [](dm::BinaryImage& i) { Comb(i, 5, 4, 8, 20); }, 8 * 19 + 22, {5, 4, 27, 24}},
        {"comb, then a bar touching its last tooth's corner only",
         [](dm::BinaryImage& i) {
             Comb(i, 5, 4, 8, 20);
             Fill(i, 27, 24, 27, 33);  // below-right of the bottom bar's end
         },
         8 * 19 + 22 + 10, {5, 4, 28, 34}},
        {"two bars meeting diagonally at their ends",
         [](dm::BinaryImage& i) {
             Fill(i, 10, 10, 10, 30);
             Fill(i, 11, 31, 30, 31);
         },
         21 + 20, {10, 10, 31, 32}},
    };
    for (const Case& c : cases) {
        dm::BinaryImage img = Blank(64, 48);
        c.draw(img);
        const std::vector<dm::Candidate> found = dm::FindCandidates(img, 40);
        ASSERT_EQ(found.size(), 1u) << c.name;
        EXPECT_EQ(found[0].pixels, c.pixels) << c.name;
        const Box b = Bounds(found[0]);
        EXPECT_NEAR(b.x0, c.box.x0, 1e-6) << c.name;
        EXPECT_NEAR(b.y0, c.box.y0, 1e-6) << c.name;
        EXPECT_NEAR(b.x1, c.box.x1, 1e-6) << c.name;
        EXPECT_NEAR(b.y1, c.box.y1, 1e-6) << c.name;
    }
}

TEST(DataMatrixComponents, OneLightPixelBetweenShapesSeparatesThem) {
    dm::BinaryImage img = Blank(64, 48);
    Comb(img, 2, 2, 5, 12);   // 5 * 11 + 13 = 68 pixels
    Comb(img, 2, 15, 4, 12);  // one light row below the first: 4 * 11 + 10 = 54
    Comb(img, 16, 2, 6, 12);  // one light column right of the first: 6 * 11 + 16 = 82
    const std::vector<dm::Candidate> found = dm::FindCandidates(img, 40);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].pixels, 82);
    EXPECT_EQ(found[1].pixels, 68);
    EXPECT_EQ(found[2].pixels, 54);
}

TEST(DataMatrixComponents, TheLargestAreKeptLargestFirstAndSolidBlobsDropped) {
    // 30 combs of growing size in raster order, a solid square bigger than
    // all, and tiny specks: the 10 largest combs are left, largest first.
    dm::BinaryImage img = Blank(640, 240);
    std::vector<int> sizes;
    for (int i = 0; i < 30; ++i) {
        const int teeth = 3 + i % 10, height = 8 + i / 10;
        Comb(img, 4 + (i % 10) * 42, 4 + (i / 10) * 50, teeth, height);
        sizes.push_back(teeth * (height - 1) + 3 * (teeth - 1) + 1);
    }
    Fill(img, 300, 180, 340, 220);  // solid
    for (int i = 0; i < 50; ++i) Fill(img, 5 + 12 * i, 170, 6 + 12 * i, 171);
    std::stable_sort(sizes.begin(), sizes.end(), [](int a, int b) { return a > b; });
    const std::vector<dm::Candidate> found = dm::FindCandidates(img, 10);
    ASSERT_EQ(found.size(), 10u);
    for (size_t i = 0; i < found.size(); ++i) EXPECT_EQ(found[i].pixels, sizes[i]) << i;
}

TEST(DataMatrixComponents, NoiseComponentsCountEveryPixelOnce) {
    // On random pixels the candidates' pixel counts must be those of a plain
    // flood fill of the same image.
    std::mt19937 rng(3);
    dm::BinaryImage img = Blank(160, 120);
    for (auto& d : img.dark) d = (rng() % 100) < 45;
    std::vector<int> label(img.dark.size(), 0), counts;
    for (size_t s = 0; s < img.dark.size(); ++s) {
        if (!img.dark[s] || label[s]) continue;
        int count = 0;
        std::vector<size_t> stack{s};
        label[s] = 1;
        while (!stack.empty()) {
            const size_t p = stack.back();
            stack.pop_back();
            ++count;
            const int x = static_cast<int>(p % 160), y = static_cast<int>(p / 160);
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= 160 || ny >= 120) continue;
                    const size_t q = static_cast<size_t>(ny) * 160 + static_cast<size_t>(nx);
                    if (img.dark[q] && !label[q]) label[q] = 1, stack.push_back(q);
                }
        }
        counts.push_back(count);
    }
    std::sort(counts.begin(), counts.end(), [](int a, int b) { return a > b; });
    const std::vector<dm::Candidate> found = dm::FindCandidates(img, 40);
    ASSERT_FALSE(found.empty());
    // The largest component of 45 % noise spans the image and is far from solid.
    EXPECT_EQ(found[0].pixels, counts[0]);
    for (const dm::Candidate& c : found) EXPECT_NE(std::find(counts.begin(), counts.end(), c.pixels), counts.end());
}

}  // namespace
