/*
 * Turns stretch settings for a nine-patch image into pixel segments and padding for a given width
 * and height, and checks the numbers. Settings come either as style values, which are insets from
 * the edges, or as ready segments; resolve() combines them with the size.
 */
#include "map_modules/components/card/nine_patch_stretch.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using veld::NinePatchStretch;

TEST(NinePatchStretchTest, StyleAndSegmentForms) {
  struct Case {
    std::vector<int32_t> values;
    bool percent;
    bool ok;
    std::vector<int32_t> segments;
  };
  // Values run top, right, bottom, left, and vertical positions count from the bottom. For 200 by
  // 100, insets 10, 20, 30, 40 give x from 40 to 200 - 20 = 180 and y from 30 to 100 - 10 = 90. As
  // percentages, left is 80 and right is 200 - 40 = 160.
  const Case cases[] = {
      {{10, 20, 30, 40}, false, true, {40, 180, 30, 90}},
      {{10, 20, 30, 40}, true, true, {80, 160, 30, 90}},
      {{10, 20, 30, 40, 1, 2, 3, 4}, false, true, {40, 180, 4, 198, 30, 90}},
      {{10, 20, 30}, false, false, {}},
      {{}, false, false, {}},
      // Percentages of the largest values stay in range.
      {{2000000000, 0, 0, 0}, true, true, {0, 200, 0, 100 - 2000000000}},
  };
  for (const Case& c : cases) {
    NinePatchStretch stretch;
    stretch.setStyleValues(c.values, c.percent);
    // True even for rows that cannot resolve: having values and having usable ones are separate
    // questions.
    EXPECT_TRUE(stretch.isSet());
    // The stray 99 shows that a failed resolve empties the list.
    std::vector<int32_t> segments = {99};
    NinePatchStretch::Insets padding = {0, 0, 0, 0};
    EXPECT_EQ(c.ok, stretch.resolve(200, 100, segments, padding)) << c.values.size();
    EXPECT_EQ(c.segments, segments) << c.values.size();
  }

  NinePatchStretch bitmap;
  bitmap.setSegments({5, 15}, {4, 12});
  std::vector<int32_t> segments;
  NinePatchStretch::Insets padding = {0, 0, 0, 0};
  EXPECT_TRUE(bitmap.resolve(30, 20, segments, padding));
  // The x pair passes through unchanged, while y is flipped against the height: 4 and 12 become 20
  // - 12 = 8 and 20 - 4 = 16.
  EXPECT_EQ((std::vector<int32_t>{5, 15, 8, 16}), segments);
  bitmap.setSegments({1, 2, 3, 4}, {4, 12});
  EXPECT_TRUE(bitmap.resolve(30, 20, segments, padding));
  EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 4, 8, 16}), segments);
  // Segments are pairs of start and end, so an odd count is refused.
  bitmap.setSegments({1, 2, 3}, {4, 12});
  EXPECT_FALSE(bitmap.resolve(30, 20, segments, padding));
  EXPECT_TRUE(segments.empty());
}

TEST(NinePatchStretchTest, PaddingResolvesWithOneRecordOnly) {
  NinePatchStretch stretch;
  stretch.setStyleValues({1, 2, 3}, false);  // no segments...
  stretch.setPadding({{10, 20, 30, 40}}, true);
  std::vector<int32_t> segments;
  NinePatchStretch::Insets padding = {0, 0, 0, 0};
  EXPECT_FALSE(stretch.resolve(200, 100, segments, padding));
  // Of 200 by 100, top is 10% of 100 = 10, right 20% of 200 = 40, bottom 30 and left 80.
  EXPECT_EQ((NinePatchStretch::Insets{10, 40, 30, 80}), padding);  // ...but the padding resolves

  stretch.setPadding({{1, 1, 1, 1}, {2, 2, 2, 2}}, false);
  // With two records the padding must stay as the caller set it, which the sevens make visible.
  padding = {7, 7, 7, 7};
  stretch.resolve(200, 100, segments, padding);
  EXPECT_EQ((NinePatchStretch::Insets{7, 7, 7, 7}), padding);
  stretch.init();
  EXPECT_FALSE(stretch.isSet());
}

}  // namespace
