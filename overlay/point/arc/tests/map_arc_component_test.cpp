/*
 * Checks that the arc component hands its geometry out as numbered draw passes, and that the tilt
 * step rewrites vertices only when it should. The component tests share one path: construct with a
 * builder kind, add an arc, build, then ask drawInput for each pass and compare its key,
 * primitive, vertices and style. Arc, build and draw calls are asserted because later lines read
 * the builder's buffers and the filled structs. The tilt test works on a bare vertex array.
 */
#include "overlay/point/arc/map_arc_component.h"

#include <gtest/gtest.h>

namespace veld {
namespace {

TEST(MapArcComponentTest, FanDrawsFillThenOutlineWithDefaultColours) {
  CMapArcComponent c(arc::kBuilderFan);
  ASSERT_TRUE(c.addArc(MakeArcDesc(0, 0, 0, 50, 0, 90, 10, 8, 0, 0)));
  ASSERT_TRUE(c.build());
  ArcInput in;
  ArcDrawStyle s;
  uint64_t key = 0;
  ASSERT_TRUE(c.drawInput(0, &in, &s, &key));
  EXPECT_EQ(key, arc::RenderKey(2000010, 0, 213002));
  EXPECT_EQ(in.primitive, arc::kPrimitiveTriangles);
  EXPECT_EQ(static_cast<uint32_t>(s.color), arc::kFanDefaultFillColor);
  ASSERT_TRUE(c.drawInput(1, &in, &s, &key));
  EXPECT_EQ(key, arc::RenderKey(2000010, 1, 213003));
  EXPECT_EQ(in.primitive, arc::kPrimitiveLineStrip);
  // A slice short of a full turn is outlined closed, through its centre.
  EXPECT_EQ(in.vertexCount, c.builder()->vertexCount());
  // The outline borrows the builder's own array from its very start, so the centre vertex is part
  // of the line.
  EXPECT_EQ(in.positions, c.builder()->buffers().positions.data());
  EXPECT_EQ(static_cast<uint32_t>(s.color), arc::kFanDefaultOutlineColor);
  // One colour set by the caller replaces the outline's default, and it shows on the next
  // drawInput without another build.
  c.setColor(0x7f00ff00);
  ASSERT_TRUE(c.drawInput(1, &in, &s, &key));
  EXPECT_EQ(s.color, 0x7f00ff00);
}

// A full turn's outline is its circle: the arc points, without the centre
// at either end of the vertex list.
TEST(MapArcComponentTest, FullTurnOutlineIsItsCircle) {
  CMapArcComponent c(arc::kBuilderFan);
  ASSERT_TRUE(c.addArc(MakeArcDesc(0, 0, 0, 50, 0, 360, 10, 8, 0, 0)));
  ASSERT_TRUE(c.build());
  ArcInput in;
  ArcDrawStyle s;
  uint64_t key = 0;
  ASSERT_TRUE(c.drawInput(1, &in, &s, &key));
  EXPECT_EQ(in.primitive, arc::kPrimitiveLineStrip);
  // 360 degrees in 36 steps of 10 give 37 points, the last closing the circle on the first.
  EXPECT_EQ(in.vertexCount, 37u);
  EXPECT_EQ(in.vertexBufSize, 37u * arc::kPositionStride);
  // Three floats make one vertex, so the offset of 3 steps over the centre.
  EXPECT_EQ(in.positions, c.builder()->buffers().positions.data() + 3);
  EXPECT_FLOAT_EQ(in.positions[0], 50.0f);
  EXPECT_FLOAT_EQ(in.positions[36 * 3], 50.0f);
}

TEST(MapArcComponentTest, BandDrawsFanInSecondColour) {
  CMapArcComponent c(arc::kBuilderBand);
  c.setColor(1);
  c.setSecondColor(2);
  c.setGradientSpan(180.0f);
  ASSERT_TRUE(c.addArc(MakeArcDesc(5, 6, 0, 50, 0, 90, 10, 8, 1, 1)));
  ASSERT_TRUE(c.build());
  ArcInput in;
  ArcDrawStyle s;
  uint64_t key = 0;
  ASSERT_TRUE(c.drawInput(0, &in, &s, &key));
  EXPECT_EQ(key, arc::RenderKey(2000015, 0, 213004));
  EXPECT_EQ(s.color, 1);
  EXPECT_FLOAT_EQ(s.centerX, 5.0f);
  // The reference point lies one radius from the centre along x: 5 + 50 = 55.
  EXPECT_FLOAT_EQ(s.referenceX, 55.0f);
  // The span is set in degrees and handed out in radians, so 180 becomes pi.
  EXPECT_NEAR(s.gradientSpanRadians, 3.1415925f, 1e-6);
  ASSERT_TRUE(c.drawInput(1, &in, &s, &key));
  EXPECT_EQ(key, arc::RenderKey(2000015, 1, 213005));
  EXPECT_EQ(s.color, 2);
  EXPECT_EQ(in.vertexCount, c.builder()->innerFan()->vertexCount);
  c.reset();
  // After reset a pass that drew before must be refused, not answered from old buffers.
  EXPECT_FALSE(c.hasGeometry());
  EXPECT_FALSE(c.drawInput(0, &in, &s, &key));
}

TEST(MapArcComponentTest, UnknownBuilderKindHasNoGeometry) {
  CMapArcComponent c(5);
  EXPECT_FALSE(c.addArc(MakeArcDesc(0, 0, 0, 50, 0, 90, 10, 8, 0, 0)));
  EXPECT_FALSE(c.build());
  // With no builder behind it, layout must still accept a null argument and return.
  c.layout(nullptr);
}

TEST(ArcTiltTest, TiltAtOrAbovePitchLeavesVertices) {
  float p[6] = {10, 0, 0, 0, 10, 0};
  const float orig[6] = {10, 0, 0, 0, 10, 0};
  // Equal angles count as nothing to do; only a tilt below the pitch moves vertices.
  EXPECT_FALSE(ApplyArcTilt(p, 2, 0, 0, 0, 30, 30, 0));
  EXPECT_FALSE(ApplyArcTilt(p, 2, 0, 0, 0, 40, 30, 0));
  EXPECT_FALSE(ApplyArcTilt(p, 2, 0, 0, 0, arc::kTiltUnset, 30, 0));
  for (int i = 0; i < 6; ++i) EXPECT_EQ(p[i], orig[i]);
  // Tilt 0 under a pitch of 90 stands the y axis up.
  ASSERT_TRUE(ApplyArcTilt(p, 2, 0, 0, 0, 0, 90, 0));
  // The point on the x axis keeps its place, while (0, 10, 0) turns to (0, 0, -10).
  EXPECT_NEAR(p[0], 10, 1e-4);
  EXPECT_NEAR(p[4], 0, 1e-4);
  EXPECT_NEAR(p[5], -10, 1e-4);
}

}  // namespace
}  // namespace veld
