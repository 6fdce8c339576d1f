// The route colour palette: looks filed by key, later ones winning, and the
// ARGB-to-float conversion of their colours.
#include <gtest/gtest.h>

#include "overlay/route/cut/map_route_color_palette.h"

namespace veld {
namespace route_color_palette_test {
namespace {

TEST(RouteColorPalette, LooksAreFiledByKeyAndTheLaterOfAKeyWins) {
  RouteOverlayParam looks[3];
  looks[0].routeTexture = 5;
  looks[0].selectFillColor = 0xFF000000u;
  looks[1].routeTexture = 9;
  looks[2].routeTexture = 5;
  looks[2].selectFillColor = 0x80FF0000u;
  looks[2].selectBorderColor = 0xFF00FF00u;
  looks[2].unSelectFillColor = 0xFF0000FFu;
  looks[2].unSelectBorderColor = 0x01020304u;
  MapRouteColorPalette palette;
  palette.initlizeWithParam(looks, 3);
  EXPECT_EQ(palette.look(5), &looks[2]);
  EXPECT_EQ(palette.look(9), &looks[1]);
  // An unused key holds no look and zero colours.
  EXPECT_EQ(palette.look(6), nullptr);
  for (int32_t c = 0; c < 4; ++c) EXPECT_EQ(palette.selectFill(6)[c], 0.0f);
  // Each table answers the second look of key 5.
  const float* sf = palette.selectFill(5);
  EXPECT_FLOAT_EQ(sf[0], 255 * 0.00392f);
  EXPECT_FLOAT_EQ(sf[3], 128 * 0.00392f);
  EXPECT_FLOAT_EQ(palette.selectBorder(5)[1], 255 * 0.00392f);
  EXPECT_FLOAT_EQ(palette.unselectFill(5)[2], 255 * 0.00392f);
  EXPECT_FLOAT_EQ(palette.unselectBorder(5)[0], 2 * 0.00392f);
  // The tables in hand-over order are the per-key entries.
  EXPECT_EQ(palette.selectFill() + 5 * 4, sf);
}

TEST(RouteColorPalette, OpaqueBlackIsZeroColourWithAlmostFullAlpha) {
  RouteOverlayParam look;
  look.routeTexture = 0;
  look.selectFillColor = 0xFF000000u;
  MapRouteColorPalette palette;
  palette.initlizeWithParam(&look, 1);
  const float* f = palette.selectFill(0);
  EXPECT_EQ(f[0], 0.0f);
  EXPECT_EQ(f[1], 0.0f);
  EXPECT_EQ(f[2], 0.0f);
  EXPECT_NEAR(f[3], 0.99960f, 1e-5);
}

TEST(RouteColorPalette, KeysOutsideTheTableAndNegativeCountsFileNothing) {
  RouteOverlayParam looks[2];
  looks[0].routeTexture = 40;
  looks[1].routeTexture = -1;
  MapRouteColorPalette palette;
  palette.initlizeWithParam(looks, 2);
  palette.initlizeWithParam(looks, -3);
  palette.initlizeWithParam(nullptr, 2);
  for (int32_t key = 0; key < palette.keyCount(); ++key) EXPECT_EQ(palette.look(key), nullptr) << key;
  EXPECT_EQ(palette.look(40), nullptr);
  // The highlight scene's palette holds three more keys.
  MapRouteColorPalette highlight(43);
  highlight.initlizeWithParam(looks, 1);
  EXPECT_EQ(highlight.look(40), &looks[0]);
}

}  // namespace
}  // namespace route_color_palette_test
}  // namespace veld
