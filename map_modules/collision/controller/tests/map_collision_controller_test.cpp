#include "map_modules/collision/controller/map_collision_controller.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "collision/core/collision_system.h"
#include "collision/mediator/overlay_collision_definition.h"
#include "map_modules/business/map_business_data_types.h"
#include "map_modules/collision/controller/tests/collision_controller_test_support.h"

namespace veld {
namespace {

using controllertest::ClockFixture;
using controllertest::FakeControllerHost;

constexpr int32_t kGroup = 42;
constexpr int32_t kLayer = 5;

class MapCollisionControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_controller = std::make_unique<MapCollisionController>(&m_host);
    // The first frame always sees a zoom-in from the zeroed previous state.
    frame();
  }
  void TearDown() override { m_controller.reset(); }

  void frame() { m_controller->onFrameNodeList(kCollisionFrameNodeList); }
  // A frame with a label refresh decided: the label mediator refreshes and
  // dirties the main area, and the pass is forced.
  void refreshedFrame() {
    m_host.refreshed = true;
    frame();
  }
  uint64_t passes() const { return m_controller->getExecuteCount(); }
  const std::vector<collision::MapCollisionExecuteParam>& last() const { return m_controller->getLastExecutedParams(); }
  // An active overlay group with one layer: its view area is dirty.
  void defineActiveGroup() {
    MapOverlayCollisionGroupDef group;
    group.groupId = kGroup;
    OverlayCollisionDefinition definition;
    definition.layer.layerId = kLayer;
    definition.layer.collisionSets = 0x2;
    m_controller->addOverlayGroupDefinitions(group, {&definition});
    m_controller->setOverlayGroupActive(kGroup, true);
  }

  ClockFixture m_clock;
  FakeControllerHost m_host;
  std::unique_ptr<MapCollisionController> m_controller;
};

TEST_F(MapCollisionControllerTest, ZoomingInRunsNoPassAndTheNextPassMarksEveryParameterChanged) {
  m_clock.advanceMs(500);
  refreshedFrame();
  ASSERT_EQ(1u, passes());
  EXPECT_FALSE(m_controller->isZoomedIn());

  // Zooming in by any amount: no pass, however long and however forced.
  for (float level : {12.01f, 12.5f, 13.0f, 14.7f}) {
    m_host.camera.level = level;
    m_clock.advanceMs(500);
    defineActiveGroup();
    refreshedFrame();
    EXPECT_EQ(1u, passes()) << level;
    EXPECT_TRUE(m_controller->isZoomedIn());
  }

  // The camera stops: the states compare equal, yet every parameter of the
  // next pass is marked changed.
  m_clock.advanceMs(500);
  defineActiveGroup();
  refreshedFrame();
  ASSERT_EQ(2u, passes());
  ASSERT_EQ(2u, last().size());
  EXPECT_EQ(kGroup, last()[0].groupId);
  EXPECT_EQ(kCollisionMainAreaId, last()[1].groupId);
  for (const auto& param : last()) EXPECT_TRUE(param.changed);
  EXPECT_FLOAT_EQ(14.7f, last()[0].level);
  EXPECT_FALSE(m_controller->isZoomedIn());

  // Without a zoom-in in between, the same still frame changes nothing.
  m_clock.advanceMs(500);
  defineActiveGroup();
  refreshedFrame();
  ASSERT_EQ(3u, passes());
  for (const auto& param : last()) EXPECT_FALSE(param.changed);
}

// The last pass again from scratch: nothing before the first pass; after
// it, one more pass that the system runs from scratch, and the parameters
// the next ordinary pass compares with stay those of the last one.
TEST_F(MapCollisionControllerTest, APassFromScratchRepeatsTheLastPass) {
  collision::MapCollisionSystem* system = m_controller->getCollisionSystem();
  ASSERT_NE(nullptr, system);
  EXPECT_FALSE(m_controller->executeFromScratch());
  EXPECT_EQ(0u, passes());

  m_clock.advanceMs(500);
  defineActiveGroup();
  refreshedFrame();
  ASSERT_EQ(1u, passes());
  const std::vector<collision::MapCollisionExecuteParam> before = last();
  ASSERT_FALSE(before.empty());
  const uint64_t scratchBefore = system->impl()->scratchPassesRun();

  ASSERT_TRUE(m_controller->executeFromScratch());
  EXPECT_EQ(2u, passes());
  EXPECT_EQ(scratchBefore + 1, system->impl()->scratchPassesRun());
  ASSERT_EQ(before.size(), last().size());
  for (size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(before[i].groupId, last()[i].groupId);
    EXPECT_FALSE(last()[i].fromScratch);
  }
}

