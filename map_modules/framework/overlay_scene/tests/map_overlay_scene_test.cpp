// The overlay scene: which insertion points lay out which overlays, the
// top-only mode of boolean state 246, the feature-code filter, the purge of
// the store, the animation requests handed to the label animation service,
// the main-map hook batches, the style updates of the point-style overlays
// and the parameter listeners.
#include "map_modules/framework/overlay_scene/map_overlay_scene.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "map_modules/base_api/animation/card_element_animation_service.h"
#include "map_modules/base_api/message_thread_factory.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "map_modules/framework/device/render_device.h"
#include "map_modules/framework/device/render_device_frame.h"
#include "map_modules/framework/device/render_device_threads.h"
#include "map_modules/framework/device/render_operator.h"
#include "map_modules/framework/device/tests/map_host_proxy.h"
#include "map_modules/framework/overlay_scene/map_overlay_scene_plugin.h"
#include "map_modules/framework/overlay_scene/overlay_scene_services.h"
#include "map_modules/framework/overlay_scene/tests/overlay_scene_test_support.h"
#include "map_modules/framework/view/map_scene_animation_manager.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view/map_view_resource_manager.h"
#include "overlay/core/map_overlay_item_proxy.h"
#include "overlay/core/map_style_overlay_item.h"
#include "overlay/navi/facet/map_overlay_factory.h"
#include "overlay/navi/facet/map_overlay_kinds.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"
#include "overlay/point/lottie/map_lottie_overlay.h"
#include "overlay/point/lottie/map_lottie_overlay_item.h"
#include "overlay/point/tests/lottie_test_support.h"
#include "render/base/state_ids.h"
#include "render/framework/framework_service_keys.h"
#include "render/pipeline/base_view.h"

