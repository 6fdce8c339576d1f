#include "overlay/point/arc/map_arc_builder.h"

#include <gtest/gtest.h>
#include <math.h>

#include "overlay/point/arc/map_arc_component.h"

namespace veld {
namespace {

ArcDesc Arc(float radius, float start, float sweep, float step, float width = 8.0f, uint8_t increasing = 1,
            uint8_t fill = 0) {
  return MakeArcDesc(0.0, 0.0, 0.0, radius, start, sweep, step, width, increasing, fill);
}

TEST(ArcDescTest, StoredFormTruncatesAndKeepsNegativeSteps) {
  struct Case {
    float step;
    int32_t stored;
  } cases[] = {{0.0f, 1}, {1.0f, 1}, {0.7f, 1}, {2.9f, 2}, {-1.0f, -1}, {-3.0f, -3}};
  for (const Case& c : cases) {
    EXPECT_EQ(Arc(10.5f, 30.9f, 90.2f, c.step).stepAngle, c.stored) << c.step;
  }
  const ArcDesc d = Arc(10.5f, 30.9f, 90.2f, 2.0f);
  EXPECT_EQ(d.radius, 10);
  EXPECT_EQ(d.startAngle, 30);
  EXPECT_EQ(d.sweepAngle, 90);
}

TEST(ArcSegmentTest, SegmentCounts) {
  struct Case {
    float sweep, step;
    int32_t segments;
  } cases[] = {{10, 4, 2}, {360, 2, 180}, {45, -1, 45}, {-30, 4, 7}, {3, 5, 0}};
  for (const Case& c : cases) EXPECT_EQ(ArcSegmentCount(Arc(10, 0, c.sweep, c.step)), c.segments);
}

TEST(ArcFanBuilderTest, FullCircleHasClosingCopy) {
  CArcFanBuilder fan;
  ASSERT_TRUE(fan.addArc(Arc(100, 0, 360, 2)));
  ASSERT_TRUE(fan.build());
  EXPECT_EQ(fan.vertexCount(), 182u);
  EXPECT_EQ(fan.indexCount(), 179u * 3);
  const auto& b = fan.buffers();
  // Anchored on the first arc point, not on the centre.
  EXPECT_FLOAT_EQ(b.positions[0], 100.0f);
  EXPECT_NEAR(b.positions[1], 0.0f, 1e-4);
  EXPECT_EQ(b.positions[181 * 3], b.positions[0]);
  EXPECT_EQ(b.positions[181 * 3 + 1], b.positions[1]);
  EXPECT_EQ(b.indexes[0], 0);
  EXPECT_EQ(b.indexes[1], 1);
  EXPECT_EQ(b.indexes[2], 2);
  uint32_t bytes = 0;
  fan.positions(&bytes);
  EXPECT_EQ(bytes, 182u * 12);
}

TEST(ArcFanBuilderTest, StepMinusOneRunsOneDegreeDecreasing) {
  CArcFanBuilder fan;
  ASSERT_TRUE(fan.addArc(Arc(100, 90, 10, -1)));
  ASSERT_TRUE(fan.build());
  EXPECT_EQ(fan.vertexCount(), 12u);  // 11 arc points and the copy
  const float* p = fan.buffers().positions.data();
  // Second point at 89 degrees.
  EXPECT_NEAR(p[3], 100.0 * cos(89.0 * M_PI / 180.0), 1e-3);
  EXPECT_NEAR(p[4], 100.0 * sin(89.0 * M_PI / 180.0), 1e-3);
}

TEST(ArcBandBuilderTest, BandEndsAtLastStepWithinSweep) {
  CArcBuilder band;
  ASSERT_TRUE(band.addArc(Arc(100, 0, 10, 4, 20)));
  ASSERT_TRUE(band.build());
  // Positions 0, 4, 8: two segments.
  EXPECT_EQ(band.vertexCount(), 6u);
  EXPECT_EQ(band.indexCount(), 12u);
  const float* p = band.buffers().positions.data();
  EXPECT_NEAR(p[4 * 3], 100.0 * cos(8.0 * M_PI / 180.0), 1e-3);
  EXPECT_NEAR(p[4 * 3 + 1], 100.0 * sin(8.0 * M_PI / 180.0), 1e-3);
  // Inner vertex at radius - width.
  EXPECT_NEAR(hypot(p[5 * 3], p[5 * 3 + 1]), 80.0, 1e-3);
  const uint16_t expect[12] = {0, 1, 2, 1, 2, 3, 2, 3, 4, 3, 4, 5};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(band.buffers().indexes[i], expect[i]);
  EXPECT_FLOAT_EQ(band.keptPoint().x, 100.0f);
  EXPECT_EQ(band.innerFan()->vertexCount, 0u);
}

TEST(ArcBandBuilderTest, DecreasingBandTurnsClockwise) {
  CArcBuilder band;
  ASSERT_TRUE(band.addArc(Arc(100, 90, 10, 5, 10, 0)));
  ASSERT_TRUE(band.build());
  const float* p = band.buffers().positions.data();
  EXPECT_NEAR(p[2 * 3], 100.0 * cos(85.0 * M_PI / 180.0), 1e-3);
}

TEST(ArcBandBuilderTest, RadialFadeIsZeroAtEndsAndOneInMiddle) {
  CArcBuilder band;
  band.setTexture(arc::kTextureRadial, &band, 64, 64, 0.1f);
  ASSERT_TRUE(band.addArc(Arc(100, 0, 20, 10, 10)));
  ASSERT_TRUE(band.build());
  ASSERT_EQ(band.vertexCount(), 6u);
  const auto& a = band.buffers().alphas;
  EXPECT_NEAR(a[0], 0.0f, 1e-4);  // the eased table starts within 1e-4 of 0
  EXPECT_NEAR(a[2], 1.0f, 1e-4);
  EXPECT_NEAR(a[4], 0.0f, 1e-4);
  // Start vertex of the outer generator: (u0, 0.5).
  EXPECT_FLOAT_EQ(band.buffers().texCoords[0], 0.0f);
  EXPECT_FLOAT_EQ(band.buffers().texCoords[1], 0.5f);
  // Inner generator region starts at the edge ratio.
  EXPECT_FLOAT_EQ(band.buffers().texCoords[2], 0.1f);
}

TEST(ArcBandBuilderTest, SameTextureKeepsGeneratorsChangedDropsThem) {
  CArcBuilder band;
  int tex = 0;
  band.setTexture(arc::kTextureLinear, &tex, 8, 8, 0.1f);
  band.addArc(Arc(100, 0, 20, 10));
  band.build();
  ASSERT_TRUE(band.hasTexCoordGens());
  band.setTexture(arc::kTextureLinear, &tex, 8, 8, 0.1f);
  EXPECT_TRUE(band.hasTexCoordGens());
  band.setTexture(arc::kTextureLinear, &tex, 8, 8, 0.2f);
  EXPECT_FALSE(band.hasTexCoordGens());
}

TEST(ArcBandBuilderTest, FilledBandHasInnerFanAroundCentre) {
  CArcBuilder band;
  ASSERT_TRUE(band.addArc(Arc(100, 0, 90, 10, 20, 1, 1)));
  ASSERT_TRUE(band.build());
  const ArcBuffers* fan = band.innerFan();
  ASSERT_NE(fan, nullptr);
  // Centre plus the ten inner vertices; a triangle from the third on.
  EXPECT_EQ(fan->vertexCount, 11u);
  EXPECT_EQ(fan->indexCount, 9u * 3);
  EXPECT_FLOAT_EQ(fan->positions[0], 0.0f);
  EXPECT_NEAR(hypot(fan->positions[3], fan->positions[4]), 80.0, 1e-3);
  EXPECT_EQ(fan->indexes[0], 0);
  EXPECT_EQ(fan->indexes[1], 2);
  EXPECT_EQ(fan->indexes[2], 1);
}

TEST(ArcBandBuilderTest, EachFilledEntryFansAboutItsOwnCentre) {
  CArcBuilder band;
  ASSERT_TRUE(band.addArc(MakeArcDesc(0, 0, 0, 100, 0, 90, 10, 20, 1, 1)));
  ASSERT_TRUE(band.addArc(MakeArcDesc(500, 0, 0, 100, 0, 180, 10, 20, 1, 1)));
  ASSERT_TRUE(band.build());
  const ArcBuffers* fan = band.innerFan();
  // 11 + 20 fan vertices, 9 + 18 triangles: nothing of the second entry is
  // cut off by the index room of the first.
  EXPECT_EQ(fan->vertexCount, 31u);
  EXPECT_EQ(fan->indexCount, 27u * 3);
  EXPECT_FLOAT_EQ(fan->positions[11 * 3], 500.0f);
  EXPECT_EQ(fan->indexes[9 * 3], 11);
}

TEST(ArcBandBuilderTest, RebuildReusesBuffersAndResetClears) {
  CArcBuilder band;
  band.addArc(Arc(100, 0, 360, 2));
  band.build();
  const float* before = band.buffers().positions.data();
  band.reset();
  EXPECT_FALSE(band.hasGeometry());
  band.addArc(Arc(100, 0, 90, 2));
  band.build();
  EXPECT_EQ(band.buffers().positions.data(), before);
  EXPECT_EQ(band.vertexCount(), 92u);
}

TEST(ArcBandBuilderTest, EntriesBeyondSixteenBitIndexesAreRefused) {
  CArcBuilder band;
  // 364 vertices per full circle at step 2: 180 fit, the 181st does not.
  int accepted = 0;
  for (int i = 0; i < 200; ++i) accepted += band.addArc(Arc(100, 0, 360, 2)) ? 1 : 0;
  EXPECT_EQ(accepted, 180);
  ASSERT_TRUE(band.build());
  EXPECT_LE(band.vertexCount(), arc::kMaxVertices);
  EXPECT_EQ(band.vertexCount(), 180u * 362);

  CArcFanBuilder fan;
  EXPECT_FALSE(fan.addArc(Arc(100, 0, 100000, 1)));
  EXPECT_FALSE(fan.build());
}

TEST(ArcBuilderTest, ZeroSweepBandBuildsNothing) {
  CArcBuilder band;
  band.addArc(Arc(100, 0, 0, 2));
  EXPECT_FALSE(band.build());
  EXPECT_EQ(CreateArcBuilder(7), nullptr);
}

}  // namespace
}  // namespace veld