// Every pass, ordinary, repeated at a zoom-out or from scratch, has the
// route handed over right before it runs; frames without a pass hand
// nothing over.
TEST_F(MapCollisionControllerTest, EveryPassHasTheRouteHandedOverRightBeforeIt) {
  std::vector<uint64_t> passesBefore;
  m_host.onRoutePublish = [this, &passesBefore]() { passesBefore.push_back(passes()); };
  m_clock.advanceMs(500);
  defineActiveGroup();
  refreshedFrame();
  ASSERT_EQ(1u, passes());
  // Too soon for another pass.
  frame();
  ASSERT_EQ(1u, passes());
  ASSERT_TRUE(m_controller->executeFromScratch());
  m_host.camera.level = 11.0f;
  frame();
  ASSERT_EQ(3u, passes()) << "a zoom-out reruns the last pass";
  EXPECT_EQ((std::vector<uint64_t>{0, 1, 2}), passesBefore);
  m_host.onRoutePublish = nullptr;
}

// Labels settle at rest by frame steps, with the wall clock standing still:
// after kCollisionRestFrames still steps with every label collected, one
// refresh is asked for; the step that takes it sends its pass and then one
// from scratch; the step after that pass delivered counts as settled and
// nothing more is sent. A refresh at rest places again from scratch; a
// camera move or missing labels start the rest over.
TEST_F(MapCollisionControllerTest, LabelsSettleAtRestByFrameStepsAfterOneRefresh) {
  collision::MapCollisionSystem* system = m_controller->getCollisionSystem();
  ASSERT_NE(nullptr, system);
  m_host.collectionComplete = true;
  m_clock.advanceMs(500);
  refreshedFrame();
  ASSERT_EQ(1u, passes());
  EXPECT_EQ(0, m_host.restRefreshes);

  // The rest frames are counted, then the refresh is asked for once and
  // waited for without a pass, however many steps it takes.
  frame();
  EXPECT_EQ(1, m_host.restRefreshes);
  for (int i = 0; i < 10; ++i) frame();
  EXPECT_EQ(1, m_host.restRefreshes);
  EXPECT_EQ(1u, passes());
  EXPECT_FALSE(m_controller->isSettledAtRest());

  // The refresh's own pass, then the one from scratch, in the same step.
  const uint64_t scratchBefore = system->impl()->scratchPassesRun();
  refreshedFrame();
  EXPECT_EQ(3u, passes());
  EXPECT_EQ(scratchBefore + 1, system->impl()->scratchPassesRun());
  EXPECT_EQ(1u, m_controller->getRestPlacementCount());
  EXPECT_FALSE(m_controller->isSettledAtRest());
  frame();
  EXPECT_TRUE(m_controller->isSettledAtRest());
  for (int i = 0; i < 10; ++i) frame();
  EXPECT_TRUE(m_controller->isSettledAtRest());
  EXPECT_EQ(3u, passes());
  EXPECT_EQ(1, m_host.restRefreshes);

  // Labels that come later at rest: their refresh is placed from scratch.
  refreshedFrame();
  EXPECT_EQ(5u, passes());
  EXPECT_EQ(2u, m_controller->getRestPlacementCount());
  EXPECT_FALSE(m_controller->isSettledAtRest());
  frame();
  EXPECT_TRUE(m_controller->isSettledAtRest());

  // The camera moves: the rest starts over with a refresh of its own.
  m_host.camera.centerX += 1.0;
  frame();
  EXPECT_FALSE(m_controller->isSettledAtRest());
  frame();
  EXPECT_EQ(1, m_host.restRefreshes);
  frame();
  EXPECT_EQ(2, m_host.restRefreshes);

  // Labels missing at rest: nothing is asked until they are all there.
  m_host.camera.centerX += 1.0;
  m_host.collectionComplete = false;
  for (int i = 0; i < 5; ++i) frame();
  EXPECT_EQ(2, m_host.restRefreshes);
  m_host.collectionComplete = true;
  frame();
  EXPECT_EQ(3, m_host.restRefreshes);
}

