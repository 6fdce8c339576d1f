// The map view's FPS controller: the rate decision per map state and
// activity, the one-frame grace after an idle decision, render requests,
// application-layer requests, the fixed-rate source and the view's rate
// cap.
#include "map_modules/framework/view/frame/map_view_fps_controller.h"

#include <gtest/gtest.h>

#include <vector>

#include "map_base/core/param/core_frame_requests.h"
#include "map_modules/base_api/animation/attribute_track.h"
#include "map_modules/base_api/animation/map_animation_manager.h"
#include "map_modules/base_api/animation/template_animation.h"
#include "map_modules/base_api/i_render_operator.h"
#include "map_modules/components/animation_attribute.h"
#include "map_modules/config/zv_inner_map_env.h"
#include "map_modules/framework/view/map_base_view_impl.h"
#include "map_modules/framework/view/map_scene_animation_manager.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view/map_view_resource_manager.h"
#include "map_modules/framework/view/tests/map_test_view.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/layout/layout_parameter.h"
#include "scene/particle/map_particle_component.h"
#include "scene/particle/tests/particle_test_support.h"

namespace veld {
namespace {

// Checks the rate controller at two levels. Decision tests pass ready-made inputs to decide and
// read back the rate and its reason; the others set framework states, animations or render
// requests on a view, call UpdateFPS and read the stored rate through getRenderFps. The controller
// remembers its earlier decisions, so several tests update twice to use up the last frame before
// they expect 0. A rate registered for a frame must come before that frame's UpdateFPS and be
// registered again for the next. The final test leaves the rates aside and steps animations
// through the scene animation manager, whose update also moves the view's animation controller on.
constexpr int32_t kFpsTestEngineId = 21;

// Inputs of a view that has an operator, messages and animations, with
// nothing going on.
MapViewFpsInputs FpsTestIdle(int32_t mapState) {
  // Fields not set here keep the defaults of MapViewFpsInputs, and the tests rely on those
  // defaults meaning no activity. A new activity input therefore has to default to off, or the
  // idle rates expected below change.
  MapViewFpsInputs in;
  in.mapState = mapState;
  in.hasRenderOperator = true;
  in.hasMessageManager = true;
  in.hasAnimations = true;
  return in;
}

TEST(MapViewFpsDecisionTest, StateRatesFollowTheStateSets) {
  struct Case {
    int32_t state;
    int32_t idle;
    int32_t busy;
  };
  // The table covers four groups as idle/busy pairs: 10/10, 0/5, 5/5 and 0/30. The values -1 and
  // 1001 show that a state number outside the named sets falls into the 0/30 group instead of
  // failing.
  const Case cases[] = {{4, 10, 10}, {15, 10, 10}, {22, 10, 10}, {24, 10, 10}, {1, 0, 5},   {14, 0, 5},  {12, 5, 5},
                        {29, 5, 5},  {58, 5, 5},   {0, 0, 30},   {23, 0, 30},  {59, 0, 30}, {-1, 0, 30}, {1001, 0, 30}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.idle, FpsStateRate(c.state, true)) << c.state;
    EXPECT_EQ(c.busy, FpsStateRate(c.state, false)) << c.state;
  }
}

TEST(MapViewFpsDecisionTest, AnIdleViewRendersOnceThenStopsAndStateFloorsHold) {
  // The first idle decision still takes the busy rate of the state, and the following ones take
  // its idle rate. State 2 has the pair 0/5, so it runs 5, 0, 0; state 12 has 5/5 and stays at 5.
  struct Case {
    int32_t state;
    std::vector<int32_t> rates;  // consecutive idle decisions
  };
  const Case cases[] = {{0, {30, 0, 0, 0}}, {4, {10, 10, 10}}, {12, {5, 5, 5}}, {2, {5, 0, 0}}};
  for (const Case& c : cases) {
    // Each case needs a fresh controller, because decide remembers whether the last frame has been
    // given; a shared one would start the second case with that frame already spent. The null
    // arguments are enough here, since the inputs are handed to decide directly.
    MapViewFPSController controller(nullptr, nullptr, nullptr);
    for (size_t i = 0; i < c.rates.size(); ++i) {
      EXPECT_EQ(c.rates[i], controller.decide(FpsTestIdle(c.state))) << c.state << " frame " << i;
    }
  }
}

// Each case starts from an idle view and changes only the inputs its setter names. A fresh
// controller gives 30 in state 0 even when idle, so for the transition case the rate alone proves
// nothing and the reason is what tells the two apart.
TEST(MapViewFpsDecisionTest, ActivityRaisesTheRateWithItsReason) {
  struct Case {
    const char* what;
    int32_t state;
    // A plain function pointer, so the setters in the table must be lambdas without captures.
    void (*set)(MapViewFpsInputs&);
    int32_t rate;
    int32_t reason;
  };
  // Navigation state 4 scales some activities and not others: a transition gives 30 in state 0 but
  // 30 x 0.6 = 18 in state 4, while waiting messages and camera animations keep their 60 there.
  const Case cases[] = {
      {"messages in navigation", 4, [](MapViewFpsInputs& in) { in.messagesWaiting = true; }, 60, kFpsReasonMessages},
      {"operator flag", 0, [](MapViewFpsInputs& in) { in.operatorRequest = true; }, 60, kFpsReasonMessages},
      {"camera animation", 4, [](MapViewFpsInputs& in) { in.cameraAnimating = true; }, 60, kFpsReasonAnimations},
      {"overlays in navigation", 4, [](MapViewFpsInputs& in) { in.overlayActive = true; }, 12, kFpsReasonNaviActivity},
      {"transition state", 0, [](MapViewFpsInputs& in) { in.transitionState = true; }, 30, kFpsReasonActivity},
      {"transition in navigation", 4, [](MapViewFpsInputs& in) { in.transitionState = true; }, 18, kFpsReasonActivity},
      {"culled alone", 0, [](MapViewFpsInputs& in) { in.culledState = true; }, 20, kFpsReasonCulled},
      {"overlay rate", 0,
       [](MapViewFpsInputs& in) {
         // An overlay brings its own rate and its own reason number. The number is reported as an
         // offset from kFpsReasonOverlayBase, which keeps it apart from the controller's own
         // reasons.
         in.overlayRate = 45;
         in.overlayReason = 3;
       },
       45, kFpsReasonOverlayBase + 3},
      {"fixed source lower", 0,
       [](MapViewFpsInputs& in) {
         // The transition alone would give 30. The fixed source replaces that with 15, so it is
         // not merely one more candidate for a maximum.
         in.transitionState = true;
         in.fixedRate = 15;
       },
       15, kFpsReasonFixedSource},
      {"extended active, quiet state", 10, [](MapViewFpsInputs& in) { in.extendedActive = true; }, 50,
       kFpsReasonQuietState},
      {"extended active, navigation", 4, [](MapViewFpsInputs& in) { in.extendedActive = true; }, 30,
       kFpsReasonNaviState},
      {"extended active, other", 23, [](MapViewFpsInputs& in) { in.extendedActive = true; }, 60, kFpsReasonOtherState},
  };
  for (const Case& c : cases) {
    MapViewFPSController controller(nullptr, nullptr, nullptr);
    MapViewFpsInputs in = FpsTestIdle(c.state);
    c.set(in);
    EXPECT_EQ(c.rate, controller.decide(in)) << c.what;
    EXPECT_EQ(c.reason, controller.getUpFpsReason()) << c.what;
  }
}

TEST(MapViewFpsDecisionTest, RequestsCountOnceAndTheFirstOfAReasonWins) {
  vitrel::SmartPtr<MapBaseViewImpl> view;
  MapViewResourceManager resources;
  view = maptest::MakeTestView(maptest::SameThreadViewInit(kFpsTestEngineId, 0, 32, 32), &resources);
  MapViewFPSController* controller = view->getMapView().parts().frameStep.getFPSController();
  ASSERT_NE(nullptr, controller);
  // The second request for reason 7 is dropped, not merged: had its 50 been kept, the decision
  // below would be 50. What remains is 24 for reason 7 and 30 for reason 8, so the result is 30
  // with reason 8.
  controller->addFpsRequest(7, 24);
  controller->addFpsRequest(7, 50);
  controller->addFpsRequest(8, 0);  // state 0: counts as 30
  EXPECT_EQ(2u, controller->getRequestCount());
  EXPECT_EQ(30, controller->decide(FpsTestIdle(0)));
  EXPECT_EQ(8, controller->getUpFpsReason());
  // The decision empties the list, so a request counts for one decision and must be made again to
  // hold the rate.
  EXPECT_EQ(0u, controller->getRequestCount());
  // With the list empty, a lone request of 24 gives 24 and not 30, which also shows that nothing
  // of the earlier requests is left over.
  controller->addFpsRequest(9, 24);
  EXPECT_EQ(24, controller->decide(FpsTestIdle(0)));
  EXPECT_EQ(9, controller->getUpFpsReason());
}

class MapViewFpsControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    view_ = maptest::MakeTestView(maptest::SameThreadViewInit(kFpsTestEngineId, 0, 32, 32), &resources_);
    // A fatal failure in SetUp keeps the test body from running, so the tests can use fps()
    // without checking it again.
    ASSERT_NE(nullptr, fps());
    // The cap has to lie above the rates the tests expect. A cap of 0 would turn each of them into
    // 0, as the cap test shows.
    states()->SetInt(vitrel::kIntStateMaxFps, 60);
  }
  CMapView& map() { return view_->getMapView(); }
  MapViewFPSController* fps() { return map().parts().frameStep.getFPSController(); }
  vitrel::StateMachine* states() { return map().getStateMachine(); }
  // Replaces the whole mode state, so the fields other than mapState go back to their defaults
  // with each call.
  void SetMapState(int32_t state) {
    MapModeState mode;
    mode.mapState = state;
    map().getInnerMapEnv()->setCurrentModeState(mode);
  }

  // Declared before view_ because members are destroyed in reverse order: the view's pointer is
  // released while the resource manager it was given still exists.
  MapViewResourceManager resources_;
  vitrel::SmartPtr<MapBaseViewImpl> view_;
};

