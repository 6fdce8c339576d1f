/*
 * Checks what a screen source does in one update: it lets its filter write the visible tile keys
 * into its key list and copies the view quadrilaterals out of the frame's visible area.
 * IsKeyInView then answers from those copies, so a change to the visible area counts from the next
 * successful Update on. Most tests use a small recording filter in place of a real cull; the last
 * one runs the real screen cull and compares its keys with the copied view.
 */
#include "map_base/core/cull/screen_source.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/cull/tests/cull_test_support.h"
#include "map_base/core/cull/tests/screen_test_support.h"
#include "map_base/core/grid/cull_collector.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/core/keys/map_data_source_type.h"
#include "render/framework/layout/visitor.h"

namespace {

using screentest::RectQuad;
using screentest::SetViewQuad;
using maco::ScreenSource;
using vitrel::SmartPtr;

// A filter that notes the parameter's slots and writes one key.
class KeyFilter : public vitrel::Visitor {
 public:
  bool DoVisit(vitrel::VisitorParameter* param) override {
    ++runs;
    result = param->GetSlotA();
    collector = static_cast<maco::CullCollector*>(param->GetSlotC());
    // This has to be judged here, during the call, because the collector no longer exists once
    // Update has returned. The pointer kept above is good for a null check and must not be
    // followed later.
    collector_empty =
        collector != nullptr && collector->GetResultCount() == 0 && collector->GetSource() == param->GetSlotF();
    integer = param->GetSlotD();
    source = param->GetSlotF();
    auto* keys = static_cast<std::vector<uint64_t>*>(param->GetSlotA());
    // Replaces whatever the list held, so a test can tell a run of the filter from keys left over.
    keys->assign(1, key);
    return true;
  }
  int runs = 0;
  void* result = nullptr;
  maco::CullCollector* collector = nullptr;
  bool collector_empty = false;
  int32_t integer = -1;
  void* source = nullptr;
  uint64_t key = 0;
};

// Level-10 world tile size in world units.
constexpr double kTile10 = 262144.0;

class ScreenSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    filter_ = vitrel::MakeSmart<KeyFilter>();
    screen_.source->SetFilter(filter_.Get());
    // Update does its work just when the logic has produced a frame, so the tests start with that
    // state on and one of them switches it off.
    States()->SetBool(vitrel::kBoolStateLogicProducedFrame, true);
  }
  vitrel::StateMachine* States() { return fw_.GetStateMachine(); }
  ScreenSource* Source() { return screen_.source.Get(); }

  screentest::TestFramework fw_;
  // Declared after the framework because it is initialised with its address, and destroyed before
  // it for the same reason.
  screentest::ScreenFixture screen_{&fw_};
  SmartPtr<KeyFilter> filter_;
};

TEST_F(ScreenSourceTest, WithoutAProducedFrameTheFilterDoesNotRun) {
  Source()->GetKeyList()->assign({1, 2, 3});
  States()->SetBool(vitrel::kBoolStateLogicProducedFrame, false);
  SetViewQuad(&fw_, 0, RectQuad(0, 0, 10, 10));
  screentest::FrameParameter param(&fw_);
  EXPECT_FALSE(Source()->Update(&param));
  EXPECT_EQ(filter_->runs, 0);
  EXPECT_EQ(*Source()->GetKeyList(), (std::vector<uint64_t>{1, 2, 3}));
  // Corner 1 is (x1, y0), which would read 10 after a copy. Corner 0 lies at the origin and could
  // not tell the two outcomes apart.
  EXPECT_EQ(Source()->GetViewQuad(0).p[1].x, 0.0);
}

TEST_F(ScreenSourceTest, UpdateRunsTheFilterOnTheKeyListWithAFreshCollector) {
  filter_->key = 77;
  screentest::FrameParameter param(&fw_);
  // A leftover value in the slot; the filter must see 0, which shows that Update resets it before
  // the run.
  param.SetSlotD(5);
  ASSERT_TRUE(Source()->Update(&param));
  EXPECT_EQ(filter_->runs, 1);
  EXPECT_EQ(filter_->result, Source()->GetKeyList());
  EXPECT_NE(filter_->collector, nullptr);
  EXPECT_TRUE(filter_->collector_empty);
  EXPECT_EQ(filter_->integer, 0);
  // The slot is an untyped pointer that readers cast back to TileSource, so the address must be
  // that of the TileSource base and not simply that of the derived object.
  EXPECT_EQ(filter_->source, static_cast<maco::TileSource*>(Source()));
  EXPECT_EQ(*Source()->GetKeyList(), (std::vector<uint64_t>{77}));
  // Afterwards the slots still name the source; the call's collector is gone.
  EXPECT_EQ(param.GetSlotA(), Source()->GetKeyList());
  EXPECT_EQ(param.GetSlotF(), static_cast<maco::TileSource*>(Source()));
  EXPECT_EQ(param.GetSlotC(), nullptr);
  Source()->ResetKeys();
  EXPECT_TRUE(Source()->GetKeyList()->empty());
}