// A still view whose refreshes find nothing to collide (no labels in view,
// no overlays) sends no pass at all, yet each refresh it takes at rest
// counts as a placement at rest with nothing placed, settled at once, so a
// caller waiting for the placement after its refresh sees it. Labels that
// come later are placed from scratch as ever.
TEST_F(MapCollisionControllerTest, AViewWithNothingToCollideRestsAfterEachRefresh) {
  m_host.collectionComplete = true;
  m_host.labelRefreshMarksDirty = false;
  m_clock.advanceMs(500);
  for (int i = 0; i < kCollisionRestFrames; ++i) frame();
  ASSERT_EQ(1, m_host.restRefreshes);
  EXPECT_FALSE(m_controller->isSettledAtRest());
  EXPECT_EQ(0u, m_controller->getRestPlacementCount());

  for (uint64_t refresh = 1; refresh <= 2; ++refresh) {
    refreshedFrame();
    EXPECT_EQ(0u, passes()) << refresh;
    EXPECT_EQ(refresh, m_controller->getRestPlacementCount());
    EXPECT_TRUE(m_controller->isSettledAtRest()) << refresh;
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_EQ(refresh, m_controller->getRestPlacementCount());
    EXPECT_TRUE(m_controller->isSettledAtRest());
  }
  EXPECT_EQ(1, m_host.restRefreshes);

  m_host.labelRefreshMarksDirty = true;
  refreshedFrame();
  EXPECT_EQ(2u, passes()) << "the refresh's pass and the one from scratch";
  EXPECT_EQ(3u, m_controller->getRestPlacementCount());
  EXPECT_FALSE(m_controller->isSettledAtRest());
  frame();
  EXPECT_TRUE(m_controller->isSettledAtRest());
}

// A rest refresh that never collects holds the placement back for a bounded
// number of steps only.
TEST_F(MapCollisionControllerTest, ARestRefreshNeverTakenIsWaitedForBoundedSteps) {
  m_host.collectionComplete = true;
  m_clock.advanceMs(500);
  refreshedFrame();
  ASSERT_EQ(1u, passes());
  frame();
  ASSERT_EQ(1, m_host.restRefreshes);
  for (int i = 1; i < kCollisionRestRefreshFrames; ++i) frame();
  EXPECT_EQ(1u, passes());
  frame();
  EXPECT_EQ(2u, passes());
  EXPECT_EQ(1u, m_controller->getRestPlacementCount());
  frame();
  EXPECT_TRUE(m_controller->isSettledAtRest());
}

TEST_F(MapCollisionControllerTest, RouteNameOverrideLetsAZoomInPass) {
  m_host.routeNameOverride = true;
  m_host.camera.level = 13.0f;
  m_clock.advanceMs(500);
  refreshedFrame();
  EXPECT_EQ(1u, passes());
}

TEST_F(MapCollisionControllerTest, ZoomOutOverHalfALevelRerunsAtOnceEvenWhileBusy) {
  m_host.label->entries = kCollisionBusyLabelEntries + 1;
  m_clock.advanceMs(500);
  refreshedFrame();
  ASSERT_EQ(1u, passes());
  ASSERT_TRUE(m_controller->isBusy());

  // Half a level or less: the busy wait holds (no time has passed either).
  m_host.camera.level = 11.5f;
  refreshedFrame();
  EXPECT_EQ(1u, passes());

  // More than half a level out: the last pass runs again at once, at the
  // new level.
  m_host.refreshed = false;
  m_host.camera.level = 10.9f;
  frame();
  ASSERT_EQ(2u, passes());
  EXPECT_FLOAT_EQ(10.9f, last()[0].level);
  EXPECT_TRUE(last()[0].changed);
  EXPECT_EQ(kCollisionMainAreaId, last()[0].groupId);
  // The re-run's results were dispatched and the flag is gone.
  EXPECT_FALSE(m_controller->isZoomOutRerun());
}