TEST_F(MapViewFpsControllerTest, TheViewAnswersTheStoredRate) {
  // Until the first UpdateFPS there is no stored rate, and the view answers unknown, which callers
  // must keep apart from 0, the answer for an idle view.
  EXPECT_EQ(IMapView::kRenderFpsUnknown, map().getRenderFps());
  SetMapState(0);
  fps()->UpdateFPS();
  EXPECT_EQ(30, map().getRenderFps());
  EXPECT_EQ(kFpsFrameRequestWhileRendering, states()->GetInt(vitrel::kIntStateFrameRequest));
  fps()->UpdateFPS();
  EXPECT_EQ(0, map().getRenderFps());
  // A bare view has no controller and cannot tell.
  CMapView bare(3);
  EXPECT_EQ(IMapView::kRenderFpsUnknown, bare.getRenderFps());
}

TEST_F(MapViewFpsControllerTest, ARenderRequestRaisesTheNextDecisionOnly) {
  SetMapState(0);
  // Two updates bring the view to rest: the first gives the last frame at 30, the second gives 0.
  // Without them the 30 expected after the request could come from idling alone.
  fps()->UpdateFPS();
  fps()->UpdateFPS();
  ASSERT_EQ(0, map().getRenderFps());
  fps()->RequireMapRender(1);
  EXPECT_EQ(1, fps()->getRefreshByMaxFpsFrom());
  fps()->UpdateFPS();
  EXPECT_EQ(30, map().getRenderFps());
  EXPECT_EQ(kFpsReasonRenderRequest, fps()->getUpFpsReason());
  // UpdateFPS consumes the request and resets its source to 0, so one call raises one decision.
  EXPECT_EQ(0, fps()->getRefreshByMaxFpsFrom());
  // Activity earns the view a last frame again, so 0 is expected only after the second update.
  fps()->UpdateFPS();
  fps()->UpdateFPS();
  EXPECT_EQ(0, map().getRenderFps());
}

