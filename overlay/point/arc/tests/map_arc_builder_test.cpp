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

// A fan is a pie slice around its centre: vertex 0 is the centre, the arc
// points follow, every triangle has the centre as a corner, and the centre
// closes the vertex list. A full turn is outlined by its circle only; a
// slice short of one by the closed path centre - arc - centre.
TEST(ArcFanBuilderTest, FansTurnAboutTheirCentre) {
  struct Case {
    float start, sweep, step;
    uint32_t vertices, triangles, outlineFirst, outlineCount;
  } cases[] = {
      {0, 360, 2, 183, 180, 1, 181},  // a disc: 181 arc points (the last on the first)
      {0, 90, 10, 12, 9, 0, 12},      // a quarter: 10 arc points
      {200, 250, 5, 53, 50, 0, 53},   // most of a turn, still a slice
      {30, 0, 2, 3, 0, 0, 3},         // no sweep: one arc point, nothing filled
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << " + " << c.sweep << " by " << c.step);
    CArcFanBuilder fan;
    ASSERT_TRUE(fan.addArc(MakeArcDesc(40.0, -20.0, 3.0, 100, c.start, c.sweep, c.step, 8, 0, 0)));
    ASSERT_TRUE(fan.build());
    ASSERT_EQ(fan.vertexCount(), c.vertices);
    ASSERT_EQ(fan.indexCount(), c.triangles * 3);
    const ArcBuffers& b = fan.buffers();
    for (uint32_t v : {0u, c.vertices - 1}) {
      EXPECT_FLOAT_EQ(b.positions[v * 3], 40.0f) << v;
      EXPECT_FLOAT_EQ(b.positions[v * 3 + 1], -20.0f) << v;
      EXPECT_FLOAT_EQ(b.positions[v * 3 + 2], 3.0f) << v;
    }
    for (uint32_t v = 1; v + 1 < c.vertices; ++v) {
      const double angle = (c.start + (v - 1) * c.step) * M_PI / 180.0;
      EXPECT_NEAR(b.positions[v * 3], 40.0 + 100.0 * cos(angle), 1e-3) << v;
      EXPECT_NEAR(b.positions[v * 3 + 1], -20.0 + 100.0 * sin(angle), 1e-3) << v;
    }
    for (uint32_t t = 0; t < c.triangles; ++t) {
      EXPECT_EQ(b.indexes[t * 3], 0) << t;
      EXPECT_EQ(b.indexes[t * 3 + 1], t + 1) << t;
      EXPECT_EQ(b.indexes[t * 3 + 2], t + 2) << t;
    }
    uint32_t first = 99, count = 99;
    fan.outlineRange(&first, &count);
    EXPECT_EQ(first, c.outlineFirst);
    EXPECT_EQ(count, c.outlineCount);
    uint32_t bytes = 0;
    fan.positions(&bytes);
    EXPECT_EQ(bytes, c.vertices * 12);
  }
}

// The fan's slice covers its own wedge and nothing beyond it: the
// triangles' area is the slice's, not the segment between chord and arc.
TEST(ArcFanBuilderTest, QuarterFanCoversTheQuarterDisc) {
  CArcFanBuilder fan;
  ASSERT_TRUE(fan.addArc(Arc(100, 0, 90, 1)));
  ASSERT_TRUE(fan.build());
  const ArcBuffers& b = fan.buffers();
  double area = 0.0;
  for (uint32_t t = 0; t < b.indexCount; t += 3) {
    const float* p0 = &b.positions[b.indexes[t] * 3];
    const float* p1 = &b.positions[b.indexes[t + 1] * 3];
    const float* p2 = &b.positions[b.indexes[t + 2] * 3];
    area += 0.5 * fabs((p1[0] - p0[0]) * (p2[1] - p0[1]) - (p2[0] - p0[0]) * (p1[1] - p0[1]));
  }
  EXPECT_NEAR(area, M_PI * 100.0 * 100.0 / 4.0, 0.001 * M_PI * 100.0 * 100.0 / 4.0);
}

TEST(ArcFanBuilderTest, StepMinusOneRunsOneDegreeDecreasing) {
  CArcFanBuilder fan;
  ASSERT_TRUE(fan.addArc(Arc(100, 90, 10, -1)));
  ASSERT_TRUE(fan.build());
  EXPECT_EQ(fan.vertexCount(), 13u);  // the centre, 11 arc points and the centre again
  const float* p = fan.buffers().positions.data();
  // Second arc point at 89 degrees.
  EXPECT_NEAR(p[6], 100.0 * cos(89.0 * M_PI / 180.0), 1e-3);
  EXPECT_NEAR(p[7], 100.0 * sin(89.0 * M_PI / 180.0), 1e-3);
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