namespace veld {
namespace {

using scene_test::Impl;
using scene_test::SceneFixture;
using Q = CMapOverlayScene;

// SceneFixture brings the scene, its view, the framework and the two overlay arrays. A test steps
// a pass through cull(), layout() and endFrame(), or runs it whole with frame(). Queue contents
// must be read between cull() and endFrame(), because the end of the frame empties the queues.
class OverlaySceneTest : public ::testing::Test, public SceneFixture {};

TEST_F(OverlaySceneTest, RenderLayersChooseTheInsertionPoints) {
  // An empty queue list stands for a layer without an insertion point, so an overlay on layer 40
  // or 7 is neither queued nor laid out. Several layers may share one point: 80 and 100 both go to
  // label begin, and 120, 140 and 1000 to label end.
  struct Case {
    std::vector<int32_t> layers;
    std::vector<int32_t> queues;
  } cases[] = {
      {{0}, {Q::kQueueBackgroundBegin}},
      {{20}, {Q::kQueuePolygonEnd}},
      {{50}, {Q::kQueueSkyBegin}},
      {{55}, {Q::kQueueBeforeTransparentRoad}},
      {{60}, {Q::kQueueBuildBegin}},
      {{90}, {Q::kQueueBuildEnd}},
      {{80}, {Q::kQueueLabelBegin}},
      {{100}, {Q::kQueueLabelBegin}},
      {{120}, {Q::kQueueLabelEnd}},
      {{140}, {Q::kQueueLabelEnd}},
      {{1000}, {Q::kQueueLabelEnd}},
      {{65535}, {Q::kQueueTop}},
      {{40}, {}},
      {{7}, {}},
      {{20, 1000}, {Q::kQueuePolygonEnd, Q::kQueueLabelEnd}},
  };
  // One overlay exists at a time. It is removed at the end of its case, so a queue count in the
  // next case can't come from an earlier one.
  for (const Case& c : cases) {
    MapOverlayWrap overlay = add(0, c.layers);
    cull();
    // The whole queue range is walked, not just the expected entries, so an overlay that also
    // lands in a wrong queue fails the case.
    for (int32_t q = 0; q < Q::kQueueFilled; ++q) {
      const bool expected = std::find(c.queues.begin(), c.queues.end(), q) != c.queues.end();
      EXPECT_EQ(queuedAt(q, overlay), expected) << "layer " << c.layers[0] << " queue " << q;
    }
    layout();
    // A layout run records one depth per queue that holds the overlay: {20, 1000} gives two
    // depths, {40} gives none.
    EXPECT_EQ(Impl(overlay)->layoutDepths.size(), c.queues.size()) << "layer " << c.layers[0];
    endFrame();
    for (int32_t q = 0; q < Q::kQueueFilled; ++q) EXPECT_EQ(queued(q), 0u);  // the frame's reset
    remove(overlay);
  }
}

// A map's view adds its scenes before its configuration document builds the
// layout tree: a scene started on an empty tree finds the insertion points
// at the first culling pass after the tree holds them.
TEST_F(OverlaySceneTest, ASceneStartedBeforeTheLayoutTreeIsBuiltQueuesOnceTheTreeHoldsTheInsertionPoints) {
  // A second framework is needed because the fixture's own tree already holds the insertion
  // points. This one starts with an empty tree.
  vitrel::Framework late;
  late.Init();
  late.GetStateMachine()->SetupEntries();
  auto lateScene = vitrel::MakeSmart<CMapOverlayScene>(&view);
  lateScene->Initialize(&late);
  lateScene->OnStart();
  // The late scene shares the fixture's view, mutex and arrays. The fixture's own scene runs no
  // pass in this test, so what is queued and laid out below comes from the late scene alone.
  lateScene->initOverlayScene(&mutex, &overlays, &store);
  MapOverlayWrap overlay = add(0, {20, 1000});
  lateScene->OnCulling(&param);
  EXPECT_EQ(lateScene->getQueue(Q::kQueueLabelEnd), nullptr) << "no insertion points in an empty tree";

  scene_test::BuildInsertionPoints(late.GetLayoutTree());
  // The same scene, not restarted, finds the points now. A failed look-up in one pass must
  // therefore not be remembered as final.
  lateScene->OnCulling(&param);
  for (int32_t q : {Q::kQueuePolygonEnd, Q::kQueueLabelEnd}) {
    ASSERT_NE(lateScene->getQueue(q), nullptr) << "queue " << q;
    EXPECT_EQ(lateScene->getQueue(q)->getQueuedCount(), 1u) << "queue " << q;
  }
  late.GetLayoutTree()->Layout();
  EXPECT_EQ(Impl(overlay)->layoutDepths.size(), 2u);
  late.GetLayoutTree()->EndFrame();
  // The scene is shut and released while its framework still lives, and the framework is
  // uninitialised after that. Shutting also empties the shared overlay arrays.
  lateScene->OnShut();
  lateScene = nullptr;
  late.Uninit();
}

TEST_F(OverlaySceneTest, OneOverlayOfTwoLayersIsLaidOutAtBothPointsInOneFrame) {
  // The two overlays with a single layer serve as probes: their recorded depths are the reference
  // values for the overlay that sits in both queues, so no depth number is written into the test.
  MapOverlayWrap polygon = add(0, {20});
  MapOverlayWrap label = add(0, {1000});
  MapOverlayWrap both = add(0, {20, 1000});
  frame();
  ASSERT_EQ(Impl(both)->layoutDepths.size(), 2u);
  // The depth bases of overlay_polygon_end and overlay_label_end, in the
  // layout tree's order.
  EXPECT_EQ(Impl(both)->layoutDepths[0], Impl(polygon)->layoutDepths.at(0));
  EXPECT_EQ(Impl(both)->layoutDepths[1], Impl(label)->layoutDepths.at(0));
  // Without this check the two comparisons above would also hold if both insertion points handed
  // out the same depth.
  EXPECT_NE(Impl(both)->layoutDepths[0], Impl(both)->layoutDepths[1]);
}

TEST_F(OverlaySceneTest, StateShowMaskPutsTheDrawnLayersOnTopAndDropsTheOthers) {
  framework.GetStateMachine()->SetBool(vitrel::kBoolStateShowMask, true);
  MapOverlayWrap background = add(0, {0});
  MapOverlayWrap sky = add(0, {50});
  MapOverlayWrap forty = add(0, {40});
  MapOverlayWrap label = add(0, {1000});
  // The first argument repeats each overlay's layer number, while the label overlay keeps its
  // default priority. In this mode 0 and 50 are left out, and 40 is taken although it has no
  // insertion point of its own.
  Impl(background)->Attributes().setOverlayPriority(0, 0);
  Impl(sky)->Attributes().setOverlayPriority(50, 0);
  Impl(forty)->Attributes().setOverlayPriority(40, 0);
  cull();
  EXPECT_TRUE(queuedAt(Q::kQueueTop, forty));
  EXPECT_TRUE(queuedAt(Q::kQueueTop, label));
  // The exact count shows that the background and sky overlays are not in the top queue either.
  // The loop after it covers the queues below the top one.
  EXPECT_EQ(queued(Q::kQueueTop), 2u);
  for (int32_t q = 0; q < Q::kQueueTop; ++q) EXPECT_EQ(queued(q), 0u) << q;
  layout();
  EXPECT_TRUE(Impl(background)->layoutDepths.empty());
  EXPECT_TRUE(Impl(sky)->layoutDepths.empty());
  EXPECT_EQ(Impl(forty)->layoutDepths.size(), 1u);
  endFrame();

  // Off again: layer 40 has no insertion point.
  framework.GetStateMachine()->SetBool(vitrel::kBoolStateShowMask, false);
  frame();
  // The layout records add up over frames. A count still at 1 means that this second frame did not
  // lay out layer 40, whereas the background goes from 0 to 1.
  EXPECT_EQ(Impl(forty)->layoutDepths.size(), 1u);
  EXPECT_EQ(Impl(background)->layoutDepths.size(), 1u);
}

TEST_F(OverlaySceneTest, HiddenOrUnboundScenesQueueNothing) {
  MapOverlayWrap overlay = add(0, {1000});
  // The show state is passed as a pointer to one byte, where 0 hides the scene and 1 shows it.
  uint8_t hidden = 0;
  scene->UpdateState(kSceneOpShowState, &hidden);
  // A running overlay asks for continuous frames. It is set while the scene is hidden to show that
  // a hidden scene doesn't pass the wish on; the same overlay makes needsContinuousRender() true
  // once the scene is shown.
  Impl(overlay)->running = true;
  cull();
  EXPECT_EQ(queued(Q::kQueueLabelEnd), 0u);
  EXPECT_FALSE(scene->needsContinuousRender());
  uint8_t shown = 1;
  scene->UpdateState(kSceneOpShowState, &shown);
  cull();
  EXPECT_EQ(queued(Q::kQueueLabelEnd), 1u);
  EXPECT_TRUE(scene->needsContinuousRender());
  endFrame();

  // Null arguments unbind the scene from its mutex and arrays. It then counts as disabled, and a
  // culling pass has to cope with having no arrays to read. The last line of the test binds it
  // again.
  scene->initOverlayScene(nullptr, nullptr, nullptr);
  EXPECT_FALSE(scene->isEnabled());
  cull();
  EXPECT_EQ(queued(Q::kQueueLabelEnd), 0u);
  scene->initOverlayScene(&mutex, &overlays, &store);
}

// The frame-rate request each culling pass publishes: what the showing
// Lottie overlays ask for; none while the scene is hidden or nothing
// shows; nothing published before a pass of the current binding.
TEST_F(OverlaySceneTest, EachPassPublishesTheFrameRateTheShowingOverlaysAskFor) {
  auto lottieView = vitrel::MakeSmart<lottie_test::LottieTestView>();
  // The overlay comes from the factory and not from add(), because it needs real Lottie content
  // and a view of its own to be able to ask for a frame rate.
  MapOverlayWrap overlay = CreateOverlayByType(kMapOverlayTypeLottie, false);
  overlay->setMapView(lottieView.Get());
  auto item = vitrel::MakeSmart<MapLottieOverlayItemProxy>(1, false);
  ASSERT_TRUE(overlay->addItem(item));
  item->setScreenPos(true);
  item->setAnimationPosition(100.0, 100.0, 0.0);
  static_cast<MapLottieOverlayProxy*>(overlay.Get())->setLottieJson(lottie_test::kAnimation64x32);
  // Culling comes before layout within a pass, so the overlay is laid out once by hand. That way
  // its item is already showing when the first culling pass asks for the frame rate.
  vitrel::LayoutParameter parameter;
  overlay->getImpl()->Layout(&parameter);
  ASSERT_TRUE(item->isShowing());
  {
    // The overlay array is shared under the mutex, so the test locks it for each change. The
    // overlay goes into this array only and not into the store, which is why the test takes it out
    // by hand at the end.
    qtk::AutoLock lock(&mutex);
    overlays.push_back(overlay);
  }

  // The value 7 is a marker: when nothing has been published, the call returns false and leaves
  // the rate as it was.
  int32_t rate = 7, reason = 7;
  EXPECT_FALSE(scene->getFpsRequest(rate, reason));
  EXPECT_EQ(7, rate);
  cull();
  ASSERT_TRUE(scene->getFpsRequest(rate, reason));
  // The published reason is the type of the overlay that asked for the rate.
  EXPECT_EQ(30, rate);
  EXPECT_EQ(kMapOverlayTypeLottie, reason);
  endFrame();

  // A pass that finds nothing to ask for still publishes. getFpsRequest() then returns true with
  // kOverlayNoFpsRequest and reason 0, which differs from the false it returns before the first
  // pass.
  const struct {
    const char* what;
    bool sceneShown;
    bool overlayVisible;
    int32_t rate;
    int32_t reason;
  } kCases[] = {
      {"hidden scene", false, true, kOverlayNoFpsRequest, 0},
      {"hidden overlay", true, false, kOverlayNoFpsRequest, 0},
      {"both shown again", true, true, 30, kMapOverlayTypeLottie},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    uint8_t shown = c.sceneShown ? 1 : 0;
    scene->UpdateState(kSceneOpShowState, &shown);
    // The scene and the overlay are hidden in separate rows, as either one alone must be enough to
    // withdraw the request. The last row shows that the request comes back without a new binding.
    overlay->setVisible(c.overlayVisible);
    cull();
    ASSERT_TRUE(scene->getFpsRequest(rate, reason));
    EXPECT_EQ(c.rate, rate);
    EXPECT_EQ(c.reason, reason);
    endFrame();
  }

  // A new binding is asked again only after its own first pass.
  scene->initOverlayScene(&mutex, &overlays, &store);
  EXPECT_FALSE(scene->getFpsRequest(rate, reason));
  {
    qtk::AutoLock lock(&mutex);
    overlays.clear();
  }
  overlay->clearAll();
  overlay->setMapView(nullptr);
}

TEST_F(OverlaySceneTest, TopPriorityKeepsTheFirstOfTheHighest) {
  MapOverlayWrap none = add(3, {1000});
  cull();
  // An overlay of type 3 is queued but has set no top priority, so the result stays at its empty
  // value, priority -1 and type 0, instead of naming type 3.
  EXPECT_EQ(scene->getTopPriorityOverlay()->priority, -1);
  EXPECT_EQ(scene->getTopPriorityOverlay()->type, 0);
  endFrame();
  MapOverlayWrap first = add(4, {1000});
  MapOverlayWrap second = add(5, {1000});
  // Both claim 7. The later one doesn't replace an equal, so the result is type 4, the overlay
  // that was added first.
  Impl(first)->topPriority = 7;
  Impl(second)->topPriority = 7;
  cull();
  EXPECT_EQ(scene->getTopPriorityOverlay()->priority, 7);
  EXPECT_EQ(scene->getTopPriorityOverlay()->type, 4);
  endFrame();
}

TEST_F(OverlaySceneTest, TheFeatureCodeFilterKeepsListedOverlaysAndTheOwnPosition) {
  view.mainPage = true;
  view.modeState.mapMode = 0x102;  // only the low 8 bits count
  view.modeState.mapState = 3;
  // The key joins mode and state: 0x102 & 0xFF is 2, and (2 << 16) | 3 is 131075. If the high bits
  // of the mode were kept, the current key would not match and the filter would not apply.
  view.focusKey = (0x02u << 16) | 3u;
  view.focusCodes = {"shown"};
  MapOverlayWrap listed = add(0, {1000});
  MapOverlayWrap unlisted = add(0, {1000});
  // This overlay gets no feature code at all, so it passes because of its type and not because of
  // a match in the list.
  MapOverlayWrap own = add(kOverlayTypeOwnPosition, {1000});
  listed->setFeatureCode("shown");
  unlisted->setFeatureCode("other");
  cull();
  EXPECT_TRUE(queuedAt(Q::kQueueLabelEnd, listed));
  EXPECT_FALSE(queuedAt(Q::kQueueLabelEnd, unlisted));
  EXPECT_TRUE(queuedAt(Q::kQueueLabelEnd, own));
  endFrame();
  // Off the main-map page the filter is off.
  view.mainPage = false;
  cull();
  EXPECT_TRUE(queuedAt(Q::kQueueLabelEnd, unlisted));
  endFrame();
}

TEST_F(OverlaySceneTest, ARemovedOverlayIsPurgedOnceAfterItsLastOtherHolderGoes) {
  MapOverlayWrap kept = add(0, {1000});
  MapOverlayWrap queuedOnly = add(0, {1000});
  // The implementations outlive their proxies here.
  vitrel::SmartPtr<scene_test::TestOverlay> keptImpl(Impl(kept));
  vitrel::SmartPtr<scene_test::TestOverlay> queuedImpl(Impl(queuedOnly));
  cull();  // both queued
  // Removal takes the overlays out of the drawn array, but the store still holds them. An overlay
  // leaves the store once the store is its last holder.
  remove(kept);
  remove(queuedOnly);
  queuedOnly = nullptr;  // now held by the store and the queue only
  // The queue filled by the earlier cull() still refers to both overlays. A purge that ran before
  // the queue reset would see this reference as another holder and keep the overlay.
  layout();
  endFrame();  // the reset drops the queue's reference, then the purge runs
  EXPECT_EQ(store.size(), 1u);
  // The test's own handle is still a holder, so this overlay stays in the store without having
  // been detached.
  EXPECT_EQ(store[0], kept);
  EXPECT_EQ(queuedImpl->detachCount, 1);
  EXPECT_EQ(keptImpl->detachCount, 0);

  // The application lets go: the next requested purge drops it, once.
  kept = nullptr;
  frame();
  EXPECT_EQ(store.size(), 1u);  // no purge was requested
  scene->requestStorePurge();
  frame();
  EXPECT_TRUE(store.empty());
  EXPECT_EQ(keptImpl->detachCount, 1);
  // A further request finds the overlays already gone from the store, so neither detach count may
  // rise above 1.
  scene->requestStorePurge();
  frame();
  EXPECT_EQ(keptImpl->detachCount, 1);
  EXPECT_EQ(queuedImpl->detachCount, 1);
}

// A request to reset the queues (from any thread) leaves them alone until
// the next culling pass, which empties them (layout commands included)
// before it queues the frame's overlays; a pass without a request keeps
// the commands.
TEST_F(OverlaySceneTest, QueueResetsWaitForTheNextCullingPass) {
  MapOverlayWrap overlay = add(0, {1000});
  // The node pointer is taken once and used over several frames and a reset, since a reset empties
  // the node and does not replace it.
  OverlayRenderQueueNode* labelEnd = scene->getQueue(Q::kQueueLabelEnd);
  int commandRuns = 0;
  // The command is added once but runs in every layout until a reset removes it. The counter
  // therefore tells whether the commands survived a frame.
  labelEnd->addCommand({0, [&commandRuns](vitrel::LayoutParameter*) { ++commandRuns; }});
  frame();
  EXPECT_EQ(commandRuns, 1);
  EXPECT_EQ(Impl(overlay)->layoutDepths.size(), 1u);

  cull();
  EXPECT_EQ(queued(Q::kQueueLabelEnd), 1u);
  scene->resetQueues();
  // Asked, not done: this frame's queue and commands stay.
  EXPECT_EQ(queued(Q::kQueueLabelEnd), 1u);
  EXPECT_EQ(labelEnd->getCommandCount(), 1u);
  layout();
  endFrame();
  EXPECT_EQ(commandRuns, 2);
  EXPECT_EQ(Impl(overlay)->layoutDepths.size(), 2u);

  // The next pass resets first, then queues the overlay again.
  frame();
  // The reset in this pass removed the command before the layout, so commandRuns stays at 2. The
  // overlay was queued after the reset, so its layout count still goes from 2 to 3.
  EXPECT_EQ(labelEnd->getCommandCount(), 0u);
  EXPECT_EQ(commandRuns, 2);
  EXPECT_EQ(Impl(overlay)->layoutDepths.size(), 3u);
  frame();
  EXPECT_EQ(Impl(overlay)->layoutDepths.size(), 4u);
}

TEST_F(OverlaySceneTest, EveryRequestIsSubmittedAndTheSetsDrainAfterAPass) {
  auto service = vitrel::MakeSmart<scene_test::RecordingLabelAnimationService>();
  // The service is put into the framework's table under its key, where the scene looks it up
  // during culling. The test takes it out again while the local reference still holds it.
  vitrel::ServiceTable(&framework).Add(kLabelAnimationService, service.Get());
  MapOverlayWrap overlay = add(0, {1000});
  // With automatic ids the items would not keep the numbers 1 to 6 that the requests below use to
  // name them.
  overlay->setAutoItemIds(false);
  for (int32_t id : {1, 2, 3, 4, 5, 6}) {
    MapOverlayItemWrap item = CreateOverlayItemByType(kMapOverlayItemTypePoint, 0, true);
    item->setGuid(id);
    overlay->addItem(item);
  }
  MapBaseOverlay* impl = overlay->getImpl();
  // The record sets only a kind and two values. That makes it possible to tell below which parts
  // of the description come from the request and which are defaults.
  auto request = [&](int32_t itemId, int32_t kind) {
    OverlayAttributeAnimationRecord r;
    r.param.kind = kind;
    r.param.first[0] = 3.0;
    r.param.scalarList[22] = 0.5;
    impl->addAnimationRequest(itemId, r);
  };
  request(1, 1000);
  request(2, 2008);
  request(3, 4242);  // a kind that adds nothing
  request(9, 1000);  // the item was removed
  for (int32_t id : {4, 5, 6}) request(id, 1000);
  // These three calls come before the pass, while the requests of items 4 to 6 are still waiting.
  // The items then go to the stopped and released sets, and no animation is added for them.
  impl->stopAnimationRequest(4);
  impl->releaseAnimationRequest(5);
  impl->releaseAnimationRequest(6);
  cull();
  endFrame();
  // The overlay keeps its requests unordered: the two are compared by kind.
  std::vector<LabelAnimationDescription> added = service->added();
  // Seven requests lead to two additions: items 1 and 2. Item 3 has a kind without a description,
  // item 9 does not exist, and 4 to 6 were withdrawn.
  ASSERT_EQ(added.size(), 2u);
  std::sort(added.begin(), added.end(),
            [](const LabelAnimationDescription& x, const LabelAnimationDescription& y) { return x.kind < y.kind; });
  ASSERT_LT(kLabelAnimationMove, kLabelAnimationKeyframes);
  EXPECT_EQ(added[0].kind, kLabelAnimationMove);
  EXPECT_FLOAT_EQ(added[0].first[0], 3.0f);
  // The 0.5 comes from scalarList[22]. The 1.0 and the count of 30 were not set by the request, so
  // they are the defaults of a move animation.
  EXPECT_FLOAT_EQ(added[0].timing[0], 0.5f);
  EXPECT_FLOAT_EQ(added[0].timing[1], 1.0f);
  EXPECT_EQ(added[0].count, 30);
  EXPECT_EQ(added[1].kind, kLabelAnimationKeyframes);
  EXPECT_EQ(added[1].subKind, 2);
  // The four left are items 1, 2, 3 and 9. The two that added nothing are marked as submitted as
  // well; otherwise each later pass would try them again.
  ASSERT_EQ(impl->AnimationRequests().getAnimationRequests().size(), 4u);
  for (const auto& entry : impl->AnimationRequests().getAnimationRequests())
    EXPECT_EQ(entry.second.state, kAnimationRequestSubmitted) << entry.first;
  EXPECT_EQ(service->stopped(), std::vector<int32_t>({4}));
  EXPECT_EQ(service->released(), std::vector<int32_t>({5, 6}));
  EXPECT_TRUE(impl->AnimationRequests().getStoppedAnimations().empty());
  EXPECT_TRUE(impl->AnimationRequests().getReleasedAnimations().empty());
  // Submitted requests are not added again.
  cull();
  endFrame();
  EXPECT_EQ(service->added().size(), 2u);
  vitrel::ServiceTable(&framework).Remove(kLabelAnimationService);
}

// A real map view (a device in single-thread mode, a base view with its
// framework, the view on it, as the view tests make one) and an overlay
// scene over the view's framework: the animations the scene's overlays ask
// for reach the view's scene animation manager, which card labels find in
// the same table under a key of their own.
TEST(OverlaySceneViewTest, LabelAnimationsReachTheViewsSceneAnimationManager) {
  maptest::QueuedHostProxy host;
  // Adopt takes over the reference the object was created with. An ordinary SmartPtr construction
  // would add one more, and the object would never be released.
  vitrel::SmartPtr<CGLRenderDevice> device = vitrel::SmartPtr<CGLRenderDevice>::Adopt(
      new CGLRenderDevice(0, true, true, nullptr, kVendorOpenGLES3, false, false));
  device->initThreads(&host, kThreadModeProxy, nullptr, orvo_app::CurrentKernelThreadId());
  vitrel::SmartPtr<vitrel::BaseView> base = vitrel::SmartPtr<vitrel::BaseView>::Adopt(new vitrel::BaseView());
  base->GetFramework()->GetStateMachine()->SetupEntries();
  ASSERT_TRUE(base->Init());
  MapViewInitParam param;
  param.engineId = 7;
  param.width = 64;
  param.height = 64;
  param.glThreadId = orvo_app::GetMessageThreadFactory()->currentThreadId();
  // The logic thread gets an id other than the current one, so the view sees this thread as its GL
  // thread and not as its logic thread.
  param.logicThreadId = param.glThreadId + 1;
  DeviceAttr attr;
  MapViewResourceManager resources;
  vitrel::SmartPtr<CMapView> view = vitrel::SmartPtr<CMapView>::Adopt(
      new CMapView(base.Get(), nullptr, &attr, &param, &resources, device->threads().getThreadMessageProxy(),
                   device->frame().getRenderOperator(), nullptr));
  vitrel::Framework* framework = base->GetFramework();

  vitrel::ServiceTable services(framework);
  vitrel::SmartPtr<CMapSceneAnimationManager> manager = services.Find(kSceneAnimationManagerService);
  ASSERT_NE(manager, nullptr);
  // Two keys lead to one and the same manager. The label animation service found below also
  // belongs to it, so one update of the manager drives them all.
  EXPECT_EQ(services.Find(kCardAnimationManagerService).Get(), manager.Get());
  vitrel::SmartPtr<LabelAnimationService> labels = FindLabelAnimationService(framework);
  ASSERT_NE(labels, nullptr) << "the overlay scene finds no label animation service in a real view";
  EXPECT_EQ(labels.Get(), manager->labelAnimations());

  {
    // The scene keeps pointers to the view, mutex and arrays of this block. It is declared after
    // them and shut before the block ends, so it never outlives what it points to.
    scene_test::TestSceneView sceneView;
    qtk::Mutex mutex;
    MapOverlayWrapArray overlays;
    MapOverlayWrapArray store;
    scene_test::BuildInsertionPoints(framework->GetLayoutTree());
    vitrel::SmartPtr<CMapOverlayScene> scene = vitrel::MakeSmart<CMapOverlayScene>(&sceneView);
    scene->Initialize(framework);
    scene->OnStart();
    scene->initOverlayScene(&mutex, &overlays, &store);
    MapOverlayWrap overlay = scene_test::MakeOverlay(0, {1000});
    overlay->setMapView(view.Get());
    overlay->setAutoItemIds(false);
    MapOverlayItemWrap item = CreateOverlayItemByType(kMapOverlayItemTypePoint, 0, true);
    item->setGuid(1);
    overlay->addItem(item);
    {
      qtk::AutoLock lock(&mutex);
      store.push_back(overlay);
      overlays.push_back(overlay);
    }
    // The item's alpha from 1 to 0 over 1000 ms, on the manager's clock.
    int64_t now = 5000;
    // The clock reads `now` by reference, so the test moves time by assigning to it and doesn't
    // depend on real time.
    labels->setClock([&now] { return now; });
    OverlayAttributeAnimationRecord request;
    request.param.kind = kLabelAnimationMove;
    request.param.first[0] = 1.0;
    request.param.first[1] = 0.0;
    request.param.second[0] = 1000.0;
    overlay->getImpl()->addAnimationRequest(1, request);
    vitrel::VisitorParameter visit;
    // The pass that submits the request also fixes its start on the test clock, at 5000. Preparing
    // comes before culling here, as in every pass these tests run by hand.
    scene->OnPrepareCulling(&visit);
    scene->OnCulling(&visit);

    const std::vector<LabelAnimationDescription> playing = labels->playing();
    ASSERT_EQ(playing.size(), 1u);
    EXPECT_EQ(playing[0].kind, kLabelAnimationMove);
    EXPECT_EQ(playing[0].itemId, 1);
    EXPECT_TRUE(scene->needsContinuousRender()) << "frames come while a label animation plays";
    // The view's frame steps the manager, which plays the label animations.
    vitrel::SmartPtr<ItemProperty> alpha = item->getImpl()->getProperty(ItemProperty::kKindAlpha);
    ASSERT_TRUE(alpha);
    now = 5250;
    manager->update();
    // 250 of 1000 ms have passed, so the alpha is 1 - 0.25 = 0.75. At 6000 the full duration is
    // over, and the animation ends at exactly 0.
    EXPECT_NEAR(alpha->getValue(), 0.75f, 1e-4f);
    now = 6000;
    manager->update();
    EXPECT_FLOAT_EQ(alpha->getValue(), 0.0f);
    EXPECT_FALSE(labels->isPlaying());
    // Another pass runs after the animation has ended, and the wish for continuous frames is read
    // after it.
    scene->OnPrepareCulling(&visit);
    scene->OnCulling(&visit);
    EXPECT_FALSE(scene->needsContinuousRender());
    scene->OnShut();
    labels->setClock([] { return int64_t{0}; });  // `now` goes with this block
  }
  // The objects are released in the reverse order of their creation: the view uses the base view
  // and the device's thread proxy and render operator, so it goes first.
  view = nullptr;
  base->Shutdown();
  base = nullptr;
  device = nullptr;
}

TEST(OverlayAnimationTest, RequestKindsBuildTheirDescriptions) {
  std::vector<LabelAnimationTarget> targets = {{1, 0, 0}, {2, 0, 7}};
  // The same description is reused for all the calls. The builder must therefore overwrite what an
  // earlier call left, such as the mode, which goes from 2 to 0, and the keyframes, which are
  // emptied later.
  LabelAnimationDescription d;
  OverlayAttributeAnimationParam track;
  track.kind = 2009;
  track.mode = 2;
  track.scalarList[16] = 5.0;
  track.scalarList[30] = 4.0;
  ASSERT_TRUE(CMapOverlayScene::buildOverlayAnimation(track, targets, &d));
  EXPECT_EQ(d.kind, kLabelAnimationTrack);
  EXPECT_EQ(d.mode, 2);
  EXPECT_DOUBLE_EQ(d.trackValues[0], 5.0);
  // A track value the request doesn't give is filled with -9999, so a missing value can be told
  // from a real 0.
  EXPECT_DOUBLE_EQ(d.trackValues[1], -9999.0);
  EXPECT_EQ(d.trackCount, 4);
  ASSERT_EQ(d.targets.size(), 2u);
  // The first target came in with the value 0 and receives flag 1 and the track count 4, taken
  // from scalarList[30]. The second brought its own value 7 and keeps it, with flag 0.
  EXPECT_EQ(d.targets[0].flags, 1u);
  EXPECT_EQ(d.targets[0].value, 4);
  EXPECT_EQ(d.targets[1].flags, 0u);
  EXPECT_EQ(d.targets[1].value, 7);

  OverlayAttributeAnimationParam frames;
  frames.kind = 2008;
  frames.mode = 7;  // neither 1 nor 2
  frames.arrays[25] = {1, 2};
  frames.arrays[26] = {3, 4};
  frames.arrays[27] = {5, 6};
  frames.arrays[29] = {0.5, 0.25, 9};  // the odd last value has no partner
  frames.scalarMap[24] = 1e-9;         // counts as 0
  ASSERT_TRUE(CMapOverlayScene::buildOverlayAnimation(frames, {}, &d));
  EXPECT_EQ(d.mode, 0);
  // The three arrays are interleaved by index: {1, 2}, {3, 4} and {5, 6} become 1, 3, 5 and then
  // 2, 4, 6. This needs equal lengths, and the call further down shows that a shorter array leaves
  // the list empty.
  EXPECT_EQ(d.keyframes, std::vector<float>({1, 3, 5, 2, 4, 6}));
  EXPECT_FALSE(d.flag);
  ASSERT_EQ(d.floatPairs.size(), 1u);
  frames.arrays[27] = {5};  // lengths differ: no keyframes
  frames.scalarMap[24] = 0.5;
  ASSERT_TRUE(CMapOverlayScene::buildOverlayAnimation(frames, {}, &d));
  EXPECT_TRUE(d.keyframes.empty());
  EXPECT_TRUE(d.flag);

  OverlayAttributeAnimationParam other;
  other.kind = 1001;
  // An unknown kind is reported by the return value. A caller must check it before using the
  // description, because d may still hold the result of an earlier call.
  EXPECT_FALSE(CMapOverlayScene::buildOverlayAnimation(other, {}, &d));
}

TEST_F(OverlaySceneTest, PointStyleOverlaysAreRestyledWhenTheIntegerZoomChanges) {
  MapOverlayWrap a = add(kOverlayTypePointStyle, {1000});
  MapOverlayWrap b = add(kOverlayTypePolylineStyle, {1000});
  MapOverlayWrap plain = add(0, {1000});
  struct Step {
    float zoom;
    bool styleChanged;
    bool restyled;
    bool zoomChanged;
  } steps[] = {
      {14.9f, false, true, true},    // from the start value 0
      {15.1f, false, true, true},    // 14 -> 15
      {15.8f, false, false, false},  // still 15
      {15.8f, true, true, false},    // the style changed
      {15.9f, false, false, false},  // and that was reset
  };
  // The style calls add up over the steps, so this counts the restyles expected so far. A step
  // without a restyle must leave the number unchanged.
  size_t calls = 0;
  for (const Step& s : steps) {
    view.zoom = s.zoom;
    if (s.styleChanged) scene->UpdateState(maco::kSceneOpStyleChanged, nullptr);
    frame();
    for (const MapOverlayWrap& o : {a, b}) {
      ASSERT_EQ(Impl(o)->styleCalls.size(), calls + (s.restyled ? 1 : 0)) << s.zoom;
      if (!s.restyled) continue;
      // The overlay receives the zoom cut down to an integer and not rounded: 14.9 gives 14, while
      // 15.1 and 15.8 both give 15.
      EXPECT_EQ(Impl(o)->styleCalls.back().zoom, 15 - (s.zoom < 15.0f ? 1 : 0));
      EXPECT_EQ(Impl(o)->styleCalls.back().zoomChanged, s.zoomChanged) << s.zoom;
      EXPECT_EQ(Impl(o)->styleCalls.back().styleChanged, s.styleChanged) << s.zoom;
    }
    if (s.restyled) ++calls;
  }
  EXPECT_TRUE(Impl(plain)->styleCalls.empty());
}

TEST_F(OverlaySceneTest, StyleOverlaysThatWantTheFrameSyncGetItOncePerPassWithTheCounterAndPhase) {
  MapOverlayWrap a = add(kOverlayTypePointStyle, {1000});
  MapOverlayWrap b = add(kOverlayTypePolylineStyle, {1000});
  MapOverlayWrap plain = add(0, {1000});
  Impl(plain)->wantsSync = true;  // not a style overlay: never asked
  // Rows: which overlays want it in this pass, then the phase each got
  // (-1: not called).
  struct Pass {
    bool aWants, bWants;
    int32_t aPhase, bPhase;
  } passes[] = {
      {false, false, -1, -1},
      {true, false, kStyleFrameSyncPhaseFirst, -1},
      {true, true, kStyleFrameSyncPhaseSteady, kStyleFrameSyncPhaseFirst},
      {true, true, kStyleFrameSyncPhaseSteady, kStyleFrameSyncPhaseSteady},
      {false, true, -1, kStyleFrameSyncPhaseSteady},
      {true, true, kStyleFrameSyncPhaseFirst, kStyleFrameSyncPhaseSteady},
  };
  for (size_t i = 0; i < sizeof(passes) / sizeof(passes[0]); ++i) {
    const Pass& p = passes[i];
    Impl(a)->wantsSync = p.aWants;
    Impl(b)->wantsSync = p.bWants;
    Impl(a)->syncCalls.clear();
    Impl(b)->syncCalls.clear();
    // The counter is read before the pass so that its step can be checked. It rises by one even
    // when two overlays are synced, and both see the same new value.
    const uint32_t before = scene->getFrameSyncCounter();
    frame();
    for (auto [o, phase] : {std::make_pair(a, p.aPhase), std::make_pair(b, p.bPhase)}) {
      const auto& calls = Impl(o)->syncCalls;
      ASSERT_EQ(calls.size(), phase == -1 ? 0u : 1u) << "pass " << i;
      if (calls.empty()) continue;
      EXPECT_EQ(calls[0].phase, phase) << "pass " << i;
      EXPECT_EQ(calls[0].counter, scene->getFrameSyncCounter()) << "pass " << i;
      EXPECT_EQ(calls[0].counter, before + 1) << "the counter moves once a pass that syncs";
    }
  }
  EXPECT_TRUE(Impl(plain)->syncCalls.empty());
}

TEST_F(OverlaySceneTest, AStyleTheViewReportsRestylesOnceAndShutRemovesTheListener) {
  MapOverlayWrap a = add(kOverlayTypePointStyle, {1000});
  // The first pass restyles because the zoom leaves its start value. Running it beforehand keeps
  // that call out of the count and lets the style report be seen alone.
  frame();
  const size_t before = Impl(a)->styleCalls.size();
  ASSERT_TRUE(view.styleListener);
  view.styleListener->OnStaticStyleChanged(nullptr);
  frame();
  ASSERT_EQ(Impl(a)->styleCalls.size(), before + 1);
  EXPECT_TRUE(Impl(a)->styleCalls.back().styleChanged);
  EXPECT_FALSE(Impl(a)->styleCalls.back().zoomChanged);
  frame();
  // The report was used up by the frame before, so a further frame at the same zoom and style
  // makes no call.
  EXPECT_EQ(Impl(a)->styleCalls.size(), before + 1);
  // The extra shared reference keeps the listener alive after the scene has dropped it from the
  // view, so it can still be called when the scene is gone.
  std::shared_ptr<IStyleListener> kept = view.styleListener;
  scene->OnShut();
  EXPECT_FALSE(view.styleListener);
  // A listener the style framework still holds outlives the scene safely.
  scene = nullptr;
  kept->OnStaticStyleChanged(nullptr);
  // The fixture's member is filled again so that it doesn't end the test as a null pointer. This
  // new scene is not started.
  scene = vitrel::MakeSmart<CMapOverlayScene>(&view);
}

TEST_F(OverlaySceneTest, ParameterChangesReachThePointStyleOverlaysThatAsked) {
  MapOverlayWrap asks = add(kOverlayTypePointStyle, {1000});
  MapOverlayWrap silent = add(kOverlayTypePolylineStyle, {1000});
  MapOverlayWrap other = add(0, {1000});
  Impl(asks)->wantsParameters = true;
  Impl(other)->wantsParameters = true;  // not a point-style overlay
  frame();
  // The listeners are registered during the pass. Of the two overlays that ask, only the one with
  // a style type is counted.
  EXPECT_EQ(scene->getParameterListenerCount(), 1u);
  framework.GetStateMachine()->SetInt(vitrel::kIntStateOverlayParameter, 6);
  // The value arrives within SetInt(), with no frame in between, so the listener runs on the
  // caller's stack.
  EXPECT_EQ(Impl(asks)->parameterValues, std::vector<int32_t>({6}));
  EXPECT_TRUE(Impl(silent)->parameterValues.empty());
  EXPECT_TRUE(Impl(other)->parameterValues.empty());
  // Unbound, the scene stops listening.
  scene->initOverlayScene(nullptr, nullptr, nullptr);
  framework.GetStateMachine()->SetInt(vitrel::kIntStateOverlayParameter, 7);
  EXPECT_EQ(Impl(asks)->parameterValues.size(), 1u);
  scene->initOverlayScene(&mutex, &overlays, &store);
}

// Creates a hook service for every look-up.
class HookCreator : public vitrel::Creator {
 public:
  // The same service is returned each time, with a reference added for the caller. Its batch and
  // record counts therefore run on over all the passes of a test.
  vitrel::RefCounted* Create(uint32_t) override { return service.Get() != nullptr ? AddRef(service.Get()) : nullptr; }
  static vitrel::RefCounted* AddRef(MainMapHookService* s) {
    s->AddRef();
    return s;
  }
  vitrel::SmartPtr<scene_test::RecordingHookService> service = vitrel::MakeSmart<scene_test::RecordingHookService>();
};

TEST_F(OverlaySceneTest, TheHookServiceGetsABatchEveryPassAndRecordsWhenEnabled) {
  vitrel::CreatorRegistry creators;
  vitrel::SmartPtr<HookCreator> creator = vitrel::MakeSmart<HookCreator>();
  creators.Register(kMainMapHookServiceKey, creator.Get());
  // The view keeps a plain pointer to this local registry. It is set back to null at the end of
  // the test, before the registry is destroyed.
  view.creators = &creators;
  MapOverlayWrap own = add(kOverlayTypeOwnPosition, {1000});
  MapOverlayWrap hooked = add(kOverlayTypeHookA, {1000});
  MapOverlayItemWrap deep = CreateOverlayItemByType(kMapOverlayItemTypeDeepInfo, 0, true);
  MapOverlayItemWrap point = CreateOverlayItemByType(kMapOverlayItemTypePoint, 0, true);
  hooked->addItem(deep);
  hooked->addItem(point);
  frame();  // the hook test fails: a batch, no records
  EXPECT_EQ(creator->service->batchCount(), 1);
  EXPECT_TRUE(creator->service->records().empty());
  view.hookEnabled = true;
  frame();
  EXPECT_EQ(creator->service->batchCount(), 2);
  std::vector<MainMapHookRecord> records = creator->service->records();
  // Two of three candidates are recorded: the own-position overlay itself and the deep-info item.
  // The point item of the hooked overlay leaves no record, as its kind is not reported.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].kind, kHookRecordOwnPosition);
  EXPECT_EQ(records[0].ownPosition, 1);
  EXPECT_EQ(records[0].idText, std::to_string(own->getOverlayGuid()));
  EXPECT_EQ(records[1].kind, kHookRecordItem);
  EXPECT_EQ(records[1].idText, std::to_string(deep->getGuid()));
  EXPECT_EQ(records[1].id, -1);
  EXPECT_EQ(records[1].pair[1], 12025);
  // State 242 on: a batch, no records.
  framework.GetStateMachine()->SetBool(vitrel::kBoolStateInStateList, true);
  frame();
  EXPECT_EQ(creator->service->batchCount(), 3);
  EXPECT_EQ(creator->service->records().size(), 2u);
  view.creators = nullptr;
}

TEST_F(OverlaySceneTest, ShutClearsTheArraysAndDetachesEveryStoredOverlay) {
  MapOverlayWrap a = add(0, {1000});
  MapOverlayWrap b = add(0, {20});
  // The culling pass fills the queues first, so the shutdown has to deal with overlays that are
  // still queued. The handles a and b keep the implementations readable afterwards.
  cull();
  scene->OnShut();
  EXPECT_TRUE(overlays.empty());
  EXPECT_TRUE(store.empty());
  EXPECT_EQ(Impl(a)->detachCount, 1);
  EXPECT_EQ(Impl(b)->detachCount, 1);
  EXPECT_EQ(scene->getQueue(Q::kQueueLabelEnd), nullptr);
}

// A point-style item whose display state the test sets.
class HookStyleItem : public MapStyleOverlayItem {
 public:
  HookStyleItem(int32_t code, bool threadSafe) : MapStyleOverlayItem(code, threadSafe) {
    addItemType(kMapOverlayItemTypePointStyle);
  }
  void updateStyleData(const OverlayStyleParam&, bool) override {}
  int32_t getDisplayState() const override { return displayState; }
  int32_t displayState = -1;
};

// The overlay scene over a view's own user parameters (the view the map
// view gives it): the page id and focus feature codes of the filter, the
// hooked map states and the display state of point-style items.
class OverlaySceneUserParameterTest : public ::testing::Test {
 protected:
  // The order matters: the state entries and insertion points exist before the scene starts, and
  // the parameters are bound before the view reads them. The view takes the registry by pointer,
  // so the hook creator can still be registered after the view is made.
  void SetUp() override {
    framework.Init();
    framework.GetStateMachine()->SetupEntries();
    scene_test::BuildInsertionPoints(framework.GetLayoutTree());
    params = vitrel::MakeSmart<CZvMapUserParameter>();
    params->BindFramework(&framework);
    view = std::make_unique<UserParameterOverlaySceneView>(params.Get(), &creators);
    creators.Register(kMainMapHookServiceKey, hooks.Get());
    scene = vitrel::MakeSmart<CMapOverlayScene>(view.get());
    scene->Initialize(&framework);
    scene->OnStart();
    scene->initOverlayScene(&mutex, &overlays, &store);
  }
  void TearDown() override {
    // The scene uses the view, and the view uses the parameters, so they are released in that
    // order. The framework goes last because all of them were bound to it.
    scene->OnShut();
    scene = nullptr;
    view.reset();
    params = nullptr;
    framework.Uninit();
  }
  // The overlay is set up completely before the lock is taken, and then enters the store and the
  // drawn array together under one lock.
  MapOverlayWrap add(int32_t type, const std::string& code) {
    MapOverlayWrap overlay = scene_test::MakeOverlay(type, {1000});
    overlay->setMapView(mapView.Get());
    overlay->setFeatureCode(code);
    qtk::AutoLock lock(&mutex);
    store.push_back(overlay);
    overlays.push_back(overlay);
    return overlay;
  }
  void frame() {
    scene->OnPrepareCulling(&param);
    scene->OnCulling(&param);
    framework.GetLayoutTree()->Layout();
    framework.GetLayoutTree()->EndFrame();
    scene->OnHousekeeping(&param);
  }
  // This is a full pass without the layout step, not a plain query. The queue is searched before
  // EndFrame() because that call empties it, and housekeeping still runs so that the pass is
  // complete.
  bool queued(const MapOverlayWrap& overlay) {
    scene->OnPrepareCulling(&param);
    scene->OnCulling(&param);
    OverlayRenderQueueNode* node = scene->getQueue(CMapOverlayScene::kQueueLabelEnd);
    bool found = false;
    for (size_t i = 0; i < node->getQueuedCount(); ++i) found = found || node->getQueuedAt(i) == overlay;
    framework.GetLayoutTree()->EndFrame();
    scene->OnHousekeeping(&param);
    return found;
  }
  // The state is held in two places, the user parameters and the framework's state machine, and
  // the combined key is a fourth integer state. All are written together, as a reader of one would
  // otherwise see a different mode than a reader of another.
  void setModeTimeState(int32_t mode, int32_t time, int32_t state) {
    MapModeState s;
    s.mapMode = mode;
    s.mapTime = time;
    s.mapState = state;
    params->setMapModeState(s);
    vitrel::StateMachine* states = framework.GetStateMachine();
    states->SetInt(vitrel::kIntStateMapMode, mode);
    states->SetInt(vitrel::kIntStateMapTime, time);
    states->SetInt(vitrel::kIntStateMapState, state);
    states->SetInt(vitrel::kIntStateMapModeTimeState, MapModeTimeStateKey(mode, time, state));
  }

