// The heat layer's collection: points by style and level with their bounds,
// the level's old points dropped each frame, heat drawing switched by its
// engine parameter, heat styles (radius, height, gradient colours) taken
// once per style.
#include "smartmap/smart_heat_layer.h"

#include <gtest/gtest.h>
#include <string.h>

#include <map>
#include <vector>

#include "render/math/camera.h"

namespace smartmap {
namespace heat_layer_tests {

// Every world point lands mid-screen.
class CentreCamera : public vitrel::Camera {
 public:
  // With each point in the middle of the screen, only the zoom window can keep an item out.
  CentreCamera() {
    vitrel::CameraViewport viewport;
    viewport.width = 800;
    viewport.height = 600;
    SetViewport(viewport);
  }
  bool WorldToScreen(vitrel::Vector3f& out, const vitrel::Vector3d&, bool) override {
    out.x = 400.0f;
    out.y = 300.0f;
    out.z = 0.5f;
    return true;
  }
};

// Heat styles from a table. Each question is recorded before the lookup, unknown keys included, so
// tests can count how often and for which level the collector asks.
class TableStyles : public HeatStyleSource {
 public:
  bool heatStyle(int64_t key, int32_t level, HeatStyleLevel& out) override {
    asked.push_back(level);
    auto found = styles.find(key);
    if (found == styles.end()) return false;
    out = found->second;
    return true;
  }
  std::map<int64_t, HeatStyleLevel> styles;
  std::vector<int32_t> asked;
};

// Sets the world position directly, so the bounds can be checked with round numbers instead of
// projected coordinates.
vitrel::SmartPtr<CZvSmartMapHeatItem> Item(double x, double y, float weight, float minZoom = 3.0f) {
  auto item = vitrel::MakeSmart<CZvSmartMapHeatItem>();
  item->worldX = x;
  item->worldY = y;
  item->worldZ = 0.0;
  item->weight = weight;
  item->minZoom = minZoom;
  return item;
}

// A style key with 3 in the upper 32 bits and 4 in the lower ones, 12884901892 as a whole.
constexpr int64_t kStyle = (int64_t{3} << 32) | 4;

// The collector gets a pointer to the styles and the controller one to the collector. They are
// declared in that order, so each outlives its user.
class HeatLayerTest : public ::testing::Test {
 protected:
  HeatLayerTest() : controller(&collector) {
    collector.setStyles(&styles);
    view.camera = &camera;
    view.zoom = 15.7f;
    HeatStyleLevel level;
    level.radius = 30;
    level.height = 12;
    styles.styles[kStyle] = level;
  }

