#include "map_modules/framework/view/collision/zv_lane_collision_proxy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "map_base/core/util/element_list.h"
#include "map_modules/base_api/tests/map_log_capture.h"
#include "map_modules/framework/view/collision/tests/lane_collision_test_support.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace veld {
namespace {

using collision::CollisionGlyphBox;
using collision::CollisionLineShape;
using collision::CollisionPlacement;
using collision::ICollisionItemPtr;
using collision::ICollisionItemPtrVector;
using collision::kCollisionGlobalGroupId;
using collision::MapCollisionItem;
using lanetest::FakeLanes;
using lanetest::makeIcon;
using lanetest::shapeOf;
using lanetest::TestLaneProxy;

// A lane label with three placements of one 30 x 10 box each at x = 0, 100
// and 200.
ICollisionItemPtr makeLabel(uint64_t id, int32_t templateType = collision::kTemplateLine) {
  ICollisionItemPtr item = ICollisionItemPtr::Adopt(new MapCollisionItem(templateType, 0x1000));
  item->setIdentity(kCollisionGlobalGroupId, 0x1000, id, -1, 0);
  auto* shape = static_cast<CollisionLineShape*>(item->getTemplateData()->activeShape);
  for (int i = 0; i < 3; ++i) {
    CollisionPlacement placement;
    CollisionGlyphBox glyph;
    glyph.screenX = 100.0f * static_cast<float>(i);
    glyph.screenY = 500.0f;
    glyph.width = 30.0f;
    glyph.height = 10.0f;
    placement.glyphBoxes.push_back(glyph);
    shape->primaryPlacements.push_back(placement);
  }
  shape->chosenPrimary = 2;
  return item;
}

CollisionLineShape* lineShape(const ICollisionItemPtr& item) {
  return static_cast<CollisionLineShape*>(item->getTemplateData()->activeShape);
}

class LaneCollisionProxyTest : public ::testing::Test {
 public:
  void SetUp() override {
    framework.GetStateMachine()->SetupEntries();
    setMapState(22);
    proxy = std::make_unique<TestLaneProxy>(&framework);
    proxy->attachLaneEngineService(&lanes);
  }
  // The map state of the frames in which the next passes are posted.
  void setMapState(int32_t state) { mapState = state; }
  // One pass over the items; as the pass's preparation does, every shape
  // starts visible and every placement usable.
  void pass(ICollisionItemPtrVector items) {
    for (const ICollisionItemPtr& item : items) {
      shapeOf(item)->visible = true;
      if (item->getTemplateType() == collision::kTemplateLine) {
        for (CollisionPlacement& p : lineShape(item)->primaryPlacements) p.usable = true;
      }
    }
    proxy->executeCollision(lanetest::passInState(mapState), collision::LayerDefinitionMapMap(), items);
  }