TEST_F(MapViewFpsControllerTest, TheViewCapLimitsTheRateAndLeavesTheFrameRequestAlone) {
  SetMapState(4);
  // State 4 asks for 10 even when idle, so the 0 here can only come from the cap. The frame
  // request is cleared first to show that a capped-out update does not write it.
  states()->SetInt(vitrel::kIntStateMaxFps, 0);
  states()->SetInt(vitrel::kIntStateFrameRequest, 0);
  fps()->UpdateFPS();
  EXPECT_EQ(0, map().getRenderFps());
  EXPECT_EQ(0, states()->GetInt(vitrel::kIntStateFrameRequest));
  // The stored rate is the smaller of the two: state 4 asks for 10, the cap allows 7.
  states()->SetInt(vitrel::kIntStateMaxFps, 7);
  fps()->UpdateFPS();
  EXPECT_EQ(7, map().getRenderFps());
}

// A running template animation of element type 2 (not a camera animation)
// with a long scalar track and the given advised frame rate.
vitrel::SmartPtr<TemplateAnimation> FpsTestTemplateAnimation(uint32_t id, veld::AnimationAttribute* target,
                                                             int32_t frameRate) {
  auto animation = vitrel::MakeSmart<TemplateAnimation>();
  animation->setId(id);
  animation->setElementType(kAnimationElementSecond);
  animation->setFrameRate(frameRate);
  auto track = vitrel::MakeSmart<Animation::ScalarTrack>(Animation::kTrackScalarA);
  track->setValues(0.0f, 1.0f);
  // Long enough that the animation cannot run out during a test; it ends only when a test removes
  // or stops it.
  track->setDuration(600000);
  animation->addTrack(track.Get());
  animation->setAttributes(Animation::AttributeList{vitrel::SmartPtr<veld::AnimationAttribute>(target)});
  animation->startTracks();
  return animation;
}