TEST_F(ScreenSourceTest, UpdateCopiesTheFourViewQuadrilaterals) {
  // Shifting each rectangle by its index makes the four differ, so a copy into the wrong place is
  // noticed.
  for (int32_t i = 0; i < ScreenSource::kViewQuadCount; ++i) SetViewQuad(&fw_, i, RectQuad(i, i, i + 100, i + 50));
  screentest::FrameParameter param(&fw_);
  ASSERT_TRUE(Source()->Update(&param));
  for (int32_t i = 0; i < ScreenSource::kViewQuadCount; ++i) {
    SCOPED_TRACE(i);
    const maco::ViewQuad quad = Source()->GetViewQuad(i);
    const maco::ViewQuad expected = RectQuad(i, i, i + 100, i + 50);
    for (int c = 0; c < 4; ++c) {
      EXPECT_EQ(quad.p[c].x, expected.p[c].x);
      EXPECT_EQ(quad.p[c].y, expected.p[c].y);
    }
  }
  // An index outside 0 to 3 yields a quadrilateral of zeros instead of a stored one; index 3 would
  // give 103 here.
  EXPECT_EQ(Source()->GetViewQuad(4).p[1].x, 0.0);
  EXPECT_EQ(Source()->GetViewQuad(-1).p[1].x, 0.0);
}

TEST_F(ScreenSourceTest, AFamilyWithoutAViewLeavesNoView) {
  SetViewQuad(&fw_, 0, RectQuad(0, 0, 10, 10));
  screentest::FrameParameter param(&fw_);
  ASSERT_TRUE(Source()->Update(&param));
  ASSERT_EQ(Source()->GetViewQuad(0).p[1].x, 10.0);
  // The family loses its view: its old quadrilateral must not stay behind,
  // also not from a parameter without an area.
  fw_.area.families[0].known = false;
  ASSERT_TRUE(Source()->Update(&param));
  EXPECT_EQ(Source()->GetViewQuad(0).p[1].x, 0.0);
  fw_.area.families[0].known = true;
  ASSERT_TRUE(Source()->Update(&param));
  ASSERT_EQ(Source()->GetViewQuad(0).p[1].x, 10.0);
  // This parameter carries no frame context. The family's view is known again in the framework,
  // but the source cannot reach it from here and has to drop its copy while Update still succeeds.
  vitrel::VisitorParameter bare(&fw_);
  ASSERT_TRUE(Source()->Update(&bare));
  EXPECT_EQ(Source()->GetViewQuad(0).p[1].x, 0.0);
}

TEST_F(ScreenSourceTest, KeyInViewFollowsTheQuadrilateralOfTheDataTypesFamily) {
  // Family 0 sees the level-10 tiles (4..5, 4..5); family 2 the tiles
  // (20..21, 4..5). A tilted view: a trapezoid, narrower at the far edge.
  SetViewQuad(&fw_, 0, screentest::TileQuad(kTile10, {4.5, 4.1, 5.5, 4.1, 5.9, 5.9, 4.1, 5.9}));
  SetViewQuad(&fw_, 2, RectQuad(20.1 * kTile10, 4.1 * kTile10, 21.9 * kTile10, 5.9 * kTile10));
  screentest::FrameParameter param(&fw_);
  ASSERT_TRUE(Source()->Update(&param));

  struct Case {
    int32_t x;
    int32_t y;
    uint32_t data_type;
    bool in_view;
  };
  // Generic and satellite data are tested against family 0 and buildings against family 2, so tile
  // (20, 4) is in view for buildings alone. The views stop 0.1 of a tile short of the next column
  // or row: family 0 ends at 5.9 and leaves out x = 6, family 2 ends at 21.9 and leaves out x =
  // 22.
  const Case cases[] = {
      {4, 4, maco::kMapDataGeneric, true},    {5, 5, maco::kMapDataGeneric, true},
      {6, 4, maco::kMapDataGeneric, false},   {4, 6, maco::kMapDataGeneric, false},
      {20, 4, maco::kMapDataGeneric, false},  {20, 4, maco::kMapDataBuilding, true},
      {21, 5, maco::kMapDataBuilding, true},  {4, 4, maco::kMapDataBuilding, false},
      {22, 4, maco::kMapDataBuilding, false}, {4, 4, maco::kMapDataSatellite, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "-" << c.y << " type " << c.data_type);
    EXPECT_EQ(Source()->IsKeyInView(maco::MakeGridKey(10, c.x, c.y), c.data_type), c.in_view);
  }
}