  vitrel::Framework framework;
  vitrel::VisitorParameter param;
  vitrel::SmartPtr<CZvMapUserParameter> params;
  vitrel::CreatorRegistry creators;
  vitrel::SmartPtr<HookCreator> hooks = vitrel::MakeSmart<HookCreator>();
  std::unique_ptr<UserParameterOverlaySceneView> view;
  vitrel::SmartPtr<CMapView> mapView = vitrel::MakeSmart<CMapView>(1);
  qtk::Mutex mutex;
  MapOverlayWrapArray overlays;
  MapOverlayWrapArray store;
  vitrel::SmartPtr<CMapOverlayScene> scene;
};

TEST_F(OverlaySceneUserParameterTest, OnTheMainPageOnlyTheFocusCodesOfTheStatePass) {
  setModeTimeState(0x102, 0, 3);  // the key takes the low 8 bits of the mode
  CZvModeRules::FocusFeatureCodes codes;
  // State 3 has a list with one code, state 4 an empty list and state 5 no entry at all. An empty
  // list and a missing one both leave the filter off, so they don't hide everything.
  codes[(0x02u << 16) | 3u] = {"shown"};
  codes[(0x02u << 16) | 4u] = {};
  params->GetModeRules().SetFocusFeatureCodes(codes);
  MapOverlayWrap listed = add(0, "shown");
  MapOverlayWrap unlisted = add(0, "other");
  MapOverlayWrap own = add(kOverlayTypeOwnPosition, "other");
  struct Row {
    const char* page;
    int32_t state;
    bool unlistedPasses;
  };
  // Of the four rows, only the main page in state 3 filters. The second row keeps that state and
  // changes the page, and the last two keep the page and change the state.
  const Row rows[] = {{CZvModeRules::kMainMapPageId, 3, false},
                      {"P00002", 3, true},
                      {CZvModeRules::kMainMapPageId, 4, true},
                      {CZvModeRules::kMainMapPageId, 5, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.page << " state " << row.state);
    params->GetModeRules().SetPageId(row.page);
    setModeTimeState(0x102, 0, row.state);
    EXPECT_TRUE(queued(listed));
    EXPECT_EQ(row.unlistedPasses, queued(unlisted));
    EXPECT_TRUE(queued(own)) << "the own position always passes";
  }
}

TEST_F(OverlaySceneUserParameterTest, TheHookReportsInHookedStatesAndFocusedPointStylesDayAndNight) {
  MapOverlayWrap hooked = add(kOverlayTypePointStyle, "");
  // The proxy creates its own implementation. The raw pointer into it stays usable because the
  // proxy, and the overlay that holds it, live until the end of the test.
  auto item = vitrel::MakeSmart<MapOverlayItemProxyOf<HookStyleItem>>(0, true);
  HookStyleItem* style = item->impl();
  hooked->addItem(MapOverlayItemWrap(item.Get()));
  style->setItemVisible(true);
  ASSERT_EQ(1, hooked->getImpl()->getItemCount());
  // Hooked: mode 1 in states 0 and 2, by day and by night.
  const std::vector<int32_t> hookedKeys = {MapModeTimeStateKey(1, 0, 0), MapModeTimeStateKey(1, 1, 0),
                                           MapModeTimeStateKey(1, 0, 2), MapModeTimeStateKey(1, 1, 2)};
  struct Row {
    bool hookOn;
    int32_t time, state, displayState;
    size_t records;
  };
  const Row rows[] = {
      {false, 0, 0, 5, 0},  // the hook is off
      {true, 0, 0, 5, 1},   // a hooked state
      {true, 1, 0, 5, 1},   // at night too
      {true, 0, 3, 5, 0},   // a state that is not hooked
      {true, 0, 2, 5, 0},   // hooked, but point styles report in the standard state only
      {true, 0, 0, 0, 0},   // not focused
  };
  // The count starts from the service's current value, so passes run earlier don't matter. It then
  // has to rise by exactly one per row, even with the hook off.
  int32_t batches = hooks->service->batchCount();
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.hookOn << " " << row.time << "/" << row.state << " " << row.displayState);
    params->GetModeRules().SetStateList(row.hookOn, hookedKeys);
    style->displayState = row.displayState;
    setModeTimeState(1, row.time, row.state);
    const size_t before = hooks->service->records().size();
    // The hook being enabled and a record being written are separate matters. In the fifth row,
    // state 2, this is true and yet no record follows; the display state plays no part in it.
    EXPECT_EQ(row.hookOn && row.state != 3, view->IsHookEnabled());
    frame();
    EXPECT_EQ(++batches, hooks->service->batchCount()) << "a batch in every pass";
    EXPECT_EQ(before + row.records, hooks->service->records().size());
  }
}

}  // namespace
}  // namespace veld
