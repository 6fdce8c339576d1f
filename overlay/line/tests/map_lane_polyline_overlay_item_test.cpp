// The lane polyline item: vertex data checks, the index layouts of the
// three modes, the vertices of the progress window, the animation requests
// and the uniforms of each mode.
#include "overlay/line/map_lane_polyline_overlay_item.h"

#include <gtest/gtest.h>

#include <vector>

#include "map_modules/base_api/tests/map_log_capture.h"
#include "overlay/core/map_overlay_item_proxy.h"
#include "overlay/core/map_overlay_type_codes.h"
#include "overlay/point/tests/point_item_test_support.h"

namespace veld {
namespace lane_test {
namespace {

// Milliseconds returned by the fake clock. SetUp puts it back to 10000 before each LaneItemTest,
// and tests move it by hand, so start times and phases come out exact.
int64_t g_now = 0;
int64_t TestClock() { return g_now; }

// Two rails of n vertices each; distances 0, 20, 40, ... along both.
LanePolylineVertexData Band(int32_t perRail, float step = 20.0f) {
  LanePolylineVertexData d;
  // Vertices are stored rail after rail, so vertex i of the first rail faces vertex i + perRail of
  // the second. The index layouts and the centre line expected below depend on this order.
  for (int32_t rail = 0; rail < 2; ++rail) {
    for (int32_t i = 0; i < perRail; ++i) {
      d.positions.push_back({step * i, rail * 10.0f, 0.0f});
      d.texcoords.push_back({static_cast<float>(rail), static_cast<float>(i)});
      d.distances.push_back(step * i);
    }
  }
  // Positions are relative to this anchor: a vertex at x 60 is expected back at 1060.
  d.anchor[0] = 1000.0;
  d.anchor[1] = 2000.0;
  d.anchor[2] = 5.0;
  // The first value is the length of the progress window and the second its start, so the default
  // window runs from 50 to 150.
  d.distancePair[0] = 100.0f;
  d.distancePair[1] = 50.0f;
  return d;
}

// Gives each test a fresh item driven by the fake clock. The item is reached through its proxy, so
// proxy_ has to stay alive as long as item_ is used.
class LaneItemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    proxy_ = vitrel::MakeSmart<MapOverlayItemProxyOf<MapLanePolylineOverlayItem>>(0, false);
    item_ = proxy_->impl();
    item_->setClock(&TestClock);
    g_now = 10000;
  }
  vitrel::SmartPtr<MapOverlayItemProxyOf<MapLanePolylineOverlayItem>> proxy_;
  MapLanePolylineOverlayItem* item_ = nullptr;
  point_test::PointTestView view_;
};

TEST(LaneIndexesTest, LayoutsByMode) {
  struct Case {
    int32_t vertices;
    int32_t mode;
    size_t indexes;
  };
  // With h = vertices / 2 there are h - 1 quads of six indexes. Eight vertices give h = 4 and
  // three quads: 18 indexes when solid, but 12 when dashed, which takes quads 0 and 2. Ten
  // vertices have four quads and still only 0 and 2 are dashed, so 12 again. Mode none and fewer
  // than four vertices give no indexes.
  const Case cases[] = {
      {4, kLanePolylineModeProgress, 6}, {4, kLanePolylineModeSolid, 6},  {4, kLanePolylineModeDashed, 6},
      {8, kLanePolylineModeDashed, 12},  {8, kLanePolylineModeSolid, 18}, {12, kLanePolylineModeDashed, 18},
      {10, kLanePolylineModeDashed, 12}, {4, kLanePolylineModeNone, 0},   {3, kLanePolylineModeSolid, 0},
  };
  for (const Case& c : cases) {
    const std::vector<uint16_t> idx = LanePolylineIndexes(c.vertices, c.mode);
    EXPECT_EQ(idx.size(), c.indexes) << c.vertices << " vertices, mode " << c.mode;
    for (uint16_t i : idx) EXPECT_LT(i, c.vertices);
  }
  // Quad 0 of a 4-vertex band: (0, 2, 3) and (0, 3, 1).
  EXPECT_EQ(LanePolylineIndexes(4, kLanePolylineModeSolid), (std::vector<uint16_t>{0, 2, 3, 0, 3, 1}));
  // The dashed band skips every second quad: quads 0 and 2 of h = 4.
  EXPECT_EQ(LanePolylineIndexes(8, kLanePolylineModeDashed),
            (std::vector<uint16_t>{0, 4, 5, 0, 5, 1, 2, 6, 7, 2, 7, 3}));
}

TEST_F(LaneItemTest, BadVertexDataIsRefusedAndTheMeshStays) {
  // A good mesh of four vertices goes in first, so the vertex count checked after each refusal
  // shows that the old mesh survived.
  ASSERT_TRUE(item_->setLanePolylineVertexData(Band(2)));
  // All three arrays lose one entry, so their sizes still agree and only the count of three
  // vertices is wrong.
  LanePolylineVertexData three = Band(2);
  three.positions.pop_back();
  three.texcoords.pop_back();
  three.distances.pop_back();
  LanePolylineVertexData shortTex = Band(4);
  shortTex.texcoords.pop_back();
  LanePolylineVertexData shortDistances = Band(4);
  shortDistances.distances.resize(2);
  LanePolylineVertexData empty;
  LanePolylineVertexData huge = Band(32768);  // 65,536 vertices
  for (const LanePolylineVertexData* bad : {&three, &shortTex, &shortDistances, &empty, &huge}) {
    maptest::MapLogCapture log;
    EXPECT_FALSE(item_->setLanePolylineVertexData(*bad));
    EXPECT_TRUE(log.Contains("VertexData is error vertexNum:")) << bad->positions.size();
    EXPECT_EQ(item_->getVertexCount(), 4);
  }
  // 65,534 vertices are still accepted, whereas the 65,536 above are refused. The indexes are
  // 16-bit.
  EXPECT_TRUE(item_->setLanePolylineVertexData(Band(32767)));
}

TEST_F(LaneItemTest, VerticesOfEachMode) {
  ASSERT_TRUE(item_->setLanePolylineVertexData(Band(10)));  // distances 0..180, window 50..150
  std::vector<vitrel::Vector3d> out;
  item_->getLanePolylineVertices(out);
  EXPECT_TRUE(out.empty()) << "mode 0";
  item_->setLanePolylineMode(kLanePolylineModeProgress);
  item_->getLanePolylineVertices(out);
  // Distances 60, 80, 100, 120, 140 on both rails.
  ASSERT_EQ(out.size(), 10u);
  // The first vertex inside the window lies at distance 60, and the anchor adds 1000.
  EXPECT_DOUBLE_EQ(out[0].x, 1060.0);
  EXPECT_DOUBLE_EQ(out[0].z, 5.0);
  // Entry 5 is the first one of the second rail, as five vertices of each rail fall inside the
  // window: 2000 + 10.
  EXPECT_DOUBLE_EQ(out[5].y, 2010.0);
  // Moving the start keeps the length of 100, so the window becomes 0 to 100. Distances 0, 20, 40,
  // 60, 80 and 100 fit on each rail, and both ends count. The output vector is replaced by each
  // call, not appended to.
  item_->updateCurrentDis(0.0f);
  item_->getLanePolylineVertices(out);
  EXPECT_EQ(out.size(), 12u) << "0 to 100 inclusive";
  // These modes ignore the window and return all ten vertices of both rails.
  for (LanePolylineMode m : {kLanePolylineModeDashed, kLanePolylineModeSolid}) {
    item_->setLanePolylineMode(m);
    item_->getLanePolylineVertices(out);
    EXPECT_EQ(out.size(), 20u);
  }
}

TEST_F(LaneItemTest, CentreLineJoinsTheMidpointsOfFacingVertices) {
  // Starts at -1 so that the zero below proves getPoints writes the count even when it returns
  // null.
  int32_t count = -1;
  EXPECT_EQ(item_->getPoints(count), nullptr);
  EXPECT_EQ(count, 0);
  ASSERT_TRUE(item_->setLanePolylineVertexData(Band(3)));  // rails at y 0 and 10
  const vitrel::Vector3d* line = item_->getPoints(count);
  ASSERT_EQ(count, 3);
  EXPECT_DOUBLE_EQ(line[2].x, 1040.0);
  // Halfway between the rails at 2000 and 2010.
  EXPECT_DOUBLE_EQ(line[2].y, 2005.0);
  EXPECT_DOUBLE_EQ(line[2].z, 5.0);
}

TEST_F(LaneItemTest, IndexesFollowTheModesLayout) {
  ASSERT_TRUE(item_->setLanePolylineVertexData(Band(8)));  // V = 16, h = 8
  // Seven quads give 42 indexes; the dashed layout takes quads 0, 2, 4 and 6, which is 24. Dashed
  // follows both solid and progress, so a layout left over from the previous mode would show up.
  const struct {
    LanePolylineMode mode;
    size_t indexes;
  } steps[] = {{kLanePolylineModeSolid, 42},
               {kLanePolylineModeDashed, 24},
               {kLanePolylineModeProgress, 42},
               {kLanePolylineModeDashed, 24}};
  for (const auto& s : steps) {
    item_->setLanePolylineMode(s.mode);
    EXPECT_EQ(item_->getIndexes().size(), s.indexes) << s.mode;
  }
  // New data of the same size keeps the layout of the mode.
  ASSERT_TRUE(item_->setLanePolylineVertexData(Band(8, 5.0f)));
  EXPECT_EQ(item_->getIndexes().size(), 24u);
}

TEST_F(LaneItemTest, AnimationStartsOncePerRequest) {
  ASSERT_TRUE(item_->setLanePolylineVertexData(Band(4)));
  item_->setItemVisible(true);
  LaneBlendAnimationDesc blend;
  blend.color = 0xFF00FF00u;
  ASSERT_TRUE(item_->startBlendAnimation(blend));
  ASSERT_TRUE(item_->startBlendAnimation(blend));
  EXPECT_TRUE(item_->recalculate(&view_, false));
  EXPECT_EQ(item_->getAnimationStartMs(), 10000);
  // The clock moves on so that a restarted animation would report 10500 instead of 10000.
  g_now = 10500;
  ASSERT_TRUE(item_->setFlowAlphaAnimationDesc(LaneFlowAlphaAnimationDesc()));
  item_->recalculate(&view_, false);
  EXPECT_EQ(item_->getAnimationStartMs(), 10000) << "a further request keeps the phase";
  // New data cancels the request until the next one.
  ASSERT_TRUE(item_->setLanePolylineVertexData(Band(4)));
  EXPECT_FALSE(item_->isAnimationRequested());
  g_now = 12000;
  ASSERT_TRUE(item_->startBlendAnimation(blend));
  item_->recalculate(&view_, false);
  EXPECT_EQ(item_->getAnimationStartMs(), 12000);
  EXPECT_FALSE(item_->recalculate(nullptr, false));
  // Periods without length are refused.
  blend.durationMs = 0.0f;
  EXPECT_FALSE(item_->startBlendAnimation(blend));
  LaneFlowAlphaAnimationDesc flow;
  flow.periodMs = -5.0f;
  EXPECT_FALSE(item_->setFlowAlphaAnimationDesc(flow));
}

TEST(LanePhaseTest, RepeatsEndThePhase) {
  struct Case {
    double elapsed;
    int32_t repeat;
    bool set;
    float phase;
  };
  // A phase is the elapsed time within the current period: 1250 ms of a 1000 ms period gives 0.25.
  // Two repeats end at exactly 2000 ms, where the function returns false, while a repeat of -1
  // still has a phase after five periods.
  const Case cases[] = {{250.0, 2, true, 0.25f},  {1250.0, 2, true, 0.25f}, {1999.0, 2, true, 0.999f},
                        {2000.0, 2, false, 0.0f}, {2500.0, 2, false, 0.0f}, {5250.0, -1, true, 0.25f}};
  for (const Case& c : cases) {
    float phase = 0.0f;
    EXPECT_EQ(LaneAnimationPhase(c.elapsed, 1000.0f, c.repeat, &phase), c.set) << c.elapsed;
    EXPECT_NEAR(phase, c.phase, 1e-4) << c.elapsed;
  }
}

TEST_F(LaneItemTest, UniformsOfEachMode) {
  ASSERT_TRUE(item_->setLanePolylineVertexData(Band(4)));  // total length 60
  item_->setItemVisible(true);
  LaneFlowAlphaAnimationDesc flow;
  flow.periodMs = 1000.0f;
  flow.params[0] = 0.3f;
  flow.params[1] = 0.9f;
  ASSERT_TRUE(item_->setFlowAlphaAnimationDesc(flow));
  item_->recalculate(&view_, false);  // starts at 10000
  item_->setAlpha(0.5);

  item_->setLanePolylineMode(kLanePolylineModeDashed);
  // 250 ms after the start at 10000 is a quarter of the 1000 ms flow period, hence 0.25 in the
  // last parameter. The first one is the band's total length, three steps of 20.
  LanePolylineUniforms u = item_->computeUniforms(10250, true);
  EXPECT_FLOAT_EQ(u.guidPolygon, 0.0f);
  EXPECT_EQ((std::vector<float>(u.param, u.param + 4)), (std::vector<float>{60.0f, 0.3f, 0.9f, 0.25f}));
  EXPECT_EQ((std::vector<float>(u.blendColor, u.blendColor + 4)), (std::vector<float>{0.0f, 0.0f, 1.0f, 0.5f}));
  EXPECT_EQ(u.order, kLaneBandOrder);

  item_->setLanePolylineMode(kLanePolylineModeSolid);
  u = item_->computeUniforms(10250, false);
  // The solid band puts its own constant here, although the flow parameters are still set.
  EXPECT_FLOAT_EQ(u.param[1], kLaneSolidFirstParam);
  EXPECT_FLOAT_EQ(u.param[3], 0.0f) << "no phase on the solid band";
  EXPECT_FLOAT_EQ(u.blendColor[2], 0.0f);

  LaneBlendAnimationDesc blend;
  blend.color = 0x80FF0000u;
  blend.durationMs = 2000.0f;
  ASSERT_TRUE(item_->startBlendAnimation(blend));
  item_->setLanePolylineMode(kLanePolylineModeProgress);
  item_->updateCurrentDis(10.0f);
  // The blend joined the animation already running, so its phase counts from 10000: 500 of 2000 ms
  // is 0.25. The window starts at 10 and ends at 110.
  u = item_->computeUniforms(10500, false);
  EXPECT_FLOAT_EQ(u.guidPolygon, 1.0f);
  EXPECT_EQ((std::vector<float>(u.param, u.param + 4)), (std::vector<float>{10.0f, 110.0f, 0.5f, 0.25f}));
  // The colour is packed as ARGB, so 0x80FF0000 is red 255 with alpha 128.
  EXPECT_NEAR(u.blendColor[0], 255 * kLaneColorScale, 1e-6);
  EXPECT_NEAR(u.blendColor[3], 128 * kLaneColorScale, 1e-6);
  EXPECT_EQ(u.orderFlag, kLaneProgressFlag);
  EXPECT_EQ(u.order, kLaneProgressOrder);
}

TEST(LaneTypeTest, FactoryMakesTheLaneItem) {
  vitrel::SmartPtr<MapOverlayItemProxyOf<MapLanePolylineOverlayItem>> proxy =
      vitrel::MakeSmart<MapOverlayItemProxyOf<MapLanePolylineOverlayItem>>(0, false);
  // The type is tested as a bit, so other bits may be set beside it.
  EXPECT_NE(proxy->getItemType() & kMapOverlayItemTypeLanePolyline, 0u);
}

}  // namespace
}  // namespace lane_test
}  // namespace veld
