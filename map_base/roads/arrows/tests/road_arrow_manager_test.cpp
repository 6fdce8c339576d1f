// Placement of the road arrows along lines, their colour rows and quads.
#include "map_base/roads/arrows/road_arrow_manager.h"

#include <gtest/gtest.h>
#include <math.h>

#include <limits>
#include <vector>

#include "map_base/roads/arrows/road_arrow_factories.h"
#include "map_base/roads/arrows/road_arrow_layout.h"
#include "map_base/roads/road/road_layers.h"
#include "map_base/roads/road/road_plugin.h"

namespace maco {
namespace {

// Distance of every arrow tip from the line's first point, in pixels.
std::vector<float> TipDistances(const ArrowRow& row, const float* first, float r) {
  std::vector<float> out;
  for (const ArrowRecord& a : row) {
    out.push_back(hypotf(a.points[1][0] - first[0], a.points[1][1] - first[1]) / r);
  }
  return out;
}

TEST(RoadArrowPlacementTest, ArrowsEvery320PixelsAcrossSegments) {
  struct Case {
    const char* name;
    std::vector<float> points;  // x, y pairs
    float r;                    // world units per pixel
    std::vector<float> tips;    // pixels along the line
  } cases[] = {
      {"1000 px straight", {0, 0, 1000, 0}, 1.0f, {320, 640, 960}},
      {"1000 px at 2 units per pixel", {0, 0, 0, 2000}, 2.0f, {320, 640, 960}},
      {"200 + 200 px: one arrow 120 px into the second", {0, 0, 200, 0, 400, 0}, 1.0f, {320}},
      {"a zero-length segment is passed over", {0, 0, 200, 0, 200, 0, 400, 0}, 1.0f, {320}},
      {"shorter than the spacing", {0, 0, 319, 0}, 1.0f, {}},
      {"exactly the spacing", {0, 0, 320, 0}, 1.0f, {320}},
  };
  for (const Case& c : cases) {
    ArrowRow row;
    const size_t placed =
        PlaceArrowsAlongLine(c.points.data(), static_cast<uint32_t>(c.points.size() / 2), 2, c.r, 3, 10.0, 20.0, &row);
    EXPECT_EQ(c.tips.size(), placed) << c.name;
    const std::vector<float> tips = TipDistances(row, c.points.data(), c.r);
    ASSERT_EQ(c.tips.size(), tips.size()) << c.name;
    for (size_t i = 0; i < tips.size(); ++i) EXPECT_NEAR(c.tips[i], tips[i], 1e-3f) << c.name << " " << i;
    for (const ArrowRecord& a : row) {
      EXPECT_EQ(3, a.kind);
      EXPECT_EQ(2, a.point_count);
      EXPECT_EQ(10.0, a.origin[0]);
      EXPECT_EQ(20.0, a.origin[1]);
    }
  }
  // The second arrow of a two-segment line starts where the first ended:
  // 120 px into the second segment.
  const float two[] = {0, 0, 200, 0, 400, 0};
  ArrowRow row;
  PlaceArrowsAlongLine(two, 3, 2, 1.0f, 3, 0, 0, &row);
  ASSERT_EQ(1u, row.size());
  EXPECT_FLOAT_EQ(200.0f, row[0].points[0][0]);
  EXPECT_FLOAT_EQ(320.0f, row[0].points[1][0]);
}

TEST(RoadArrowPlacementTest, DegenerateScalesAndLinesPlaceNothingAndNoNaN) {
  const float line[] = {0, 0, 0, 1000, 0, 0};
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (float r : {0.0f, -1.0f, nan, std::numeric_limits<float>::infinity()}) {
    ArrowRow row;
    EXPECT_EQ(0u, PlaceArrowsAlongLine(line, 2, 3, r, 3, 0, 0, &row)) << r;
  }
  // Vertical only (no planar direction) and a single point.
  const float up[] = {5, 5, 0, 5, 5, 900};
  ArrowRow row;
  EXPECT_EQ(0u, PlaceArrowsAlongLine(up, 2, 3, 1.0f, 3, 0, 0, &row));
  EXPECT_EQ(0u, PlaceArrowsAlongLine(line, 1, 3, 1.0f, 3, 0, 0, &row));
  EXPECT_EQ(0u, PlaceArrowsAlongLine(line, 2, 4, 1.0f, 3, 0, 0, &row));
  // A sloped segment counts its 3D length; the tip keeps the base's height.
  const float slope[] = {0, 0, 7, 600, 0, 807};
  EXPECT_EQ(3u, PlaceArrowsAlongLine(slope, 2, 3, 1.0f, 3, 0, 0, &row));
  EXPECT_FLOAT_EQ(7.0f, row[0].points[1][2]);
  for (const ArrowRecord& a : row) {
    for (int p = 0; p < 2; ++p) {
      for (int k = 0; k < 3; ++k) EXPECT_TRUE(std::isfinite(a.points[p][k]));
    }
  }

  float corners[18];
  float uvs[12];
  const float at[3] = {1, 1, 0};
  EXPECT_FALSE(ArrowQuad(at, at, 1.0f, corners, uvs)) << "a tip on its base has no direction";
  const float tip[3] = {2, 1, 0};
  EXPECT_FALSE(ArrowQuad(at, tip, 0.0f, corners, uvs));
}

TEST(RoadArrowQuadTest, QuadIsCentredOnTheTip) {
  const float base[3] = {0, 0, 0};
  const float tip[3] = {100, 0, 4};
  float corners[18];
  float uvs[12];
  ASSERT_TRUE(ArrowQuad(base, tip, 2.0f, corners, uvs));
  // r = 2: 26 units across (s = 13 to either side), 52 along.
  const float want[6][5] = {{74, -13, 0, 0, 4},  {74, 13, 1, 0, 4}, {126, -13, 0, 1, 4},
                            {126, -13, 0, 1, 4}, {74, 13, 1, 0, 4}, {126, 13, 1, 1, 4}};
  for (int c = 0; c < 6; ++c) {
    EXPECT_NEAR(want[c][0], corners[c * 3], 1e-4f) << c;
    EXPECT_NEAR(want[c][1], corners[c * 3 + 1], 1e-4f) << c;
    EXPECT_FLOAT_EQ(want[c][4], corners[c * 3 + 2]) << c;
    EXPECT_FLOAT_EQ(want[c][2], uvs[c * 2]) << c;
    EXPECT_FLOAT_EQ(want[c][3], uvs[c * 2 + 1]) << c;
  }
}

TEST(RoadArrowManagerTest, ColourRowsAreCappedAtTheRendererTable) {
  RoadArrowManager manager(nullptr);
  EXPECT_EQ(0, manager.RowFor(77, 0xFF0000FFu, 0xFF00FF00u));
  EXPECT_EQ(1, manager.RowFor(78, 1, 2));
  EXPECT_EQ(0, manager.RowFor(77, 5, 6)) << "a known key keeps its row and colours";
  EXPECT_EQ(0xFF0000FFu, manager.FirstColors()[0]);
  EXPECT_EQ(2u, manager.SecondColors()[1]);
  for (uint64_t key = 100; manager.RowCount() < kArrowMaxColorRows; ++key) {
    ASSERT_GE(manager.RowFor(key, 0, 0), 0);
  }
  EXPECT_EQ(-1, manager.RowFor(5000, 0, 0));
  EXPECT_EQ(kArrowMaxColorRows, manager.FirstColors().size());
  EXPECT_EQ(63, manager.RowFor(100 + kArrowMaxColorRows - 3, 0, 0));
  manager.Reset();
  EXPECT_EQ(0u, manager.RowCount());
  EXPECT_EQ(0, manager.RowFor(5000, 0, 0));
}

TEST(RoadArrowManagerTest, QuadsOnlyForTipsOnScreenWithTheRowAsColourIndex) {
  RoadArrowManager manager(nullptr);
  EXPECT_EQ(0u, manager.PrepareLineArrows(nullptr, 16, 1.0f)) << "zoom 16.9 is below 17";
  ASSERT_EQ(0, manager.RowFor(1, 0, 0));
  ASSERT_EQ(1, manager.RowFor(2, 0, 0));
  // Row 1: a 1000 px line at origin (1000.7, 2000.2): tips at x 320, 640,
  // 960 of the line; the origin is truncated before the reference is taken
  // off.
  const float line[] = {0, 0, 1000, 0};
  EXPECT_EQ(3u, manager.PlaceLineArrows(1, line, 2, 2, 1.0f, 3, 1000.7, 2000.2));
  EXPECT_EQ(0u, manager.PlaceLineArrows(2, line, 2, 2, 1.0f, 3, 0, 0)) << "no row 2";
  const double reference[2] = {1000.0, 2000.0};
  // The visible rectangle (relative to the reference) holds the first two
  // tips only.
  const double visible[4] = {0, -10, 700, 10};
  manager.BuildRowQuads(1, visible, reference, 1.0f);
  EXPECT_EQ(12, manager.VertexCount());
  EXPECT_EQ(12, manager.IndexCount());
  for (int v = 0; v < 12; ++v) {
    EXPECT_FLOAT_EQ(1.0f, manager.ColorIndexes()[v]);
    EXPECT_EQ(v, manager.Indexes()[v]);
  }
  // The first quad is centred on the tip at x 320: its corners lie 13 px
  // before and after it.
  EXPECT_FLOAT_EQ(307.0f, manager.Positions()[0]);
  EXPECT_FLOAT_EQ(333.0f, manager.Positions()[5 * 3]);
  // The off-screen record stays for a later build.
  EXPECT_EQ(3u, manager.Row(1).size());
  manager.ClearQuads();
  const double everything[4] = {-1e9, -1e9, 1e9, 1e9};
  manager.BuildRowQuads(1, everything, reference, 1.0f);
  EXPECT_EQ(18, manager.VertexCount());
  manager.BuildRowQuads(7, everything, reference, 1.0f);
  EXPECT_EQ(18, manager.VertexCount());
  // A road line of kind 4 keeps its records but never gets a quad.
  ASSERT_EQ(2, manager.RowFor(3, 0, 0));
  EXPECT_EQ(3u, manager.PlaceLineArrows(2, line, 2, 2, 1.0f, kArrowSkippedLineKind, 0, 0));
  manager.BuildRowQuads(2, everything, reference, 1.0f);
  EXPECT_EQ(18, manager.VertexCount());
}

// The layer's step: 16.9 prepares nothing, 17.0 does; moves within the
// integer zoom keep the arrows, a new integer zoom or the reset flag drops
// them; disallowed arrows reset a prepared view.
TEST(RoadArrowManagerTest, ZoomChangesKeepOrResetTheArrows) {
  RoadArrowManager manager(nullptr);
  const float line[] = {0, 0, 1000, 0};
  auto fill = [&manager, &line] {
    const int32_t row = manager.RowFor(9, 0, 0);
    manager.PlaceLineArrows(row, line, 2, 2, 1.0f, 3, 0, 0);
  };
  EXPECT_EQ(0u, manager.Update(true, 16.9f, false, 100, nullptr, 1.0f));
  EXPECT_FLOAT_EQ(16.9f, manager.GetPreparedZoom());
  EXPECT_EQ(0u, manager.Update(true, 17.0f, false, 100, nullptr, 1.0f));
  fill();
  struct Step {
    float zoom;
    bool reset;
    size_t records;
    float prepared;
  } steps[] = {
      {17.1f, false, 3, 17.0f},  // less than 0.15: nothing moves
      {17.2f, false, 3, 17.2f},  // 0.2 from the prepared zoom: moved, kept
      {17.4f, false, 3, 17.4f},
      {17.4f, true, 0, 17.4f},  // the reset flag
  };
  for (const Step& s : steps) {
    EXPECT_EQ(s.records, manager.Update(true, s.zoom, s.reset, 100, nullptr, 1.0f)) << s.zoom;
    EXPECT_FLOAT_EQ(s.prepared, manager.GetPreparedZoom()) << s.zoom;
  }
  fill();
  EXPECT_EQ(3u, manager.Update(true, 17.9f, false, 100, nullptr, 1.0f));
  EXPECT_EQ(0u, manager.Update(true, 18.0f, false, 100, nullptr, 1.0f)) << "a new integer zoom resets";
  fill();
  EXPECT_EQ(0u, manager.Update(false, 18.0f, false, 100, nullptr, 1.0f));
  EXPECT_EQ(0u, manager.RecordCount());
  EXPECT_FLOAT_EQ(0.0f, manager.GetPreparedZoom());
}

// With the arrow factories installed the road plugin makes the arrow layer
// and node for "arrow" and its own layers for the other types.
TEST(RoadArrowFactoriesTest, ArrowTypeMakesTheArrowLayerAndNode) {
  InstallRoadArrowFactories();
  RoadPlugin plugin;
  vitrel::SmartPtr<MapCoreLayerBase> arrow(plugin.CreateLayer("arrow", "", "26", nullptr), vitrel::AdoptRef());
  ASSERT_NE(nullptr, dynamic_cast<RoadArrowLayer*>(arrow.Get()));
  EXPECT_EQ(26, arrow->GetId());
  vitrel::SmartPtr<vitrel::LayoutNode> node(plugin.CreateLayoutNode("arrow", "1", arrow.Get()), vitrel::AdoptRef());
  EXPECT_NE(nullptr, dynamic_cast<RoadArrowLayoutNode*>(node.Get()));
  vitrel::SmartPtr<MapCoreLayerBase> road(plugin.CreateLayer("zlevel", "", "3", nullptr), vitrel::AdoptRef());
  EXPECT_NE(nullptr, dynamic_cast<RoadLayerBase*>(road.Get()));
}

}  // namespace
}  // namespace maco