  CentreCamera camera;
  SmartHeatView view;
  TableStyles styles;
  CZvSmartHeatCollector collector;
  CZvSmartHeatRenderController controller;
};

TEST_F(HeatLayerTest, VisiblePointsAreCollectedByStyleAndLevelWithTheirBounds) {
  HeatItemMap items;
  // The third item starts at zoom 17, above the view's 15.7. Its y of 70 would also show up as the
  // lower bound if it were collected by mistake.
  items[kStyle] = {Item(100.0, 200.0, 1.5f), Item(50.0, 400.0, 2.0f), Item(70.0, 70.0, 9.0f, 17.0f),
                   vitrel::SmartPtr<CZvSmartMapHeatItem>()};
  collector.collect(15, items, view);
  ASSERT_EQ(2u, collector.pointCount(kStyle)) << "the item out of its zoom window and the null one count not";
  const HeatPoint& first = collector.points().at(kStyle).at(15)[0];
  EXPECT_EQ(100.0f, first.x);
  uint32_t bits = 0;
  const float weight = 1.5f;
  // Copies the bytes, since a cast would turn 1.5 into the integer 1.
  memcpy(&bits, &weight, sizeof bits);
  EXPECT_EQ(bits, first.weightBits) << "the weight's bits";
  const HeatParameter& param = collector.parameters().at(kStyle);
  // The bounds mix both points: the smallest x comes from the second, the smallest y from the
  // first.
  EXPECT_EQ(50.0, param.m_dMinX);
  EXPECT_EQ(200.0, param.m_dMinY);
  EXPECT_EQ(100.0, param.m_dMaxX);
  EXPECT_EQ(400.0, param.m_dMaxY);
  EXPECT_EQ(30.0f, param.m_fRadius);
  EXPECT_EQ(12.0f, param.m_fHeight);
  EXPECT_EQ(std::vector<int32_t>{15}, styles.asked) << "the zoom truncated";

  // A single point: bounds equal to it. Another level adds to the style,
  // whose parameters are looked up once.
  HeatItemMap one;
  one[kStyle] = {Item(10.0, 20.0, 1.0f)};
  collector.collect(16, one, view);
  EXPECT_EQ(3u, collector.pointCount(kStyle));
  EXPECT_EQ(1u, styles.asked.size());
  // Clearing also drops the style's parameters, so the next bounds start from the new point and do
  // not grow from the old ones.
  collector.clear();
  HeatItemMap single;
  single[kStyle] = {Item(10.0, 20.0, 1.0f)};
  collector.collect(15, single, view);
  const HeatParameter& fresh = collector.parameters().at(kStyle);
  EXPECT_EQ(10.0, fresh.m_dMinX);
  EXPECT_EQ(10.0, fresh.m_dMaxX);
  EXPECT_EQ(20.0, fresh.m_dMinY);
  EXPECT_EQ(20.0, fresh.m_dMaxY);
}

TEST_F(HeatLayerTest, EachFrameDropsItsLevelAndCollectsOnlyWithHeatOnFromHeatGrids) {
  HeatItemMap items;
  items[kStyle] = {Item(100.0, 200.0, 1.0f)};
  // Only the first grid counts: the second has another data type, and the third is a heat grid
  // without items.
  std::vector<HeatGridView> grids = {{kHeatDataType, &items}, {11, &items}, {kHeatDataType, nullptr}};
  controller.collectHeat(15, true, grids, view);
  EXPECT_EQ(1u, collector.pointCount(kStyle)) << "only the heat grid";
  controller.collectHeat(15, true, grids, view);
  EXPECT_EQ(1u, collector.pointCount(kStyle)) << "the level's old points went first";
  // Only the points of the level being collected are dropped, so level 15 keeps its point and
  // level 14 adds one.
  controller.collectHeat(14, true, grids, view);
  EXPECT_EQ(2u, collector.pointCount(kStyle)) << "another level keeps this one's";
  controller.collectHeat(15, false, grids, view);
  // The drop happens even with heat off, so level 15 loses its point and the one of level 14
  // remains.
  EXPECT_EQ(1u, collector.pointCount(kStyle)) << "heat off: dropped, nothing collected";

  CZvSmartHeatRenderController unbound;
  unbound.collectHeat(15, true, grids, view);  // no collector: nothing happens
}

TEST_F(HeatLayerTest, StylesGiveRadiusHeightAndGradientColoursOrNothingWhenUnknown) {
  HeatParameter unknown;
  collector.CollectStyle(int64_t{9} << 32, 15.0f, unknown);
  EXPECT_EQ(0.0f, unknown.m_fRadius) << "an unknown style is not drawn";
  EXPECT_TRUE(unknown.m_vecStops.empty());

  HeatStyleLevel level;
  level.radius = 20;
  level.height = 0;
  // Ten stops at 0.0 to 0.9, each of red 0x33, which is 51 / 255 = 0.2. With intensity 0 the
  // colour stays as it is; the second stop gets intensity 1, which doubles its red to 0.4.
  for (int i = 0; i < 10; ++i) level.stops.push_back({i / 10.0f, 0xFF336699u, 0.0f});
  level.stops[1].intensity = 1.0f;
  styles.styles[kStyle] = level;
  HeatParameter param;
  collector.CollectStyle(kStyle, 15.0f, param);
  EXPECT_EQ(20.0f, param.m_fRadius);
  ASSERT_EQ(10u, param.m_vecStops.size()) << "kept whole; the grid pass draws the first eight";
  EXPECT_FLOAT_EQ(0x33 / 255.0f, param.m_vecStops[0].red);
  EXPECT_FLOAT_EQ(0x66 / 255.0f, param.m_vecStops[0].green);
  EXPECT_FLOAT_EQ(0x99 / 255.0f, param.m_vecStops[0].blue);
  EXPECT_FLOAT_EQ(2.0f * 0x33 / 255.0f, param.m_vecStops[1].red) << "scaled by 2 to the intensity";
  EXPECT_FLOAT_EQ(0.1f, param.m_vecStops[1].position);
}

}  // namespace heat_layer_tests
}  // namespace smartmap