// A render operator with nothing to report: the decision then reads the
// view's activity.
class FpsTestQuietOperator : public IRenderOperator {
 public:
  int32_t getMaxRenderFps(EGLDeviceID) override { return 60; }
  int32_t getLowerFpsBound(EGLDeviceID) override { return 0; }
  int32_t getSetFps(EGLDeviceID) override { return 0; }
  float getRealRenderFps(EGLDeviceID) override { return 0.0f; }
  int64_t getFrameCount(EGLDeviceID) override { return 0; }
  void renderPause(EGLDeviceID, int32_t) override {}
  void renderResume(EGLDeviceID, int32_t) override {}
  bool isRenderPaused(EGLDeviceID) override { return false; }
  void recordResumeFailed(EGLDeviceID, int32_t, int32_t) override {}
  RenderPauseDebugInfo getPauseResumeRecord(EGLDeviceID) override { return RenderPauseDebugInfo(); }
  void setMaxDuration(EGLDeviceID, int32_t) override {}
  int32_t getRenderVendor() override { return 0; }
  void setRenderRequestFlag(bool) override {}
  // Stays false whatever setRenderRequestFlag was given, so a request made through the operator
  // cannot raise a later decision.
  bool getRenderRequestFlag() override { return false; }
  void setDevicePointer(EGLDeviceID, void*) override {}
  int32_t getRenderSystemCounter(EGLDeviceID) override { return 0; }
  void autoDropFrame(EGLDeviceID) override {}
  void onRequireRenderMap(EGLDeviceID, int32_t) override {}
  bool vsyncTick(EGLDeviceID) override { return false; }
};

