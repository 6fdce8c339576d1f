/*
 * Builds winged arrow heads on a short path and checks the vertices, indices, colours and
 * parameters that come out. Parameters are set first, then the path is laid and built, and only
 * then are the mesh buffers read. Positions stay on the path while the head's shape sits in the
 * offsets, so most checks compare offset1 with values worked out by hand. The later tests cover
 * rejected points, repeated style entries, opacity and head angles that yield no mesh.
 */
#include "overlay/arrow/arrow_wing_builder.h"

#include <gtest/gtest.h>
#include <math.h>

#include <vector>

#include "overlay/arrow/arrow_style_record.h"

namespace veld {
namespace {

// Turns the builder's byte count into a vertex count. Without a built mesh the pointer is null and
// the count is 0.
const ArrowFineVertex* Vertices(const CWingArrowBuilder& b, int32_t* count) {
  int32_t bytes = 0;
  const auto* v = static_cast<const ArrowFineVertex*>(b.getMainVertices(&bytes));
  *count = bytes / static_cast<int32_t>(sizeof(ArrowFineVertex));
  return v;
}

// The winged builder for the segment (0, 0) -> (10, 0) (tip at x = 10).
class WingBuilderTest : public ::testing::Test {
 protected:
  // Parameters set before this call survive the reset, which is why the tests can set them first
  // and build afterwards.
  bool BuildAlongX(float tipX = 10.0f) {
    builder_.reset();
    builder_.beginPath(0.0f, 0.0f, 0.0f);
    builder_.lineTo(tipX, 0.0f, 0.0f);
    return builder_.build();
  }
  CWingArrowBuilder builder_;
};

TEST_F(WingBuilderTest, WingPointsLieOneUnitAsideAndCotHalfAngleBehindTheTip) {
  struct Case {
    float headAngle;
    float behind;  // cot(angle / 2)
  };
  // The wings sit at a fixed distance of one unit aside, so only the distance behind varies: 60
  // degrees halves to 30, whose cotangent is 1.732, and a wider head of 120 degrees gives 0.577.
  const Case cases[] = {{90.0f, 1.0f}, {60.0f, 1.7320508f}, {120.0f, 0.5773503f}};
  for (const Case& c : cases) {
    builder_.setParam(kWingKeyHeadAngle, c.headAngle);
    ASSERT_TRUE(BuildAlongX()) << c.headAngle;
    int32_t n = 0;
    const ArrowFineVertex* v = Vertices(builder_, &n);
    ASSERT_EQ(n, 8);
    // Vertex 1 is W1, vertex 7 W2: both at the tip position.
    for (int32_t w : {1, 7}) {
      EXPECT_FLOAT_EQ(v[w].position[0], 10.0f);
      EXPECT_NEAR(v[w].offset1[0], -c.behind, 1e-5) << c.headAngle;
      EXPECT_NEAR(fabsf(v[w].offset1[1]), 1.0f, 1e-5) << c.headAngle;
    }
    // The check above drops the sign with fabsf; a negative product shows that the two offsets
    // have opposite signs.
    EXPECT_LT(v[1].offset1[1] * v[7].offset1[1], 0.0f) << "one wing on each side";
  }
}

TEST_F(WingBuilderTest, SurfaceAndWallsHaveTheirShapeHeightsAndCoordinates) {
  builder_.setParam(kWingKeyNotch, 0.5f);   // stored as 1
  builder_.setParam(kWingKeyHang, 0.25f);   // stored as 0.5
  builder_.setParam(kWingKeyHeight, 0.5f);  // stored as 1
  EXPECT_FLOAT_EQ(builder_.paramFloat(kWingKeyNotch), 1.0f);
  EXPECT_FLOAT_EQ(builder_.paramFloat(kWingKeyHang), 0.5f);
  EXPECT_FLOAT_EQ(builder_.paramFloat(kWingKeyHeight), 1.0f);
  // Colours are packed as 0xAARRGGBB: this one is opaque blue and is read back from color[2],
  // while the wall's red comes from color[0]. A channel is scaled by 0.00392, so 255 becomes
  // 0.9996 and not quite 1.
  builder_.setColorParam(kWingKeySurfaceColor, 0xFF0000FFu);
  builder_.setColorParam(kWingKeyWallColor, 0x80FF0000u);
  ASSERT_TRUE(BuildAlongX());
  int32_t n = 0;
  const ArrowFineVertex* v = Vertices(builder_, &n);
  ASSERT_EQ(n, 8);
  EXPECT_EQ(builder_.getMainTriangleCount(), 4);
  // The notch (vertices 2 and 4) one unit behind the tip on the axis.
  EXPECT_FLOAT_EQ(v[2].offset1[0], -1.0f);
  EXPECT_FLOAT_EQ(v[2].offset1[1], 0.0f);
  for (int32_t i = 0; i < n; ++i) {
    EXPECT_FLOAT_EQ(v[i].offset1[2], 1.5f) << "surface at hang + height";
    EXPECT_FLOAT_EQ(v[i].color[2], 255 * 0.00392f);
    EXPECT_FLOAT_EQ(v[i].v, kWingSurfaceV);
  }
  int32_t wallBytes = 0;
  const auto* wall = static_cast<const ArrowFineVertex*>(builder_.getStripVertices(&wallBytes));
  ASSERT_EQ(wallBytes, 14 * 60) << "two per outline entry, seven entries";
  for (int32_t i = 0; i < 14; ++i) {
    // Wall vertices come in pairs, bottom then top: even indices sit at the hang of 0.5, odd ones
    // at hang plus height, 1.5.
    const bool top = (i % 2) == 1;
    EXPECT_FLOAT_EQ(wall[i].offset1[2], top ? 1.5f : 0.5f) << i;
    EXPECT_FLOAT_EQ(wall[i].u, top ? kWingWallTopU : kWingWallBottomU) << i;
    EXPECT_FLOAT_EQ(wall[i].color[0], 255 * 0.00392f);
  }
  // The outline closes at the tip.
  EXPECT_FLOAT_EQ(wall[0].offset1[0], wall[12].offset1[0]);
  EXPECT_FLOAT_EQ(wall[0].offset1[1], wall[12].offset1[1]);
  // Every index lies inside the surface.
  int32_t indexBytes = 0;
  const uint16_t* idx = builder_.getMainIndexData(&indexBytes);
  // Four triangles of three 16-bit indices take 24 bytes.
  ASSERT_EQ(indexBytes, 4 * 3 * 2);
  for (int32_t i = 0; i < indexBytes / 2; ++i) EXPECT_LT(idx[i], n);
}

TEST_F(WingBuilderTest, APointWithinTheToleranceIsNotAddedAndTheBuildFails) {
  builder_.beginPath(5.0f, 5.0f, 0.0f);
  builder_.lineTo(5.00005f, 5.0f, 0.0f);  // squared distance 2.5e-9
  EXPECT_EQ(builder_.pathCount(), 1);
  EXPECT_FALSE(builder_.build());
  // Starts at -1 so that the 0 below proves the call wrote it.
  int32_t bytes = -1;
  EXPECT_EQ(builder_.getMainVertices(&bytes), nullptr);
  EXPECT_EQ(bytes, 0);
  // The failed build leaves the path in place, so this point extends it. Its squared distance of
  // about 1e-6 is above the tolerance, while 2.5e-9 was below it.
  builder_.lineTo(5.001f, 5.0f, 0.0f);
  EXPECT_EQ(builder_.pathCount(), 2);
  EXPECT_TRUE(builder_.build());
}

TEST_F(WingBuilderTest, TheSameEntryAndScaleAppliedAgainLeavesTheParameters) {
  WingArrowStyleEntry entry;
  entry.width = 20.0f;
  entry.headWidthRate = 0.75f;
  entry.headAngle = 80.0f;
  builder_.applyStyleEntry(&entry, 2.0f);
  EXPECT_FLOAT_EQ(builder_.paramFloat(kWingKeyScale), 2.0f);
  EXPECT_FLOAT_EQ(builder_.paramFloat(kWingKeyWidth), 20.0f);
  // The notch comes from headWidthRate and is stored doubled, as with setParam: 0.75 becomes 1.5.
  EXPECT_FLOAT_EQ(builder_.paramFloat(kWingKeyNotch), 1.5f);
  // The value 99 is a marker: it stays if the entry is skipped and turns back to 20 if the entry
  // is applied.
  builder_.setParam(kWingKeyWidth, 99.0f);
  builder_.applyStyleEntry(&entry, 2.0f);
  EXPECT_FLOAT_EQ(builder_.paramFloat(kWingKeyWidth), 99.0f) << "same entry, same scale: untouched";
  builder_.applyStyleEntry(&entry, 3.0f);
  EXPECT_FLOAT_EQ(builder_.paramFloat(kWingKeyWidth), 20.0f) << "a new scale applies the entry";
  builder_.setParam(kWingKeyWidth, 99.0f);
  builder_.forgetStyleEntry();
  builder_.applyStyleEntry(&entry, 3.0f);
  EXPECT_FLOAT_EQ(builder_.paramFloat(kWingKeyWidth), 20.0f) << "a forgotten entry applies again";
}

TEST_F(WingBuilderTest, OpacityScalesTheDrawnAlphaAndKeepsTheBuiltOne) {
  builder_.setColorParam(kWingKeySurfaceColor, 0xFFFFFFFFu);
  builder_.setColorParam(kWingKeyWallColor, 0x80FFFFFFu);
  ASSERT_TRUE(BuildAlongX());
  const float surfaceAlpha = 255 * 0.00392f;
  const float wallAlpha = 128 * 0.00392f;
  // Going back to 1 after 0.5 and after 0 shows that each opacity is applied to the built alpha;
  // scaling the last result would leave it at 0. For the wall, 128 * 0.00392 is about 0.502, drawn
  // as 0.251 at half opacity.
  for (float opacity : {0.5f, 1.0f, 0.0f, 1.0f}) {
    builder_.applyAlpha(opacity);
    int32_t n = 0;
    const ArrowFineVertex* v = Vertices(builder_, &n);
    for (int32_t i = 0; i < n; ++i) EXPECT_FLOAT_EQ(v[i].color[3], surfaceAlpha * opacity) << opacity;
    int32_t bytes = 0;
    const auto* wall = static_cast<const ArrowFineVertex*>(builder_.getStripVertices(&bytes));
    for (int32_t i = 0; i < bytes / 60; ++i) EXPECT_FLOAT_EQ(wall[i].color[3], wallAlpha * opacity) << opacity;
    EXPECT_FLOAT_EQ(builder_.surface().vertices[0].color[3], surfaceAlpha);
  }
}

TEST_F(WingBuilderTest, AWingedMeshReportsNoBoundRectangles) {
  ASSERT_TRUE(BuildAlongX());
  // Three entries to begin with, so an empty result shows that the call cleared the vector.
  std::vector<ArrowBoundRect> rects(3);
  const float origin[2] = {100.0f, 200.0f};
  builder_.getBoundRects(&rects, origin);
  EXPECT_TRUE(rects.empty());
  EXPECT_DOUBLE_EQ(builder_.getOuterWidth(), 0.0);
}

TEST_F(WingBuilderTest, AHeadAngleWithoutWingsAddsNoHead) {
  // Half of these angles is 0 and 180 degrees, where the cotangent has no finite value and no wing
  // point exists. The build still succeeds, so callers have to accept a mesh with no vertices.
  for (float angle : {0.0f, 360.0f}) {
    builder_.setParam(kWingKeyHeadAngle, angle);
    ASSERT_TRUE(BuildAlongX());
    int32_t n = -1;
    Vertices(builder_, &n);
    EXPECT_EQ(n, 0) << angle;
    EXPECT_EQ(builder_.getMainTriangleCount(), 0);
  }
}

}  // namespace
}  // namespace veld