  int32_t mapState = 0;
  vitrel::Framework framework;
  FakeLanes lanes;
  std::unique_ptr<TestLaneProxy> proxy;
};

TEST_F(LaneCollisionProxyTest, AnIconGivesWayByItsShareOnTheLanesAndItsLastOutcome) {
  struct Case {
    const char* name;
    double firstBand;  // left edge of the band in the first pass (0: no first pass)
    double secondBand;
    bool visible;
  };
  // The icon spans x 100..150; a band from 149 covers 2 %, from 149.5 1 %.
  const Case cases[] = {
      {"shown, 1 % stays", 1000.0, 149.5, true},         {"shown, 2 % hides", 1000.0, 149.0, false},
      {"hidden, 1 % stays hidden", 140.0, 149.5, false}, {"hidden, off the lanes shows", 140.0, 1000.0, true},
      {"first met, 1 % hides", 0.0, 149.5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    ICollisionItemPtr icon = makeIcon(5);
    if (c.firstBand > 0.0) {
      lanes.setBand(c.firstBand, 2000.0);
      pass({icon});
    }
    lanes.setBand(c.secondBand, 2000.0);
    pass({icon});
    EXPECT_EQ(shapeOf(icon)->visible, c.visible);
    ASSERT_EQ(proxy->getLastOutcomes().count(5), 1u);
    EXPECT_EQ(proxy->getLastOutcomes().at(5).shown, c.visible);
    EXPECT_TRUE(proxy->getLastOutcomes().at(5).slots.empty());
  }
}

TEST_F(LaneCollisionProxyTest, ALabelTakesItsFirstPlacementOffTheLanes) {
  struct Case {
    const char* name;
    double bandLeft, bandRight;
    bool visible;
    int32_t chosen;
    std::vector<bool> usable;
  };
  const Case cases[] = {
      {"first on the lanes", 0.0, 50.0, true, 1, {false, true, true}},
      {"all on the lanes", 0.0, 1000.0, false, -1, {false, false, false}},
      {"none on the lanes", 500.0, 1000.0, true, 0, {true, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    ICollisionItemPtr label = makeLabel(9);
    lanes.setBand(c.bandLeft, c.bandRight);
    pass({label});
    CollisionLineShape* shape = lineShape(label);
    EXPECT_EQ(shape->visible, c.visible);
    EXPECT_EQ(shape->chosenPrimary, c.chosen);
    const auto& slots = proxy->getLastOutcomes().at(9).slots;
    ASSERT_EQ(slots.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(shape->primaryPlacements[i].usable, c.usable[i]) << i;
      EXPECT_EQ(slots[i].slotIndex, static_cast<int32_t>(i));
      EXPECT_EQ(slots[i].usable, c.usable[i]) << i;
    }
    EXPECT_EQ(proxy->getLastOutcomes().at(9).shown, c.visible);
  }
}

TEST_F(LaneCollisionProxyTest, EachPlacementAnswersForItselfAndDisabledOnesAreNotAsked) {
  ICollisionItemPtr label = makeLabel(9);
  // Pass 1: the first placement lies wholly on the lanes, the others are off.
  lanes.setBand(0.0, 40.0);
  pass({label});
  ASSERT_EQ(lineShape(label)->chosenPrimary, 1);
  // Pass 2: 1 % of the first and of the second placement on the lanes. The
  // second was usable and stays so; the first was not and stays off.
  lanes.lanes = {{29.7, 40.0, 0.0, 2000.0}, {129.7, 140.0, 0.0, 2000.0}};
  pass({label});
  EXPECT_FALSE(lineShape(label)->primaryPlacements[0].usable);
  EXPECT_TRUE(lineShape(label)->primaryPlacements[1].usable);
  EXPECT_EQ(lineShape(label)->chosenPrimary, 1);

  // A placement that the template or the pass disabled is not asked about.
  lanes.queries = 0;
  lineShape(label)->primaryPlacements[2].enabled = false;
  pass({label});
  EXPECT_EQ(lanes.queries, 2);
  EXPECT_FALSE(proxy->getLastOutcomes().at(9).slots[2].usable);
}

TEST_F(LaneCollisionProxyTest, OnlyLaneItemsOfTheGlobalGroupInLaneStatesAreTested) {
  lanes.setBand(0.0, 2000.0);
  for (int32_t state : {0, 21, 22, 23, 24, 25}) {
    SCOPED_TRACE(state);
    SetUp();
    setMapState(state);
    lanes.queries = 0;
    ICollisionItemPtr icon = makeIcon(5);
    pass({icon});
    const bool laneState = state == 22 || state == 24;
    EXPECT_EQ(lanes.queries, laneState ? 1 : 0);
    EXPECT_EQ(shapeOf(icon)->visible, !laneState);
    // The view's state table does not stand in for the pass's frame: a
    // pass posted without a frame context is out of lane mode.
    framework.GetStateMachine()->SetInt(vitrel::kIntStateMapState, 22);
    lanes.queries = 0;
    shapeOf(icon)->visible = true;
    ICollisionItemPtrVector alone{icon};
    proxy->executeCollision(collision::MapCollisionParam(), collision::LayerDefinitionMapMap(), alone);
    EXPECT_EQ(lanes.queries, 0);
    EXPECT_TRUE(shapeOf(icon)->visible);
  }

  // Another group, another template kind, or no item: never touched.
  SetUp();
  lanes.queries = 0;
  ICollisionItemPtr foreign = makeIcon(1, 7);
  ICollisionItemPtr positions = makeLabel(2, collision::kTemplateLinePositions);
  ICollisionItemPtr polyline = ICollisionItemPtr::Adopt(new MapCollisionItem(collision::kTemplatePolyline, 0x1000));
  polyline->setIdentity(kCollisionGlobalGroupId, 0x1000, 3, -1, 0);
  ICollisionItemPtrVector items{foreign, positions, polyline};
  pass(items);
  items.push_back(ICollisionItemPtr());
  proxy->executeCollision(lanetest::passInState(mapState), collision::LayerDefinitionMapMap(), items);
  EXPECT_EQ(lanes.queries, 0);
  EXPECT_TRUE(shapeOf(foreign)->visible);
  EXPECT_TRUE(shapeOf(positions)->visible);
  EXPECT_EQ(lineShape(positions)->chosenPrimary, 2);
  EXPECT_TRUE(proxy->getLastOutcomes().empty());
}

TEST_F(LaneCollisionProxyTest, OutcomesAreForgottenOutOfLaneModeAndForMissingItems) {
  // Each way of forgetting turns a shown icon into one met for the first
  // time: 1 % on the lanes then hides it.
  struct Case {
    const char* name;
    std::function<void(LaneCollisionProxyTest&, const ICollisionItemPtr&)> between;
  };
  const Case cases[] = {
      {"map state left lane mode",
       [](LaneCollisionProxyTest& t, const ICollisionItemPtr& icon) {
         t.setMapState(0);
         t.pass({icon});
         t.setMapState(24);
       }},
      {"service detached",
       [](LaneCollisionProxyTest& t, const ICollisionItemPtr& icon) {
         t.proxy->detachLaneEngineService();
         t.pass({icon});
         t.proxy->attachLaneEngineService(&t.lanes);
       }},
      {"missing from a pass", [](LaneCollisionProxyTest& t, const ICollisionItemPtr&) { t.pass({makeIcon(6)}); }},
      {"empty pass", [](LaneCollisionProxyTest& t, const ICollisionItemPtr&) { t.pass({}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    ICollisionItemPtr icon = makeIcon(5);
    lanes.setBand(1000.0, 2000.0);
    pass({icon});
    ASSERT_TRUE(proxy->getLastOutcomes().at(5).shown);
    c.between(*this, icon);
    EXPECT_EQ(proxy->getLastOutcomes().count(5), 0u);
    lanes.setBand(149.5, 2000.0);
    pass({icon});
    EXPECT_FALSE(shapeOf(icon)->visible);
  }
}

TEST_F(LaneCollisionProxyTest, ABoxWithoutAreaIsNotAskedAboutAndNeverClashes) {
  lanes.setBand(0.0, 2000.0);
  ICollisionItemPtr flat = makeIcon(5, kCollisionGlobalGroupId, 0.0f);
  ICollisionItemPtr label = makeLabel(9);
  // The first placement has no point records, the second an inverted box.
  lineShape(label)->primaryPlacements[0].glyphBoxes.clear();
  lineShape(label)->primaryPlacements[1].glyphBoxes[0].width = -30.0f;
  pass({flat, label});
  EXPECT_EQ(lanes.queries, 1);
  EXPECT_TRUE(shapeOf(flat)->visible);
  EXPECT_TRUE(proxy->getLastOutcomes().at(5).shown);
  EXPECT_TRUE(lineShape(label)->visible);
  EXPECT_EQ(lineShape(label)->chosenPrimary, 0);
  EXPECT_TRUE(lineShape(label)->primaryPlacements[1].usable);
  EXPECT_FALSE(lineShape(label)->primaryPlacements[2].usable);
}

TEST_F(LaneCollisionProxyTest, TheDebugSwitchGatesTheDiagnosticsNotTheDecisions) {
  EXPECT_FALSE(proxy->getDebugSwitch());
  lanes.setBand(149.0, 2000.0);
  for (bool debug : {false, true}) {
    SCOPED_TRACE(debug);
    SetUp();
    proxy->setDebugSwitch(debug);
    maptest::MapLogCapture log;
    ICollisionItemPtr icon = makeIcon(7);
    pass({icon});
    EXPECT_FALSE(shapeOf(icon)->visible);
    EXPECT_EQ(log.Count("collisionItems:1, intersectItems:1."), 1);
    EXPECT_EQ(log.Contains("itemId:7 box:[100 100 150 120] areaPercent:0.020000"), debug);
    EXPECT_EQ(log.Contains("itemId:7 slotIdx:-1(0) area:0.020000 collisionRes:1"), debug);
    EXPECT_EQ(log.Contains("itemId:7 icon only result visable:0"), debug);
    ASSERT_EQ(proxy->events.size(), debug ? 1u : 0u);
    if (!debug) continue;

    // The event prints the element's line while the proxy lives, nothing
    // once it is gone.
    std::function<void()> event = proxy->events[0];
    event();
    EXPECT_EQ(log.Count("itemId:7 name:Lane 7 area:0.020000 slots:0 curSlot:-1"), 1);
    proxy.reset();
    log.Clear();
    event();
    EXPECT_EQ(log.Count("name:"), 0);
  }
}

// Without a lookup of its own the proxy names an item by the live element
// of its id in the view's lane element list, which the lane parser fills.
TEST(LaneCollisionProxyNamesTest, TheDiagnosticLineNamesTheElementOfTheViewsList) {
  vitrel::Framework framework;
  ASSERT_TRUE(framework.Init());
  framework.GetStateMachine()->SetupEntries();
  // What the lane parser registers for a tile with a named road 7 (item 8
  // has an unnamed road, which is not listed).
  vitrel::SmartPtr<lane::LaneElementRegistration> registration =
      vitrel::MakeSmart<lane::LaneElementRegistration>(lane::GetLaneElementList(&framework));
  ASSERT_TRUE(registration->Add(7, "Ring Road"));
  EXPECT_FALSE(registration->Add(8, ""));
  {
    FakeLanes lanes;
    lanes.setBand(149.0, 2000.0);
    TestLaneProxy proxy(&framework, /*viewNames=*/true);
    proxy.attachLaneEngineService(&lanes);
    proxy.setDebugSwitch(true);
    maptest::MapLogCapture log;
    ICollisionItemPtrVector items{makeIcon(7), makeIcon(8), makeIcon(9)};
    for (const ICollisionItemPtr& item : items) shapeOf(item)->visible = true;
    proxy.executeCollision(lanetest::passInState(22), collision::LayerDefinitionMapMap(), items);
    ASSERT_EQ(proxy.events.size(), 3u);
    for (const std::function<void()>& event : proxy.events) event();
    EXPECT_EQ(log.Count("itemId:7 name:Ring Road area:0.020000 slots:0 curSlot:-1"), 1);
    EXPECT_EQ(log.Count("name:"), 1) << "items 8 and 9 have no named element";

    // Once the tile's resource lets its elements go, the item has no name.
    registration = nullptr;
    log.Clear();
    proxy.events[0]();
    EXPECT_EQ(log.Count("name:"), 0);
  }
  framework.Uninit();
}

TEST(LaneCollisionProxyLifetimeTest, WithoutAFrameworkNothingIsTested) {
  FakeLanes lanes;
  lanes.setBand(0.0, 2000.0);
  CZvLaneCollisionProxy proxy(nullptr);
  proxy.attachLaneEngineService(&lanes);
  EXPECT_EQ(proxy.getLaneEngineService(), &lanes);
  ICollisionItemPtrVector items{makeIcon(5)};
  proxy.executeCollision(lanetest::passInState(22), collision::LayerDefinitionMapMap(), items);
  EXPECT_EQ(lanes.queries, 0);
  EXPECT_TRUE(shapeOf(items[0])->visible);
  proxy.detachLaneEngineService();
  EXPECT_EQ(proxy.getLaneEngineService(), nullptr);
}

}  // namespace
}  // namespace veld
