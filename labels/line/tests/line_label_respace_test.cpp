// The perspective re-spacing of navigation labels with stored advances:
// the spacing factor over the screen rows and the points moved from the
// middle outwards, with the horizon limit.
#include "labels/line/line_label_respace.h"

#include <gtest/gtest.h>
#include <math.h>

#include <vector>

namespace {

using vitrel::Vector3f;

veld::PerspectiveRespaceView View(float elevation, float rowScale) {
  veld::PerspectiveRespaceView view;
  view.elevationDegrees = elevation;
  view.rowScale = rowScale;
  view.viewportHeight = 1000.0f;
  view.controlViewportHeight = 1000.0f;
  return view;
}

TEST(LineLabelRespaceTest, SpacingFactorOverRows) {
  // 0.75 x 60 degrees = 45: 1/cos = 1.41421.
  struct Case {
    float elevation;
    float rowScale;
    float y;
    bool ok;
    float k;
  };
  const Case cases[] = {
      {0.0f, 1.0f, 200.0f, true, 1.0f},      // flat: no growth anywhere
      {60.0f, 1.0f, 1000.0f, true, 1.4f},    // bottom row: 1.414 held to 1.4
      {60.0f, 1.0f, 500.0f, true, 1.2071f},  // 1.414 - 0.5 x 0.414
      {60.0f, 1.0f, 0.0f, true, 1.0f},       // top row: 1.414 - 0.414
      {60.0f, 0.5f, 0.0f, true, 0.8f},       // 0.586 held to 0.8
      {60.0f, 0.25f, 0.0f, false, 0.0f},     // -0.243: below 0.1
      {60.0f, 0.0f, 500.0f, false, 0.0f},    // no row scale
  };
  for (const Case& c : cases) {
    float k = -1.0f;
    EXPECT_EQ(veld::PerspectiveSpacingFactor(View(c.elevation, c.rowScale), c.y, &k), c.ok)
        << c.elevation << " " << c.rowScale << " " << c.y;
    if (c.ok) {
      EXPECT_NEAR(k, c.k, 1e-3f) << c.elevation << " " << c.rowScale << " " << c.y;
    }
  }
  veld::PerspectiveRespaceView none = View(0.0f, 1.0f);
  none.viewportHeight = 0.0f;
  float k = 0.0f;
  EXPECT_FALSE(veld::PerspectiveSpacingFactor(none, 100.0f, &k));
}

TEST(LineLabelRespaceTest, PointsMoveFromTheMiddleOutwards) {
  // Flat view: k = 1, so neighbours end 1.1 x (a + a') / 2 apart.
  const veld::PerspectiveRespaceView flat = View(0.0f, 1.0f);
  {
    // Odd count: the middle point stays; the others keep their direction.
    std::vector<Vector3f> p = {Vector3f(0, 500, 0.5f), Vector3f(10, 500, 0.5f), Vector3f(20, 500, 0.5f)};
    ASSERT_TRUE(veld::RespacePoints(&p, {20.0f, 20.0f, 20.0f}, 1.0f, flat));
    EXPECT_NEAR(p[1].x, 10.0f, 1e-4f);
    EXPECT_NEAR(p[0].x, 10.0f - 22.0f, 1e-4f);
    EXPECT_NEAR(p[2].x, 10.0f + 22.0f, 1e-4f);
    EXPECT_NEAR(p[0].y, 500.0f, 1e-4f);
  }
  {
    // Even count: the two inner points part around their midpoint; the
    // depth moves by the same factor; advances differ per glyph and the
    // word spacing scales them.
    std::vector<Vector3f> p = {Vector3f(0, 500, 0.2f), Vector3f(10, 500, 0.8f)};
    ASSERT_TRUE(veld::RespacePoints(&p, {10.0f, 30.0f}, 0.5f, flat));
    // 1.1 x 0.5 x 20 = 11 apart, 5.5 each side of x = 5.
    EXPECT_NEAR(p[0].x, -0.5f, 1e-4f);
    EXPECT_NEAR(p[1].x, 10.5f, 1e-4f);
    // Depth: 0.5 +- 0.3 x 5.5 / 5.
    EXPECT_NEAR(p[0].z, 0.5f - 0.33f, 1e-4f);
    EXPECT_NEAR(p[1].z, 0.5f + 0.33f, 1e-4f);
  }
  {
    // A bent line: each point goes the line's own way from its inner
    // neighbour, which has moved already.
    std::vector<Vector3f> p = {Vector3f(0, 500, 0), Vector3f(10, 500, 0), Vector3f(20, 500, 0), Vector3f(20, 510, 0)};
    ASSERT_TRUE(veld::RespacePoints(&p, {20.0f, 20.0f, 20.0f, 20.0f}, 1.0f, flat));
    EXPECT_NEAR(p[1].x, 15.0f - 11.0f, 1e-4f);
    EXPECT_NEAR(p[2].x, 15.0f + 11.0f, 1e-4f);
    EXPECT_NEAR(p[0].x, 4.0f - 22.0f, 1e-4f);
    // From (26, 500) the way the line went from (20, 500) to (20, 510).
    EXPECT_NEAR(p[3].x, 26.0f, 1e-3f);
    EXPECT_NEAR(p[3].y, 522.0f, 1e-3f);
  }
  {
    // Glyphs much closer than their spacing (a name along a steep line of
    // a tilted view): each neighbour is pushed past the next point's old
    // place, and the points still keep their order along the line.
    std::vector<Vector3f> p;
    for (int32_t i = 0; i < 5; ++i) p.push_back(Vector3f(0, 500.0f - 2.0f * i, 0));
    ASSERT_TRUE(veld::RespacePoints(&p, std::vector<float>(5, 20.0f), 1.0f, flat));
    for (int32_t i = 0; i < 5; ++i) {
      EXPECT_NEAR(p[static_cast<size_t>(i)].y, 496.0f + 22.0f * (2 - i), 1e-3f) << i;
      EXPECT_NEAR(p[static_cast<size_t>(i)].x, 0.0f, 1e-3f) << i;
    }
  }
}

TEST(LineLabelRespaceTest, FailuresLeaveTheLabelUndrawn) {
  veld::PerspectiveRespaceView tilted = View(0.0f, 1.0f);
  tilted.tilted = true;
  tilted.horizonRow = 400.0f;  // limit row 480
  struct Case {
    const char* what;
    std::vector<Vector3f> points;
    float advance;
    bool ok;
  };
  const Case cases[] = {
      {"one glyph", {Vector3f(0, 600, 0)}, 20.0f, false},
      {"middle above the limit", {Vector3f(0, 470, 0), Vector3f(10, 470, 0), Vector3f(20, 470, 0)}, 20.0f, false},
      {"middle just below", {Vector3f(0, 481, 0), Vector3f(10, 481, 0), Vector3f(20, 481, 0)}, 20.0f, true},
      // The end point climbs to 500 - 33 x 0.894 = 470.5, above the limit.
      {"moved point above", {Vector3f(0, 600, 0), Vector3f(10, 500, 0), Vector3f(20, 480, 0)}, 30.0f, false},
      {"same climb, smaller", {Vector3f(0, 600, 0), Vector3f(10, 500, 0), Vector3f(20, 480, 0)}, 20.0f, true},
      {"two glyphs on one spot", {Vector3f(5, 600, 0), Vector3f(5, 600, 0), Vector3f(15, 600, 0)}, 20.0f, false},
  };
  for (const Case& c : cases) {
    std::vector<Vector3f> p = c.points;
    const std::vector<float> advances(p.size(), c.advance);
    EXPECT_EQ(veld::RespacePoints(&p, advances, 1.0f, tilted), c.ok) << c.what;
  }
  // A flat map has no limit row.
  veld::PerspectiveRespaceView flat = tilted;
  flat.tilted = false;
  std::vector<Vector3f> high = {Vector3f(0, -50, 0), Vector3f(10, -50, 0), Vector3f(20, -50, 0)};
  EXPECT_TRUE(veld::RespacePoints(&high, std::vector<float>(3, 20.0f), 1.0f, flat));
  // Too few advances for the points.
  std::vector<Vector3f> p = {Vector3f(0, 600, 0), Vector3f(10, 600, 0)};
  EXPECT_FALSE(veld::RespacePoints(&p, {20.0f}, 1.0f, flat));
}

}  // namespace
