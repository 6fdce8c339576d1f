#include "map_modules/framework/view/map_view_config.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(MapViewConfigTest, MultiNamesAreReplacedAndLookedUpModulo65536) {
  veld::MapViewConfig config;
  std::string out = "untouched";
  EXPECT_FALSE(config.getMultiName(7, out));

  config.setMultiNames({{7, "Alt"}, {65535, "Last"}});
  EXPECT_TRUE(config.getMultiName(7, out));
  EXPECT_EQ("Alt", out);
  EXPECT_TRUE(config.getMultiName(7 + 65536, out));
  EXPECT_EQ("Alt", out);
  EXPECT_TRUE(config.getMultiName(-1, out));
  EXPECT_EQ("Last", out);

  // A new table replaces the old one entirely.
  config.setMultiNames({{8, "Other"}});
  out = "untouched";
  EXPECT_FALSE(config.getMultiName(7, out));
  EXPECT_EQ("untouched", out);
  EXPECT_TRUE(config.getMultiName(8, out));
  config.setMultiNames({});
  EXPECT_FALSE(config.getMultiName(8, out));
}

}  // namespace