TEST_F(MapCollisionControllerTest, StillCameraRunsNoPassUntilTheMapBecomesStable) {
  m_clock.advanceMs(500);
  refreshedFrame();
  ASSERT_EQ(1u, passes());
  ASSERT_FALSE(last()[0].isMapStable);
  // The frame that sees the camera settle refreshes once; after it a still
  // camera runs nothing, however much time passes.
  m_clock.advanceMs(500);
  frame();
  const uint64_t settled = passes();
  for (int i = 0; i < 10; ++i) {
    m_clock.advanceMs(1000);
    frame();
  }
  EXPECT_EQ(settled, passes());

  // The map becomes stable: the last parameters run again, as stable.
  m_host.states.SetBool(kCollisionStateMapStable, true);
  m_clock.advanceMs(500);
  frame();
  ASSERT_EQ(settled + 1, passes());
  EXPECT_TRUE(last()[0].isMapStable);
  EXPECT_TRUE(last()[0].changed);
  EXPECT_FALSE(m_controller->isStableExecute());
  for (int i = 0; i < 5; ++i) {
    m_clock.advanceMs(1000);
    frame();
  }
  EXPECT_EQ(settled + 1, passes());
}

TEST_F(MapCollisionControllerTest, PassesAreFourHundredMillisecondsApartUnlessARefreshForcesOne) {
  std::vector<int64_t> passTimes;
  for (int i = 0; i < 40; ++i) {
    m_host.camera.centerX += 10.0;
    m_clock.advanceMs(100);
    const uint64_t before = passes();
    frame();
    if (passes() != before) passTimes.push_back(m_clock.nowMicros());
  }
  ASSERT_GE(passTimes.size(), 5u);
  for (size_t i = 1; i < passTimes.size(); ++i) {
    EXPECT_GT(passTimes[i] - passTimes[i - 1], kCollisionExecuteIntervalMicros) << i;
  }

  // A decided label refresh does not wait for the interval.
  m_clock.advanceMs(100);
  const uint64_t before = passes();
  refreshedFrame();
  EXPECT_EQ(before + 1, passes());
  m_clock.advanceMs(100);
  refreshedFrame();
  EXPECT_EQ(before + 2, passes());
}

TEST_F(MapCollisionControllerTest, BusyClearsOnAnEmptyDeliveryAndAfterTwoSecondsWithout) {
  m_host.label->entries = kCollisionBusyLabelEntries + 1;
  m_clock.advanceMs(500);
  refreshedFrame();
  ASSERT_TRUE(m_controller->isBusy());
  const uint64_t first = passes();

  m_clock.advanceMs(500);
  refreshedFrame();
  EXPECT_EQ(first, passes());

  // An empty delivery (queued nowhere) ends the wait.
  m_host.label->dispatchCollisionResult({});
  m_clock.advanceMs(100);
  refreshedFrame();
  ASSERT_EQ(first + 1, passes());
  ASSERT_TRUE(m_controller->isBusy());

  // No delivery: the wait is given up after 2 s.
  for (int ms : {500, 500, 500, 400}) {
    m_clock.advanceMs(ms);
    refreshedFrame();
    EXPECT_EQ(first + 1, passes());
    EXPECT_TRUE(m_controller->isBusy());
  }
  m_clock.advanceMs(100);
  refreshedFrame();
  EXPECT_EQ(first + 2, passes());
}

TEST_F(MapCollisionControllerTest, DeliveredResultsReachTheMediatorsInTheFrameStep) {
  collision::MapCollisionResult result;
  m_host.label->dispatchCollisionResult({result, result});
  m_host.label->dispatchCollisionResult({result});
  // A non-zero busy flag is cleared by a processed delivery.
  frame();
  ASSERT_EQ(2u, m_host.label->processed.size());
  EXPECT_EQ(2u, m_host.label->processed[0]);
  EXPECT_EQ(1u, m_host.label->processed[1]);
}

TEST_F(MapCollisionControllerTest, OnlyTheCameraProjectionCentreOrViewportChangingMarksTheFirstParameter) {
  struct Case {
    const char* name;
    void (*change)(CollisionCameraSample*);
  };
  const Case cases[] = {
      {"projection centre x", [](CollisionCameraSample* c) { c->projectionCenterX += 0.1f; }},
      {"projection centre y", [](CollisionCameraSample* c) { c->projectionCenterY -= 0.1f; }},
      {"viewport width", [](CollisionCameraSample* c) { c->viewport[2] = 640; }},
      {"depth range", [](CollisionCameraSample* c) { c->depthRange[1] = 0.5f; }},
  };
  m_clock.advanceMs(500);
  refreshedFrame();
  for (const Case& c : cases) {
    m_clock.advanceMs(500);
    refreshedFrame();
    ASSERT_FALSE(last()[0].changed) << c.name;
    c.change(&m_host.camera);
    m_clock.advanceMs(500);
    refreshedFrame();
    EXPECT_TRUE(last()[0].changed) << c.name;
  }
}

