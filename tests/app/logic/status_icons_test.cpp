#include "app/vellumapp/status_icons.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <vector>

#include "app/vellumapp/resource_ids.h"

namespace vellumapp {
namespace {

struct IconCase {
  int q, s, l, p;
  int icon;
};

TEST(StatusIcons, TableCoversEveryToggleCombination) {
  // The rows of the status table, then every other combination falls to 135.
  const std::vector<IconCase> named = {
      {1, 0, 0, 0, 136}, {0, 1, 0, 0, 132}, {0, 0, 1, 0, 130},
      {0, 0, 0, 0, 134}, {0, 0, 0, 1, 130},
  };
  for (const auto& c : named) EXPECT_EQ(ChooseStatusIcon(c.q, c.s, c.l, c.p), c.icon) << c.q << c.s << c.l << c.p;
  int others = 0;
  for (int bits = 0; bits < 16; ++bits) {
    int q = bits & 1, s = (bits >> 1) & 1, l = (bits >> 2) & 1, p = (bits >> 3) & 1;
    bool is_named = false;
    for (const auto& c : named) is_named = is_named || (c.q == q && c.s == s && c.l == l && c.p == p);
    if (is_named) continue;
    ++others;
    EXPECT_EQ(ChooseStatusIcon(q, s, l, p), 135) << q << s << l << p;
  }
  EXPECT_EQ(others, 11);
}

TEST(StatusIcons, EveryIconIsDrawnAndDiffersFromTheOthers) {
  const std::vector<int> ids = {128, 130, 131, 132, 133, 134, 135, 136};
  std::vector<QImage> images;
  for (int id : ids) {
    QImage img = DrawIconImage(id, 32);
    ASSERT_FALSE(img.isNull()) << id;
    EXPECT_EQ(img.size(), QSize(32, 32));
    // Not blank: some opaque pixels and more than one colour.
    std::set<QRgb> colours;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        if (qAlpha(img.pixel(x, y)) == 255) colours.insert(img.pixel(x, y));
    EXPECT_GE(colours.size(), 2u) << id;
    images.push_back(img);
  }
  for (size_t i = 0; i < images.size(); ++i)
    for (size_t j = i + 1; j < images.size(); ++j) EXPECT_NE(images[i], images[j]) << ids[i] << " vs " << ids[j];
}

// At tray size (16 and 22 px) each state must still be told apart, and the
// marks that carry its meaning must survive: the QR finder's ring and centre,
// the bars of a linear symbol.
int ChannelDistance(QRgb a, QRgb b) {
  return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// Runs of glyph pixels (far from the body colour) along the middle row.
int GlyphRunsOnMiddleRow(const QImage& img) {
  const QRgb body = img.pixel(1, img.height() / 2);
  const int y = img.height() / 2;
  int runs = 0;
  bool in = false;
  for (int x = 0; x < img.width(); ++x) {
    const QRgb p = img.pixel(x, y);
    const bool glyph = qAlpha(p) == 255 && ChannelDistance(p, body) > 80;
    if (glyph && !in) ++runs;
    in = glyph;
  }
  return runs;
}

TEST(StatusIcons, StatesStayDistinctAndLegibleAtTraySize) {
  const std::vector<int> ids = {128, 130, 131, 132, 133, 134, 135, 136};
  for (int size : {16, 22}) {
    std::vector<QImage> images;
    for (int id : ids) images.push_back(DrawIconImage(id, size).convertToFormat(QImage::Format_ARGB32));
    for (size_t i = 0; i < images.size(); ++i) {
      // Crisp: the inner pixels are the body colour or a glyph colour, few
      // half-tones in between.
      const QImage& img = images[i];
      const QRgb body = img.pixel(1, size / 2);
      int blended = 0, inner = 0;
      for (int y = 2; y < size - 2; ++y)
        for (int x = 2; x < size - 2; ++x) {
          ++inner;
          const int d = ChannelDistance(img.pixel(x, y), body);
          if (d > 30 && d < 120) ++blended;
        }
      EXPECT_LE(blended * 100, inner * 15) << ids[i] << " at " << size << " px: " << blended << " blurred pixels";
      for (size_t j = i + 1; j < images.size(); ++j) {
        int differing = 0;
        for (int y = 0; y < size; ++y)
          for (int x = 0; x < size; ++x) differing += ChannelDistance(img.pixel(x, y), images[j].pixel(x, y)) > 60;
        EXPECT_GE(differing * 100, size * size * 20) << ids[i] << " vs " << ids[j] << " at " << size << " px";
      }
    }
    // The running state (QR and linear): finder ring, centre, ring, then bars.
    EXPECT_GE(GlyphRunsOnMiddleRow(images[6]), 5) << "135 at " << size << " px";
    EXPECT_GE(GlyphRunsOnMiddleRow(images[7]), 3) << "136 at " << size << " px";
    EXPECT_GE(GlyphRunsOnMiddleRow(images[1]), 3) << "130 at " << size << " px";
  }
}

TEST(StatusIcons, UnknownIdsDrawNothing) {
  for (int id : {0, 127, 129, 137, -1}) {
    EXPECT_FALSE(IsKnownIcon(id)) << id;
    EXPECT_TRUE(DrawIconImage(id, 32).isNull()) << id;
  }
  EXPECT_TRUE(DrawIconImage(IDI_STATUS_QR, 0).isNull());
  EXPECT_FALSE(LoadAppIcon(IDR_MAINFRAME).isNull());
}

}  // namespace
}  // namespace vellumapp
