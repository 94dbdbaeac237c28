#include "app/vellumapp/status_icons.h"

#include <gtest/gtest.h>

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