TEST(MapViewFpsGatherTest, TheAnimationControllerAsksForItsAnimationsRate) {
  FpsTestQuietOperator op;
  MapViewResourceManager resources;
  DeviceAttr attr;
  MapViewInitParam param = maptest::SameThreadViewInit(kFpsTestEngineId, 0, 32, 32);
  // Built directly because the view has to be given the operator. The operator, resources,
  // attributes and parameters are declared earlier and so outlive the view that holds their
  // addresses.
  auto view = vitrel::SmartPtr<MapBaseViewImpl>::Adopt(
      new MapBaseViewImpl(nullptr, &attr, &param, &resources, nullptr, &op, nullptr));
  vitrel::StateMachine* states = view->GetFramework()->GetStateMachine();
  if (!states->IsValidId(vitrel::kStateTableBool, vitrel::kBoolStateMapRunning)) states->SetupEntries();
  std::string document;
  CMapView& map = view->getMapView();
  map.parts().setup.InitMapStateAndRes(document);
  states->SetInt(vitrel::kIntStateMaxFps, 60);
  MapViewFPSController* fps = map.parts().frameStep.getFPSController();
  ASSERT_NE(nullptr, fps);
  // If the controller had another operator, the rates below could come from that operator and not
  // from the animation.
  ASSERT_EQ(&op, fps->getRenderOperator());
  auto setMapState = [&map](int32_t state) {
    MapModeState mode;
    mode.mapState = state;
    map.getInnerMapEnv()->setCurrentModeState(mode);
  };
  Animation::MapAnimationController* controller = map.getAnimationController();
  ASSERT_NE(nullptr, controller);
  auto scalar = vitrel::MakeSmart<veld::AnimationAttribute>(veld::kAnimAttrKeyScalarA);
  auto animation = FpsTestTemplateAnimation(61, scalar.Get(), 45);
  controller->add(animation.Get());
  // The controller is stepped after the add, and again after the removal, so that its set of
  // running animations is current when UpdateFPS reads it.
  controller->update();
  struct Case {
    int32_t state;
    int32_t rate;
  };
  // Navigation states take 0.6 of it.
  for (const Case& c : {Case{0, 45}, Case{4, 27}}) {
    // The advised 45 is used whole in state 0 and as 45 x 0.6 = 27 in state 4. Both differ from
    // the 30 and 10 those states give without activity, so a lost animation would show.
    setMapState(c.state);
    fps->UpdateFPS();
    EXPECT_EQ(c.rate, map.getRenderFps()) << c.state;
    EXPECT_EQ(kFpsReasonAnimations, fps->getUpFpsReason()) << c.state;
  }
  // Once it is gone the view falls idle: one last frame, then none.
  setMapState(0);
  controller->removeAllAnimations();
  controller->update();
  fps->UpdateFPS();
  EXPECT_EQ(30, map.getRenderFps());
  fps->UpdateFPS();
  EXPECT_EQ(0, map.getRenderFps());
}

// The map-core context's fixed-rate source: the highest rate the running
// continuous components register for the frame decides it (even below the
// activity rates); once they stop the view goes idle; a component asking for
// a rate below 1 asks for the full rate.
TEST(MapViewFpsGatherTest, RunningContinuousComponentsKeepTheirRegisteredRate) {
  FpsTestQuietOperator op;
  MapViewResourceManager resources;
  DeviceAttr attr;
  MapViewInitParam param = maptest::SameThreadViewInit(kFpsTestEngineId, 0, 32, 32);
  auto view = vitrel::SmartPtr<MapBaseViewImpl>::Adopt(
      new MapBaseViewImpl(nullptr, &attr, &param, &resources, nullptr, &op, nullptr));
  vitrel::StateMachine* states = view->GetFramework()->GetStateMachine();
  if (!states->IsValidId(vitrel::kStateTableBool, vitrel::kBoolStateMapRunning)) states->SetupEntries();
  std::string document;
  CMapView& map = view->getMapView();
  map.parts().setup.InitMapStateAndRes(document);
  states->SetInt(vitrel::kIntStateMaxFps, 60);
  MapViewFPSController* fps = map.parts().frameStep.getFPSController();
  ASSERT_NE(nullptr, fps);
  MapModeState mode;
  map.getInnerMapEnv()->setCurrentModeState(mode);
  vitrel::Framework* env = map.GetMapEnv();
  MapViewRenderRequests* requests = RenderRequestsOf(&map);
  ASSERT_NE(nullptr, requests);
  // Uses up the last frame, so that any later rate above 0 must come from a registered request.
  fps->UpdateFPS();
  fps->UpdateFPS();
  ASSERT_EQ(0, map.getRenderFps()) << "idle before";
  // A running particle effect of 24 frames a second, laid out in the view's
  // frames.
  CMapParticleComponent particles;
  const std::vector<uint8_t> effect = particle_test::GoodPackage("{\"frameRate\":24}");
  ASSERT_TRUE(particles.setZipData(effect.data(), static_cast<uint32_t>(effect.size())));
  vitrel::LayoutParameter layout(env);
  for (int frame = 0; frame < 3; ++frame) {
    // Both registrations are repeated in each pass because UpdateFPS consumes them. The effect
    // registers 24 and the second component 12; the higher wins, and the result stays at 24
    // although a last idle frame would be given 30.
    particles.update(&layout);
    CoreFrameRequests::RequireRenderEx(env, 2, 12);  // a slower Lottie
    fps->UpdateFPS();
    EXPECT_EQ(24, map.getRenderFps()) << frame;
    EXPECT_EQ(kFpsReasonFixedSource, fps->getUpFpsReason()) << frame;
  }
  EXPECT_EQ(kFixedRateNone, requests->peekFixedRate()) << "each frame starts without a rate";
  // The effect ends: no more frames of its own.
  particles.clearData();
  // With its data cleared the effect registers nothing in this update, so the decision falls back
  // to idling: 30 once, then 0.
  particles.update(&layout);
  fps->UpdateFPS();
  EXPECT_EQ(30, map.getRenderFps());
  fps->UpdateFPS();
  EXPECT_EQ(0, map.getRenderFps());
  // The cap of 60 set above still applies, so this expectation holds only while kFixedRateMaximum
  // is not above 60.
  CoreFrameRequests::RequireRenderEx(env, 3, -1);
  fps->UpdateFPS();
  EXPECT_EQ(kFixedRateMaximum, map.getRenderFps());
}

