// The point-polyline builder: where it places its rectangles along a run,
// how it turns them, the buffers it fills and its limits.
#include "overlay/line/point_polyline_builder.h"

#include <gtest/gtest.h>
#include <math.h>

#include <vector>

#include "map_modules/base_api/tests/map_log_capture.h"
#include "overlay/line/route_point_log.h"

namespace veld {
namespace {

struct P {
  double x, y;
};

// The first point goes in through moveTo and the rest through lineTo, so each call starts a new
// run on the builder. Nothing here ends the run; the caller still has to call finish().
void FeedRun(CPointPolylineBuilder& b, const std::vector<P>& run) {
  for (size_t i = 0; i < run.size(); ++i) {
    if (i == 0) b.moveTo(run[i].x, run[i].y, 0.0, false, 0u, 0.0f);
    else b.lineTo(run[i].x, run[i].y, 0.0, 0u, 0.0f);
  }
}

TEST(PointPolylineBuilderTest, PlacesPointsEveryStep) {
  // In the "tail" case the last point is expected 5 units along the 45-degree line from (15, 0) to
  // (20, 5), which gives about (18.54, 3.54) and not the corner (20, 0).
  const double r = 5.0 / sqrt(2.0);
  struct Case {
    const char* name;
    float stepBase;
    int32_t patternStep;
    std::vector<P> run;
    std::vector<P> placed;
  };
  const Case cases[] = {
      {"straight run", 10, 0, {{0, 0}, {35, 0}}, {{0, 0}, {10, 0}, {20, 0}, {30, 0}}},
      {"the step is base plus pattern", 6, 4, {{0, 0}, {35, 0}}, {{0, 0}, {10, 0}, {20, 0}, {30, 0}}},
      {"the tail becomes a chord", 10, 0, {{0, 0}, {20, 0}, {20, 5}}, {{0, 0}, {10, 0}, {15 + r, r}}},
      {"exactly one step", 10, 0, {{0, 0}, {10, 0}}, {{0, 0}, {10, 0}}},
      {"a lone first point takes the last", 10, 0, {{0, 0}, {6, 0}, {0, 0.5}}, {{0, 0}, {0, 0.5}}},
      {"shorter than the step", 10, 0, {{0, 0}, {9, 0}}, {}},
      {"no step", 0, 0, {{0, 0}, {35, 0}}, {}},
      {"one point", 10, 0, {{0, 0}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CPointPolylineBuilder b;
    b.setWidth(c.stepBase);
    b.setPatternStep(c.patternStep);
    FeedRun(b, c.run);
    // A run that places nothing, such as 9 units at step 10 or a step of 0, still finishes with
    // success and reports a mesh. Callers must therefore look at the counts to learn whether there
    // is anything to draw.
    EXPECT_TRUE(b.finish());
    EXPECT_TRUE(b.hasMesh());
    const std::vector<vitrel::Vector3f>& placed = b.placedPoints();
    ASSERT_EQ(placed.size(), c.placed.size());
    for (size_t i = 0; i < placed.size(); ++i) {
      EXPECT_NEAR(placed[i].x, c.placed[i].x, 1e-3) << i;
      EXPECT_NEAR(placed[i].y, c.placed[i].y, 1e-3) << i;
      EXPECT_EQ(placed[i].z, 0.0f);
    }
    EXPECT_EQ(b.getVertexCount(), static_cast<int32_t>(c.placed.size()));
    // The vertex count is in placed points and the index count in triangles, two for each point,
    // so neither is the number of elements in its buffer.
    EXPECT_EQ(b.getIndexCount(), 2 * static_cast<int32_t>(c.placed.size()));
    if (c.placed.empty()) {
      // Starts at a value other than 0 so that the check below proves getStream writes the size
      // even when it returns null.
      int32_t bytes = 9;
      EXPECT_EQ(b.getStream(kRouteStreamPosition, bytes), nullptr);
      EXPECT_EQ(bytes, 0);
    }
  }
}

TEST(PointPolylineBuilderTest, RectanglesTurnWithTheLine) {
  struct Case {
    const char* name;
    P to;
    float angle;
  };
  // Angles are in degrees, measured from +y with counterclockwise positive, which is why +x gives
  // -90.
  const Case cases[] = {
      {"towards +y", {0, 15}, 0.0f},
      {"towards +x", {15, 0}, -90.0f},
      {"towards -x", {-15, 0}, 90.0f},
      {"towards -y", {0, -15}, 180.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CPointPolylineBuilder b;
    b.setWidth(10);
    b.setRectWidth(4);
    b.setRectHeight(2);
    b.setTextureLayout(0.25f, 0.5f, 0.75f, 1.0f, 7.0f);
    // At step 10 a run of 15 units places points at distances 0 and 10, hence the two angles and
    // two rectangles expected below.
    FeedRun(b, {{0, 0}, c.to});
    ASSERT_TRUE(b.finish());
    ASSERT_EQ(b.angles().size(), 2u);
    for (float a : b.angles()) EXPECT_NEAR(a, c.angle, 1e-3);

    int32_t bytes = 0;
    const float* pos = reinterpret_cast<const float*>(b.getStream(kRouteStreamPosition, bytes));
    ASSERT_NE(pos, nullptr);
    EXPECT_EQ(bytes, 2 * kPointPositionBytes);
    // The rectangle's local +y (its height) lies along the line and its
    // width across: corner 2 minus corner 1 is the height vector.
    const double len = sqrt(c.to.x * c.to.x + c.to.y * c.to.y);
    // Each corner is three floats, so index 3 opens corner 1 and index 6 corner 2. For the target
    // (15, 0) the length is 15 and the expected difference is (2, 0), the rectangle height turned
    // onto +x.
    EXPECT_NEAR(pos[6] - pos[3], 2.0 * c.to.x / len, 1e-4);
    EXPECT_NEAR(pos[7] - pos[4], 2.0 * c.to.y / len, 1e-4);
    // Centred on the placed point.
    EXPECT_NEAR((pos[0] + pos[6]) / 2, 0.0, 1e-4);
    EXPECT_NEAR((pos[1] + pos[7]) / 2, 0.0, 1e-4);

    const float* uv = reinterpret_cast<const float*>(b.getStream(kRouteStreamTexcoord, bytes));
    ASSERT_NE(uv, nullptr);
    EXPECT_EQ(bytes, 2 * kPointTexcoordBytes);
    // Corners run (u0, v0), (u1, v0), (u1, v1), (u0, v1). The fifth layout argument, 7, shows up
    // in none of them.
    const std::vector<float> corners = {0.25f, 0.5f, 0.75f, 0.5f, 0.75f, 1.0f, 0.25f, 1.0f};
    EXPECT_EQ(std::vector<float>(uv, uv + 8), corners);

    const uint16_t* idx = b.getIndexes(bytes);
    EXPECT_EQ(bytes, 4 * kPointIndexBytes);  // two points, two triangles each
    // The second point repeats the first one's pattern shifted by 4, its corner count.
    EXPECT_EQ(std::vector<uint16_t>(idx, idx + 12), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
    EXPECT_EQ(b.getStream(kRouteStreamAttributes, bytes), nullptr);
  }
}

TEST(PointPolylineBuilderTest, RunsResampleOnMoveToAndShareOneList) {
  CPointPolylineBuilder b;
  b.setWidth(10);
  FeedRun(b, {{0, 0}, {20, 0}});
  // Points fed so far wait unplaced until the next moveTo or finish().
  EXPECT_TRUE(b.placedPoints().empty());
  // The next run's moveTo resamples the first at once.
  FeedRun(b, {{0, 100}, {0, 120}});
  EXPECT_EQ(b.placedPoints().size(), 3u);
  ASSERT_TRUE(b.finish());
  // finish() resamples the last run, which no moveTo followed: 20 units at step 10 add three
  // points to the three already there.
  EXPECT_EQ(b.placedPoints().size(), 6u);
  // A second build without new points keeps the buffers.
  EXPECT_TRUE(b.finish());
  EXPECT_EQ(b.getVertexCount(), 6);
  b.reset();
  EXPECT_FALSE(b.hasMesh());
  EXPECT_EQ(b.getVertexCount(), 0);
  EXPECT_EQ(b.getIndexCount(), 0);
}

TEST(PointPolylineBuilderTest, PlacedPointsStopBelowTheIndexLimit) {
  CPointPolylineBuilder b;
  b.setWidth(1);
  // At step 1 this run would take 20001 points, or 80004 corners, more than 16-bit indices can
  // address.
  FeedRun(b, {{0, 0}, {20000, 0}});
  ASSERT_TRUE(b.finish());
  EXPECT_EQ(b.getVertexCount(), kPointMaxPlaced);
  int32_t bytes = 0;
  const uint16_t* idx = b.getIndexes(bytes);
  ASSERT_NE(idx, nullptr);
  // Derived from the byte size because getIndexCount() counts triangles, not indices.
  const int32_t count = bytes / static_cast<int32_t>(sizeof(uint16_t));
  uint16_t highest = 0;
  for (int32_t i = 0; i < count; ++i) highest = idx[i] > highest ? idx[i] : highest;
  EXPECT_EQ(highest, kPointMaxPlaced * kPointCornersPerPoint - 1);
}

TEST(PointPolylineBuilderTest, PerPointLinesOnlyWhenTurnedOn) {
  maptest::MapLogCapture log;
  CPointPolylineBuilder b;
  FeedRun(b, {{1, 2}, {3, 4}});
  EXPECT_EQ(log.Count("moveTo"), 0);
  EXPECT_EQ(log.Count("lineTo"), 0);
  // The switch is a free function rather than builder state, so an existing builder starts logging
  // at once. It is turned off again before the checks so that it does not carry over into other
  // tests.
  SetRoutePointLogEnabled(true);
  b.moveTo(1.5, 2.0, 0.0, true, 3u, 7.5f);
  b.lineTo(3.0, 4.0, 0.0, 4u, 9.0f);
  SetRoutePointLogEnabled(false);
  EXPECT_TRUE(log.Contains("moveTo 1.500000,2.000000,0.000000 isFirstSeg:1,status:3,Dist:7.500000"));
  EXPECT_TRUE(log.Contains("lineTo 3.000000,4.000000,0.000000 status:4,Dist:9.000000"));
}

}  // namespace
}  // namespace veld