TEST_F(MapCollisionControllerTest, ParametersCarryTheCameraMarginsGateAndSteepTilt) {
  m_host.states.SetInt(kCollisionStateMarginX, 12);
  m_host.states.SetInt(kCollisionStateMarginY, 7);
  m_host.states.SetFloat(kCollisionStateScale, 2.0f);
  m_host.camera.centerX = 1000.5;
  m_host.camera.centerY = 2000.25;
  m_host.camera.elevation = 25.0f;
  m_host.levelGate = false;
  m_clock.advanceMs(500);
  refreshedFrame();
  ASSERT_EQ(1u, last().size());
  const collision::MapCollisionExecuteParam& p = last()[0];
  EXPECT_FLOAT_EQ(12.0f, p.extraWidth);
  EXPECT_FLOAT_EQ(7.0f, p.extraHeight);
  EXPECT_FLOAT_EQ(512.0f, p.viewRight);
  EXPECT_FLOAT_EQ(512.0f, p.viewBottom);
  EXPECT_DOUBLE_EQ(1000.5, p.centerX);
  EXPECT_DOUBLE_EQ(2000.25, p.centerY);
  EXPECT_FLOAT_EQ(25.0f, p.pitch);
  EXPECT_FLOAT_EQ(2.0f, p.scale);
  EXPECT_TRUE(p.flat);   // map state 0, elevation <= 30, level 12 > 9
  EXPECT_FALSE(p.flag);  // the level gate
  ASSERT_EQ(1u, p.entries.size());
  EXPECT_EQ(kCollisionMainAreaId, p.entries[0].groupId);
  EXPECT_FALSE(p.entries[0].flag);

  // Another map state: no steep tilt.
  m_host.mapState = 3;
  m_clock.advanceMs(500);
  refreshedFrame();
  EXPECT_FALSE(last()[0].flat);
}

TEST_F(MapCollisionControllerTest, IntegerLevelChangesReachTheLabelMediator) {
  m_host.camera.level = 11.6f;  // a zoom-out of 0.4 within level 11
  m_clock.advanceMs(500);
  frame();
  m_host.camera.level = 11.2f;
  m_clock.advanceMs(500);
  frame();
  // 0 -> 12 (set-up), 12 -> 11; 11.6 -> 11.2 stays on level 11.
  EXPECT_EQ((std::vector<float>{12.0f, 11.6f}), m_host.label->levelChanges);
}

TEST_F(MapCollisionControllerTest, ConstructionLinksTheMediatorsAndDestructionUndoesIt) {
  EXPECT_EQ(1, m_host.callbacksAdded);
  EXPECT_EQ(1, m_host.label->definitionHooks);
  EXPECT_EQ((std::vector<int32_t>{0, 2, 3, 5, 1}), m_controller->getMediatorOrder());
  EXPECT_EQ(kCollisionMainAreaId, m_controller->getMainArea().id);
  collision::MapCollisionSystem* system = m_controller->getCollisionSystem();
  ASSERT_NE(nullptr, system);
  EXPECT_TRUE(collision::MapCollisionSystem::isRegistered(system));
  EXPECT_EQ(5u, system->impl()->mediators().size());
  m_controller.reset();
  EXPECT_EQ(1, m_host.callbacksRemoved);
  EXPECT_FALSE(collision::MapCollisionSystem::isRegistered(system));
}