// The view's scene animations run through its scene animation manager: its
// update steps the view's animation controller and answers the scene type
// (1 while camera animations run, 0 with nothing to do); a stop ends them;
// after the shutdown nothing runs and what was left is dropped.
TEST_F(MapViewFpsControllerTest, SceneAnimationsRunThroughTheManager) {
  // The manager is looked up in the framework's service table, so this also checks that setting up
  // the view registered it there.
  vitrel::SmartPtr<CMapSceneAnimationManager> scenes =
      vitrel::ServiceTable(map().GetMapEnv()).Find(kSceneAnimationManagerService);
  ASSERT_NE(nullptr, scenes.Get());
  Animation::MapAnimationController* controller = map().getAnimationController();
  ASSERT_NE(nullptr, controller);
  EXPECT_EQ(0, scenes->update()) << "nothing pending, nothing running";
  auto zoom = vitrel::MakeSmart<veld::AnimationAttribute>(veld::kAnimAttrKeyScalarA);
  auto camera = FpsTestTemplateAnimation(71, zoom.Get(), 30);
  // Overrides the element type the helper set, and does so before the add, so that the controller
  // counts the animation as a camera one.
  camera->setElementType(kAnimationElementCamera);
  controller->add(camera.Get());
  // The manager's update steps the controller itself; no separate controller update is needed
  // before the running count is read.
  EXPECT_EQ(1, scenes->update());
  EXPECT_EQ(1, scenes->getSceneType());
  EXPECT_EQ(1, controller->getRunningCount(kAnimationElementCamera));
  scenes->stop(kAnimationElementNone, true, -1);
  EXPECT_EQ(0, scenes->update());
  EXPECT_EQ(0, controller->getRunningCount(kAnimationElementCamera));

  // A second animation is left running on purpose, so the shutdown has something to drop.
  auto second = FpsTestTemplateAnimation(72, zoom.Get(), 30);
  second->setElementType(kAnimationElementCamera);
  controller->add(second.Get());
  EXPECT_EQ(1, scenes->update());
  scenes->shutdown();
  EXPECT_EQ(0, scenes->update());
  EXPECT_EQ(0, scenes->getSceneType());
  // Steps the controller directly, since the manager no longer runs anything after its shutdown.
  // The count of 0 then shows that the animation is really gone and not just left unstepped.
  controller->update();
  EXPECT_EQ(0, controller->getRunningCount(kAnimationElementCamera)) << "the shutdown dropped it";
}

}  // namespace
}  // namespace veld