TEST_F(ScreenSourceTest, TileOutsideATiltedViewButInsideItsBoundsIsNotInView) {
  // A triangle-like trapezoid whose bounding rectangle covers tile (0, 0)
  // of level 10 while the shape itself keeps clear of it.
  SetViewQuad(&fw_, 0, screentest::TileQuad(kTile10, {1.9, 0.1, 2.0, 0.1, 2.0, 2.0, 0.1, 2.0}));
  screentest::FrameParameter param(&fw_);
  ASSERT_TRUE(Source()->Update(&param));
  EXPECT_FALSE(Source()->IsKeyInView(maco::MakeGridKey(10, 0, 0), maco::kMapDataGeneric));
  EXPECT_TRUE(Source()->IsKeyInView(maco::MakeGridKey(10, 1, 1), maco::kMapDataGeneric));
}

TEST_F(ScreenSourceTest, NoViewBeforeTheFirstUpdateAndEverythingUnderTheGlobe) {
  const uint64_t origin_tile = maco::MakeGridKey(10, 0, 0);
  // Before an update the stored corners are all zero, a point that touches this very tile. Such an
  // empty view must still count as no view.
  EXPECT_FALSE(Source()->IsKeyInView(origin_tile, maco::kMapDataGeneric));
  States()->SetBool(vitrel::kBoolStateGlobe, true);
  // The globe state overrides the quadrilaterals: keys of different levels and data types are in
  // view although no update has run.
  EXPECT_TRUE(Source()->IsKeyInView(origin_tile, maco::kMapDataGeneric));
  EXPECT_TRUE(Source()->IsKeyInView(maco::MakeGridKey(3, 7, 7), maco::kMapDataBuilding));
}

// With the real screen cull as filter, the key list holds the view's world
// covering, and every key of it lies in the view the source copied.
TEST(ScreenSourceWithScreenCullTest, KeysOfTheCoveringAreInTheCopiedView) {
  culltest::CullWorld world;
  world.states()->SetBool(vitrel::kBoolStateLogicProducedFrame, true);
  culltest::ViewPose pose;
  // Half a tile past 1000 and 400 puts the target in the middle of level-10 tile (1000, 400).
  pose.targetX = 1000.5 * 262144.0;
  pose.targetY = 400.5 * 262144.0;
  pose.zoom = 10.0;
  pose.pitchDeg = 40.0;
  world.Show(pose, maco::kMapDataGeneric);
  SmartPtr<vitrel::Scene> scene = vitrel::MakeSmart<vitrel::Scene>();
  scene->Initialize(&world.framework);
  SmartPtr<ScreenSource> source = vitrel::MakeSmart<ScreenSource>();
  source->Initialize(scene.Get());
  // The temporary pointer ends with this statement, so the source has to hold its own reference to
  // the filter for the update below.
  source->SetFilter(vitrel::MakeSmart<maco::ScreenCullVisitor>().Get());

  ASSERT_TRUE(source->Update(world.param.get()));
  // Guards the loop, which would pass without checking a thing on an empty list.
  ASSERT_FALSE(source->GetKeyList()->empty());
  for (uint64_t key : *source->GetKeyList()) {
    SCOPED_TRACE(testing::Message() << maco::GridKeyRawX(key) << "-" << maco::GridKeyY(key));
    EXPECT_EQ(maco::GridKeyDataType(key), maco::kMapDataGeneric);
    EXPECT_EQ(maco::GridKeyLevel(key), 10);
    EXPECT_TRUE(source->IsKeyInView(key, maco::kMapDataGeneric));
  }
  // A tile far from (1000, 400) must be refused, otherwise a source that accepts every key would
  // pass too.
  EXPECT_FALSE(source->IsKeyInView(maco::MakeGridKey(10, 10, 10), maco::kMapDataGeneric));
}

}  // namespace