TEST(MapCollisionControllerKinds, LookUpsNeverMakeEntriesAndAbsentKindsAreSkipped) {
  ClockFixture clock;
  FakeControllerHost host;
  host.withLabelMediator = false;
  MapCollisionController controller(&host);
  EXPECT_EQ(nullptr, controller.getLabelMediator());
  EXPECT_EQ(nullptr, controller.getMediator(4));
  EXPECT_EQ(nullptr, controller.getMediator(kCollisionMediatorKindLabel));
  EXPECT_EQ(4u, controller.getMediatorOrder().size());
  EXPECT_NE(nullptr, controller.getOverlayMediator());
  EXPECT_NE(nullptr, controller.getSmartMediator());

  // Listener operations and frames pass over the missing kind.
  struct Listener : IMapCollisionListener {
    void onCollisionResult(const std::vector<collision::MapCollisionResult>&) override { ++calls; }
    int calls = 0;
  } listener;
  controller.addMediatorListener(kCollisionMediatorKindLabel, &listener);
  controller.addMediatorListener(4, &listener);
  controller.addMediatorListener(6, &listener);  // above 5: ignored
  controller.addMediatorListener(kCollisionMediatorKindOverlay, &listener);
  controller.getOverlayMediator()->dispatchCollisionResult({});
  EXPECT_EQ(1, listener.calls);
  controller.removeMediatorListener(kCollisionMediatorKindOverlay, &listener);
  controller.getOverlayMediator()->dispatchCollisionResult({});
  EXPECT_EQ(1, listener.calls);
  for (int i = 0; i < 3; ++i) {
    clock.advanceMs(500);
    host.refreshed = true;
    controller.onFrameNodeList(kCollisionFrameNodeList);
  }
  controller.setPoiCollisionAttribute(2, 1, 10);
  EXPECT_EQ(nullptr, controller.getMediator(4));
  EXPECT_EQ(4u, controller.getMediatorOrder().size());
}

TEST_F(MapCollisionControllerTest, OtherNodeListsAndAViewWithoutCameraDoNothing) {
  m_clock.advanceMs(500);
  m_host.refreshed = true;
  m_controller->onFrameNodeList(1);
  EXPECT_EQ(0u, passes());
  m_host.hasCamera = false;
  m_controller->onFrameNodeList(kCollisionFrameNodeList);
  EXPECT_EQ(0u, passes());
}

TEST_F(MapCollisionControllerTest, OverlayDefinitionsFromTemplatesAndRemovals) {
  MapOverlayCollisionGroupDef group;
  group.groupId = kGroup;
  group.pair[1] = 30;
  group.interval = 0.5f;
  MapOverlayCollisionItemDef none;  // type 0: no template, skipped
  none.layerId = 1;
  MapOverlayCollisionItemDef item;
  item.layerId = kLayer;
  item.type = 1001;
  item.subtype = 2001;
  item.itemCategory = 3;
  item.markerIndex = 2;
  item.mode = 32;
  item.animationWord = 77;
  item.itemValue = 9;
  m_controller->addOverlayItemDefinitions(group, {&none, &item});
  OverlayCollisionMediator* overlay = m_controller->getOverlayMediator();
  ASSERT_EQ(1u, overlay->groupCount());
  const CollisionViewArea* area = overlay->findViewArea(kGroup);
  ASSERT_NE(nullptr, area);
  EXPECT_EQ(30, area->margin);
  EXPECT_EQ(500, area->interval);
  EXPECT_EQ(1, area->dirty);

  // A group with a key text is not the overlay mediator's.
  MapOverlayCollisionGroupDef keyed;
  keyed.groupId = 43;
  keyed.text = "key";
  OverlayCollisionDefinition definition;
  definition.layer.layerId = 1;
  m_controller->addOverlayGroupDefinitions(keyed, {&definition});
  EXPECT_EQ(1u, overlay->groupCount());

  // Removing a group with an active layer dirties the main area.
  const bool active = overlay->hasActiveLayer(kGroup, -1, 0, -1);
  m_controller->mainArea().dirty = 0;
  m_controller->removeOverlayCollisionDefinition(kGroup, -1, 0, -1);
  EXPECT_EQ(active ? 1 : 0, m_controller->getMainArea().dirty);
  EXPECT_EQ(0u, overlay->groupCount());
  EXPECT_EQ(nullptr, overlay->findViewArea(kGroup));
}

TEST_F(MapCollisionControllerTest, RemovingAnActiveGroupDirtiesTheMainArea) {
  defineActiveGroup();
  m_controller->mainArea().dirty = 0;
  m_controller->removeOverlayCollisionDefinition(7, -1, 0, -1);  // never defined
  EXPECT_EQ(0, m_controller->getMainArea().dirty);
  m_controller->removeOverlayCollisionDefinition(kGroup, -1, 0, -1);
  EXPECT_EQ(1, m_controller->getMainArea().dirty);
}

}  // namespace
}  // namespace veld
