// The overlay scene under concurrent use: host threads create, add, remove
// and re-prioritise overlays through the view's overlays facet while the
// logic thread applies the facet's commands, culls, lays out and purges
// through the scene, which reads the facet's overlay array without the
// facet's mutex: the array changes only where the frame applies commands.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "map_modules/components/map_standard_card_component.h"
#include "map_modules/framework/overlay_scene/map_overlay_scene_plugin.h"
#include "map_modules/framework/overlay_scene/overlay_scene_services.h"
#include "map_modules/framework/overlay_scene/tests/overlay_scene_test_support.h"
#include "map_modules/framework/view/map_view.h"
#include "overlay/core/base_overlay/overlay_host_writes.h"
#include "overlay/core/map_base_style_overlay.h"
#include "overlay/core/tests/overlay_test_support.h"
#include "overlay/navi/facet/map_overlay_factory.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"
#include "overlay/point/lottie/map_lottie_overlay.h"
#include "overlay/point/lottie/map_lottie_overlay_item.h"
#include "overlay/point/map_point_style_overlay.h"
#include "overlay/point/map_point_style_overlay_item.h"
#include "overlay/point/tests/lottie_test_support.h"
#include "platform/tests/wait_until.h"

namespace veld {
namespace {

// A bare view whose overlays facet finds the test's scene.
class SceneMapView : public CMapView {
 public:
  explicit SceneMapView(int32_t engineId) : CMapView(engineId) {}
  IMapOverlaySceneInterface* getOverlayScene() const override { return scene; }
  void RequireMapRender(int32_t) override {}
  IMapOverlaySceneInterface* scene = nullptr;
};

// The view's logic thread for a test's length: each frame the host's
// commands, then the culling and layout passes (inside `around`, which may
// look at what they changed), then the frame's end; counted in `frames`.
// It has run one frame once made; stopped and joined by `finish`.
class FrameDriver {
 public:
  template <typename Around>
  FrameDriver(scene_test::SceneFixture& fixture, CMapOverlaysOperatorImpl* facet, Around around)
      : thread_([this, &fixture, facet, around] {
          while (!stop_.load()) {
            facet->hostCommands().applyPending();
            around([&] {
              fixture.cull();
              fixture.layout();
            });
            fixture.endFrame();
            frames_.fetch_add(1);
          }
        }) {
    engine_test::WaitUntil([&] { return frames_.load() != 0; });
  }
  FrameDriver(scene_test::SceneFixture& fixture, CMapOverlaysOperatorImpl* facet)
      : FrameDriver(fixture, facet, [](auto passes) { passes(); }) {}
  ~FrameDriver() { finish(); }
  // Until `n` more frames have run.
  void waitFrames(int n) {
    const int seen = frames_.load();
    engine_test::WaitUntil([&] { return frames_.load() >= seen + n; });
  }
  void finish() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<int> frames_{0};
  std::thread thread_;
};

TEST(OverlaySceneMtTest, HostThreadsChangeOverlaysWhileTheSceneCullsAndLaysOut) {
  scene_test::SceneFixture fixture;
  CMapOverlaySceneInterfaceImpl face(fixture.scene.Get());
  auto view = vitrel::MakeSmart<SceneMapView>(3);
  view->scene = &face;
  view->createFacets();
  vitrel::SmartPtr<CMapOverlaysOperatorImpl> facet = GetMapOverlaysOperator(view.Get());
  ASSERT_TRUE(facet);
  facet->initOverlayScene();  // the scene now reads the facet's arrays

  std::atomic<bool> stop{false};
  std::atomic<int> frames{0};
  std::atomic<int> changedMidFrame{0};
  std::atomic<int> applied{0};
  std::thread logic([&] {
    while (!stop.load()) {
      // The view's frame step: the host's commands first, then the passes.
      applied.fetch_add(static_cast<int>(facet->hostCommands().applyPending()));
      const std::vector<MapOverlayWrap> before = facet->copyOverlays();
      fixture.cull();
      fixture.layout();
      if (facet->copyOverlays() != before) changedMidFrame.fetch_add(1);
      fixture.endFrame();
      face.getTopPriorityOverlay();
      face.needsContinuousRender();
      frames.fetch_add(1);
    }
  });
  // The host calls below queue once the logic thread drives the queue.
  engine_test::WaitUntil([&] { return frames.load() != 0; });
  auto host = [&](int seed) {
    std::vector<MapOverlayWrap> mine;
    for (int round = 0; round < 150; ++round) {
      MapOverlayWrap overlay = facet->createOverlay(kMapOverlayTypeDefault, true);
      overlay->setOverlayPriority((round + seed) % 2 == 0 ? 20 : 1000, round);
      facet->addOverlay(overlay);
      mine.push_back(overlay);
      if (mine.size() > 4) {
        facet->removeOverlay(mine.front());
        mine.erase(mine.begin());
      }
      mine.back()->setOverlayPriority(round % 3 == 0 ? 65535 : 120, seed);
      facet->sortOverlays();
      if (round % 10 == 0) face.resetQueues();
    }
    for (const MapOverlayWrap& overlay : mine) facet->removeOverlay(overlay);
  };
  std::thread a(host, 0);
  std::thread b(host, 1);
  a.join();
  b.join();
  engine_test::WaitUntil([&] { return facet->hostCommands().pendingCount() == 0; });
  // A host's last removal asks for a purge while the host still holds its
  // handles, and the logic thread may purge before they go; the facet's next
  // removal would ask again: ask here, now that nobody holds them.
  face.requestStorePurge();
  // Let the scene see the end state at least once.
  const int seen = frames.load();
  engine_test::WaitUntil([&] { return frames.load() >= seen + 2; });
  stop.store(true);
  logic.join();
  facet->hostCommands().stop();
  // Every add, remove and sort of both hosts was a command of a frame.
  EXPECT_GE(applied.load(), 2 * (150 + 150 + 150));
  EXPECT_EQ(changedMidFrame.load(), 0);
  EXPECT_EQ(facet->getOverlayCount(), 0);
  // Every removed overlay that nobody holds any more has been purged.
  EXPECT_EQ(facet->getStoredOverlayCount(), 0u);
  // The scene lets go of the facet's arrays before the facet goes.
  fixture.scene->initOverlayScene(nullptr, nullptr, nullptr);
  view->scene = nullptr;
}

// While frames run, a host's add, sort and remove return at once without
// touching the array; the next frame applies them in posting order, before
// its culling pass, which then queues the overlay.
TEST(OverlaySceneMtTest, HostChangesWaitForTheNextFrameAndApplyInOrder) {
  scene_test::SceneFixture fixture;
  CMapOverlaySceneInterfaceImpl face(fixture.scene.Get());
  auto view = vitrel::MakeSmart<SceneMapView>(4);
  view->scene = &face;
  view->createFacets();
  vitrel::SmartPtr<CMapOverlaysOperatorImpl> facet = GetMapOverlaysOperator(view.Get());
  ASSERT_TRUE(facet);
  facet->initOverlayScene();

  // The logic thread runs one frame per permit and reports what it saw.
  std::mutex mutex;
  std::condition_variable changed;
  int permits = 1;
  int framesDone = 0;
  bool stop = false;
  std::vector<size_t> countAfterApply;
  std::vector<size_t> queuedAtPolygonEnd;
  std::thread logic([&] {
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return permits > 0 || stop; });
        if (stop) return;
        --permits;
      }
      facet->hostCommands().applyPending();
      const size_t count = static_cast<size_t>(facet->getOverlayCount());
      fixture.cull();
      const size_t queued = fixture.queued(CMapOverlayScene::kQueuePolygonEnd);
      fixture.layout();
      fixture.endFrame();
      std::lock_guard<std::mutex> lock(mutex);
      countAfterApply.push_back(count);
      queuedAtPolygonEnd.push_back(queued);
      ++framesDone;
      changed.notify_all();
    }
  });
  auto runFrame = [&] {
    std::unique_lock<std::mutex> lock(mutex);
    const int target = framesDone + 1;
    ++permits;
    changed.notify_all();
    changed.wait(lock, [&] { return framesDone >= target; });
  };
  auto waitFrames = [&](int n) {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return framesDone >= n; });
  };
  waitFrames(1);  // the logic thread drives the queue from now on

  MapOverlayWrap low = facet->createOverlay(kMapOverlayTypeDefault, true);
  MapOverlayWrap high = facet->createOverlay(kMapOverlayTypeDefault, true);
  low->setOverlayPriority(20, 1);
  high->setOverlayPriority(20, 2);
  facet->addOverlay(high);
  facet->addOverlay(low);
  EXPECT_EQ(facet->getOverlayCount(), 0);  // queued, not applied
  EXPECT_EQ(facet->hostCommands().pendingCount(), 2u);
  runFrame();
  ASSERT_EQ(facet->getOverlayCount(), 2);
  EXPECT_EQ(facet->getOverlayAt(0), low);
  EXPECT_EQ(facet->getOverlayAt(1), high);

  // Re-prioritised in place, then sorted and one removed: one frame applies
  // both in order.
  low->setOverlayPriority(20, 3);
  facet->sortOverlays();
  facet->removeOverlay(high);
  EXPECT_EQ(facet->getOverlayAt(0), low);  // the sort has not run yet
  runFrame();
  ASSERT_EQ(facet->getOverlayCount(), 1);
  EXPECT_EQ(facet->getOverlayAt(0), low);

  {
    std::lock_guard<std::mutex> lock(mutex);
    stop = true;
    changed.notify_all();
  }
  logic.join();
  facet->hostCommands().stop();
  // Each frame culled what its own commands left: nothing, both, the one.
  ASSERT_EQ(countAfterApply.size(), 3u);
  EXPECT_EQ(countAfterApply, (std::vector<size_t>{0, 2, 1}));
  EXPECT_EQ(queuedAtPolygonEnd, (std::vector<size_t>{0, 2, 1}));
  fixture.scene->initOverlayScene(nullptr, nullptr, nullptr);
  view->scene = nullptr;
}

using overlay_test::FinishesWhileAHostHoldsTheOverlaysLock;

// The frame-rate controller asks the overlays every logic frame: once the
// scene has culled, the answer is the word the pass published, so a host
// thread holding the overlays' lock meanwhile does not hold the frame up.
TEST(OverlaySceneMtTest, TheFrameRateRequestIsAnsweredWhileAHostHoldsTheOverlaysLock) {
  scene_test::SceneFixture fixture;
  CMapOverlaySceneInterfaceImpl face(fixture.scene.Get());
  auto view = vitrel::MakeSmart<lottie_test::LottieTestView>();
  view->scene = &face;
  view->createFacets();
  vitrel::SmartPtr<CMapOverlaysOperatorImpl> facet = GetMapOverlaysOperator(view.Get());
  ASSERT_TRUE(facet);
  facet->initOverlayScene();

  // A showing 30 fps animation.
  MapOverlayWrap overlay = facet->createOverlay(kMapOverlayTypeLottie, true);
  auto item = vitrel::MakeSmart<MapLottieOverlayItemProxy>(1, true);
  ASSERT_TRUE(overlay->addItem(item));
  item->setScreenPos(true);
  item->setAnimationPosition(100.0, 100.0, 0.0);
  static_cast<MapLottieOverlayProxy*>(overlay.Get())->setLottieJson(lottie_test::kAnimation64x32);
  vitrel::LayoutParameter parameter;
  overlay->getImpl()->Layout(&parameter);
  ASSERT_TRUE(item->isShowing());
  facet->addOverlay(overlay);
  fixture.cull();

  int32_t rate = 0, reason = 0;
  bool asks = false;
  EXPECT_TRUE(
      FinishesWhileAHostHoldsTheOverlaysLock(facet.Get(), [&] { asks = facet->getFpsRequest(&rate, &reason); }));
  EXPECT_TRUE(asks);
  EXPECT_EQ(30, rate);
  EXPECT_EQ(kMapOverlayTypeLottie, reason);

  facet->removeOverlay(overlay);
  overlay->clearAll();
  fixture.scene->initOverlayScene(nullptr, nullptr, nullptr);
  view->scene = nullptr;
}

// A showing lottie overlay of `items` items in the facet's array, laid out
// once so that the scene's culling pass queues it.
MapOverlayWrap AddShowingLottieOverlay(CMapOverlaysOperatorImpl* facet, int items) {
  MapOverlayWrap overlay = facet->createOverlay(kMapOverlayTypeLottie, true);
  for (int i = 0; i < items; ++i) {
    auto item = vitrel::MakeSmart<MapLottieOverlayItemProxy>(i + 1, true);
    overlay->addItem(item);
    item->setScreenPos(true);
    item->setAnimationPosition(100.0 + 10.0 * i, 100.0, 0.0);
  }
  static_cast<MapLottieOverlayProxy*>(overlay.Get())->setLottieJson(lottie_test::kAnimation64x32);
  vitrel::LayoutParameter parameter;
  overlay->getImpl()->Layout(&parameter);
  facet->addOverlay(overlay);
  return overlay;
}

// The frame's passes read the overlays and their items as their one
// writer: culling, layout and housekeeping finish while a host thread holds
// the overlays lock (a frame that took the lock per overlay would wait for
// the host, which gives up only after a long wait, and fail).
TEST(OverlaySceneMtTest, TheFramePassesRunWhileAHostHoldsTheOverlaysLock) {
  scene_test::SceneFixture fixture;
  CMapOverlaySceneInterfaceImpl face(fixture.scene.Get());
  auto view = vitrel::MakeSmart<lottie_test::LottieTestView>();
  view->scene = &face;
  view->createFacets();
  vitrel::SmartPtr<CMapOverlaysOperatorImpl> facet = GetMapOverlaysOperator(view.Get());
  ASSERT_TRUE(facet);
  facet->initOverlayScene();
  MapOverlayWrap overlay = AddShowingLottieOverlay(facet.Get(), 4);
  MapBaseOverlay* impl = OverlayImpl(overlay);
  ASSERT_TRUE(impl->getItemAt(0)->isShowing());

  int32_t topType = 0;
  EXPECT_TRUE(FinishesWhileAHostHoldsTheOverlaysLock(facet.Get(), [&] {
    fixture.cull();
    fixture.layout();
    fixture.endFrame();
    const OverlayTopPriority* top = face.getTopPriorityOverlay();
    topType = top != nullptr ? top->type : 0;
  }));
  // The culling pass walked the overlay's items.
  EXPECT_EQ(kMapOverlayTypeLottie, topType);
  EXPECT_TRUE(impl->getItemAt(3)->isShowing());

  facet->removeOverlay(overlay);
  overlay->clearAll();
  fixture.scene->initOverlayScene(nullptr, nullptr, nullptr);
  view->scene = nullptr;
}

// What the frame's passes write, they write under the overlays lock: the
// item order that the layout re-sorts when a host's command asked for it
// is read whole by a host thread walking the items under the lock, frame
// after frame.
TEST(OverlaySceneMtTest, TheLayoutsWritesMeetTheHostsLockedReadsWhole) {
  constexpr int kItems = 6;
  constexpr int kRounds = 1000;
  scene_test::SceneFixture fixture;
  CMapOverlaySceneInterfaceImpl face(fixture.scene.Get());
  auto view = vitrel::MakeSmart<lottie_test::LottieTestView>();
  view->scene = &face;
  view->createFacets();
  vitrel::SmartPtr<CMapOverlaysOperatorImpl> facet = GetMapOverlaysOperator(view.Get());
  ASSERT_TRUE(facet);
  facet->initOverlayScene();
  MapOverlayWrap overlay = AddShowingLottieOverlay(facet.Get(), kItems);
  MapBaseOverlay* impl = OverlayImpl(overlay);
  struct Trigger : IOverlaySortTrigger {
    void onSortRequested(int32_t) override {}
  } trigger;

  FrameDriver driver(fixture, facet.Get());
  int incomplete = 0;
  for (int round = 0; round < kRounds; ++round) {
    // A command of the view: a new priority for one item and a re-sort at
    // the next layout.
    MapOverlayItemWrap moved = impl->getItemAt(round % kItems);
    facet->hostCommands().post([impl, moved, round, &trigger] {
      moved->setItemCode((round * 7) % 50);
      impl->ItemOrder().attachSortTrigger(&trigger, round);
    });
    // The host's walk of the list under the lock sees every item once.
    facet->lockOverlays();
    int found = 0;
    for (int32_t i = 0; i < kItems; ++i) {
      MapOverlayItemWrap item = impl->getItemAt(i);
      if (item && impl->indexOf(item) == i) ++found;
    }
    facet->unlockOverlays();
    if (found != kItems) ++incomplete;
  }
  driver.waitFrames(2);
  driver.finish();
  facet->hostCommands().stop();
  EXPECT_EQ(0, incomplete);
  EXPECT_EQ(0u, facet->hostCommands().pendingCount());

  facet->removeOverlay(overlay);
  overlay->clearAll();
  fixture.scene->initOverlayScene(nullptr, nullptr, nullptr);
  view->scene = nullptr;
}

// A host's attribute animations of an overlay's items are commands of the
// view: the culling pass forwards and drains the requests as their one
// writer while a host thread starts animations of the same items; a stop
// the host waits for sees every start it posted before, so each start is
// stopped exactly once (by the next start of its item, or by the stop).
TEST(OverlaySceneMtTest, HostAnimationRequestsApplyOnTheLogicThreadInPostingOrder) {
  constexpr int32_t kItems = 4;
  constexpr int kRounds = 400;
  scene_test::SceneFixture fixture;
  auto service = vitrel::MakeSmart<scene_test::RecordingLabelAnimationService>();
  vitrel::ServiceTable(&fixture.framework).Add(kLabelAnimationService, service.Get());
  CMapOverlaySceneInterfaceImpl face(fixture.scene.Get());
  auto view = vitrel::MakeSmart<SceneMapView>(4);
  view->scene = &face;
  view->createFacets();
  vitrel::SmartPtr<CMapOverlaysOperatorImpl> facet = GetMapOverlaysOperator(view.Get());
  ASSERT_TRUE(facet);
  facet->initOverlayScene();
  MapOverlayWrap overlay = facet->createOverlay(kMapOverlayTypeDefault, true);
  overlay->setAutoItemIds(false);
  std::vector<MapOverlayItemWrap> items;
  for (int32_t id = 1; id <= kItems; ++id) {
    MapOverlayItemWrap item = CreateOverlayItemByType(kMapOverlayItemTypePoint, 0, true);
    item->setGuid(id);
    overlay->addItem(item);
    items.push_back(item);
  }
  facet->addOverlay(overlay);
  MapBaseOverlay* impl = OverlayImpl(overlay);

  std::atomic<int> changedMidFrame{0};
  FrameDriver driver(fixture, facet.Get(), [&](auto passes) {
    const size_t before = impl->AnimationRequests().getAnimationRequests().size();
    passes();
    if (impl->AnimationRequests().getAnimationRequests().size() != before) changedMidFrame.fetch_add(1);
  });
  OverlayAttributeAnimationParam param;
  param.kind = 1000;
  int posted = 0;
  for (int round = 0; round < kRounds; ++round) {
    param.first[0] = round;
    if (items[round % kItems]->getImpl()->Animations().addAttributeAnimation(param) != 0) ++posted;
  }
  int stoppedByHost = 0;
  for (const MapOverlayItemWrap& item : items) {
    if (item->getImpl()->Animations().stopAttributeAnimation()) ++stoppedByHost;
    EXPECT_FALSE(item->getImpl()->Animations().stopAttributeAnimation()) << "a second stop finds nothing";
  }
  driver.waitFrames(2);
  driver.finish();
  facet->hostCommands().stop();
  EXPECT_EQ(kRounds, posted);
  EXPECT_EQ(kItems, stoppedByHost);
  EXPECT_EQ(0, changedMidFrame.load());
  EXPECT_TRUE(impl->AnimationRequests().getAnimationRequests().empty());
  EXPECT_EQ(static_cast<size_t>(kRounds), service->stopped().size());
  EXPECT_GE(service->added().size(), 1u);
  EXPECT_LE(service->added().size(), static_cast<size_t>(kRounds));

  facet->removeOverlay(overlay);
  overlay->clearAll();
  vitrel::ServiceTable(&fixture.framework).Remove(kLabelAnimationService);
  fixture.scene->initOverlayScene(nullptr, nullptr, nullptr);
  view->scene = nullptr;
}

// A point style overlay's cluster group adds and removes its result item:
// a command of the view, so the culling pass's frame sync and the layout
// walk the items as their one writer while a host thread regroups, and a
// host reads the stamps the frame sync writes and asks the cluster state.
TEST(OverlaySceneMtTest, ClusterGroupsOfAHostMeetTheFrameSyncAsCommands) {
  constexpr int kRounds = 300;
  scene_test::SceneFixture fixture;
  CMapOverlaySceneInterfaceImpl face(fixture.scene.Get());
  auto view = vitrel::MakeSmart<SceneMapView>(5);
  view->scene = &face;
  view->createFacets();
  vitrel::SmartPtr<CMapOverlaysOperatorImpl> facet = GetMapOverlaysOperator(view.Get());
  ASSERT_TRUE(facet);
  facet->initOverlayScene();
  StyleFrameSync::SetEnabled(true);
  MapOverlayWrap overlay = facet->createOverlay(kMapOverlayTypePointStyle, true);
  overlay->setOverlayPriority(kPointStyleFrameSyncMinPriority, 0);
  facet->addOverlay(overlay);
  auto* style = static_cast<MapPointStyleOverlay*>(OverlayImpl(overlay));

  std::atomic<int> changedMidFrame{0};
  FrameDriver driver(fixture, facet.Get(), [&](auto passes) {
    const MapOverlayItemWrap before = style->getItemAt(0);
    passes();
    if (style->getItemAt(0) != before) changedMidFrame.fetch_add(1);
  });
  ClusterGroupConfig config;
  uint32_t lastStamp = 0;
  int stampsBackwards = 0;
  int staleStates = 0;
  for (int round = 0; round < kRounds; ++round) {
    config.resultItemData.guid = 500 + round % 2;  // a new result item each round
    style->setClusterGroup(config);
    // Asked after the group's command: the frame that answers applied it.
    if (style->getClusterState().config.resultItemData.guid != config.resultItemData.guid) ++staleStates;
    MapOverlayItemWrap result = style->getItemAt(0);
    if (auto* point = result ? dynamic_cast<MapPointStyleOverlayItem*>(result->getImpl()) : nullptr) {
      uint32_t stamp = 0;
      bool first = false;
      point->getFrameStamp(stamp, first);
      if (stamp != 0 && stamp < lastStamp) ++stampsBackwards;
      if (stamp != 0) lastStamp = stamp;
    }
  }
  engine_test::WaitUntil([&] { return facet->hostCommands().pendingCount() == 0; });
  driver.waitFrames(2);
  driver.finish();
  facet->hostCommands().stop();
  StyleFrameSync::SetEnabled(false);
  EXPECT_EQ(0, changedMidFrame.load());
  EXPECT_EQ(0, stampsBackwards);
  EXPECT_EQ(0, staleStates);
  // The last round's result item alone, stamped by the frames after it.
  ASSERT_EQ(1, style->getItemCount());
  MapOverlayItemWrap result = style->getItemById(500 + (kRounds - 1) % 2);
  ASSERT_TRUE(result);
  uint32_t stamp = 0;
  bool first = false;
  static_cast<MapPointStyleOverlayItem*>(result->getImpl())->getFrameStamp(stamp, first);
  EXPECT_GT(stamp, 0u);

  facet->removeOverlay(overlay);
  overlay->clearAll();
  fixture.scene->initOverlayScene(nullptr, nullptr, nullptr);
  view->scene = nullptr;
}

// A point style item's card record, style state and position are commands
// of the view: the frame's culling and layout read the card as its one
// writer, taking no item lock, while a host thread changes the card and
// reads it back through the getters.
TEST(OverlaySceneMtTest, PointStyleCardChangesOfAHostAreCommandsOfTheFrame) {
  constexpr int kRounds = 300;
  scene_test::SceneFixture fixture;
  CMapOverlaySceneInterfaceImpl face(fixture.scene.Get());
  auto view = vitrel::MakeSmart<lottie_test::LottieTestView>();
  view->scene = &face;
  view->createFacets();
  vitrel::SmartPtr<CMapOverlaysOperatorImpl> facet = GetMapOverlaysOperator(view.Get());
  ASSERT_TRUE(facet);
  facet->initOverlayScene();
  MapOverlayWrap overlay = facet->createOverlay(kMapOverlayTypePointStyle, true);
  auto proxy = vitrel::MakeSmart<MapPointStyleOverlayItemProxy>(0, true);
  ASSERT_TRUE(overlay->addItem(MapOverlayItemWrap(proxy)));
  facet->addOverlay(overlay);
  MapPointStyleOverlayItem* item = proxy->impl();

  FrameDriver driver(fixture, facet.Get());
  int unknownPositions = 0;
  for (int round = 0; round < kRounds; ++round) {
    PointStyleRecord record;
    record.width = 40 + round % 2;
    record.height = 20;
    record.templateText = "poi_card";
    record.lon = 116.0 + round % 2;
    record.lat = 39.0;
    item->setStyleData(record);
    item->updateStyleState(round % 3);
    item->updatePosition(116.0 + round % 2, 39.0, 0.0);
    (void)item->getCardStyleId();
    Coord3D<double> at;
    item->getPosition(at, kOverlayCoordLonLat, false);
    // Untouched (0) before the first record's card.
    if (!(at.x == 0.0 || at.x == 116.0 || at.x == 117.0)) ++unknownPositions;
  }
  engine_test::WaitUntil([&] { return facet->hostCommands().pendingCount() == 0; });
  driver.waitFrames(2);
  driver.finish();
  facet->hostCommands().stop();
  EXPECT_EQ(0, unknownPositions);
  // The last round's record and position, applied in posting order.
  ASSERT_NE(nullptr, item->getCardComponent());
  const CardItemRecord* card = item->getCardComponent()->getCardItem();
  ASSERT_NE(nullptr, card);
  EXPECT_EQ(40 + (kRounds - 1) % 2, card->width);
  Coord3D<double> at;
  item->getPosition(at, kOverlayCoordLonLat, false);
  EXPECT_EQ(116.0 + (kRounds - 1) % 2, at.x);

  facet->removeOverlay(overlay);
  overlay->clearAll();
  fixture.scene->initOverlayScene(nullptr, nullptr, nullptr);
  view->scene = nullptr;
}

// Before any frame drives the queue a host's command applies on its own
// thread under the queue's lock, which comes before the overlays mutex. A
// host holding the overlays lock (lockOverlays) that writes an overlay
// meanwhile applies the write at once under the mutex it holds: it would
// otherwise wait for the queue's lock, held by another host whose inline
// command waits for the overlays mutex (a deadlock). Both forms of a write.
TEST(OverlaySceneMtTest, AHostHoldingTheOverlaysLockWritesWhileAnotherHostsCommandWaitsForTheLock) {
  const struct {
    const char* form;
    bool ask;
  } cases[] = {{"submit", false}, {"ask", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.form);
    auto view = vitrel::MakeSmart<SceneMapView>(7);
    view->createFacets();
    vitrel::SmartPtr<CMapOverlaysOperatorImpl> facet = GetMapOverlaysOperator(view.Get());
    ASSERT_TRUE(facet);
    MapOverlayWrap overlay = facet->createOverlay(kMapOverlayTypeDefault, true);
    facet->addOverlay(overlay);
    ASSERT_EQ(1, facet->getOverlayCount());
    MapBaseOverlay* impl = OverlayImpl(overlay);

    bool wrote = false;
    overlay_test::WriteWhileAnotherHostsCommandWaitsForTheOverlaysLock(facet.Get(), c.form, [&] {
      if (c.ask) AskOverlayWrite(*impl, [&] { wrote = true; });
      else SubmitOverlayWrite(*impl, [&] { wrote = true; });
    });
    EXPECT_TRUE(wrote);
    facet->removeOverlay(overlay);
  }
}

// The services' one writer is the logic thread: it plays label animations
// and builds hook batches without a lock while a host thread reads what
// they publish. The host sees whole batches only (each batch's texts carry
// its own number, all of them, or none before the first), batch counts that
// never fall, and playing counts within what was added.
TEST(OverlaySceneMtTest, HostThreadsReadTheServicesWhileTheLogicThreadWritesThem) {
  constexpr int kPasses = 2000;
  constexpr int kRecords = 6;
  MainMapHookService hooks;
  auto labels = vitrel::MakeSmart<LabelAnimationService>();
  int64_t now = 0;
  labels->setClock([&now] { return now; });
  vitrel::SmartPtr<ItemProperty> alpha = vitrel::MakeSmart<ItemProperty>(ItemProperty::kKindAlpha, 1.0f);
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::atomic<int> fell{0};
  std::atomic<int> overCount{0};
  std::atomic<int> reads{0};

  std::thread host([&] {
    int32_t lastBatch = 0;
    while (!done.load(std::memory_order_acquire) || reads.load() < 10) {
      const int32_t batch = hooks.batchCount();
      if (batch < lastBatch) fell.fetch_add(1);
      lastBatch = batch;
      const std::vector<std::string> texts = hooks.texts();
      if (!texts.empty()) {
        const size_t mark = texts[0].find("\"x\":");
        const std::string first = texts[0].substr(mark, texts[0].find(',', mark) - mark);
        bool whole = texts.size() == static_cast<size_t>(kRecords);
        for (const std::string& t : texts) whole = whole && t.find(first) != std::string::npos;
        if (!whole) torn.fetch_add(1);
      }
      if (labels->playingCount() > 1) overCount.fetch_add(1);
      reads.fetch_add(1);
    }
  });

  for (int pass = 1; pass <= kPasses; ++pass) {
    hooks.beginBatch();
    for (int r = 0; r < kRecords; ++r) {
      MainMapHookRecord record;
      record.idText = std::to_string(r + 1);
      record.position[0] = pass;
      record.kind = kHookRecordItem;
      hooks.add(record);
    }
    LabelAnimationDescription d;
    d.kind = kLabelAnimationMove;
    d.first[0] = 0.0f;
    d.first[1] = 1.0f;
    d.second[0] = 50.0f;
    d.itemId = 1;
    d.targets.push_back({kLabelAnimationTargetProperty, kLabelAnimationTargetWritten, ItemProperty::kKindAlpha});
    d.properties.push_back(alpha);
    if (pass % 7 == 0) EXPECT_TRUE(labels->add(d));
    now += 16;
    labels->step();
  }
  done.store(true, std::memory_order_release);
  host.join();
  EXPECT_EQ(0, torn.load());
  EXPECT_EQ(0, fell.load());
  EXPECT_EQ(0, overCount.load());
  EXPECT_EQ(kPasses, hooks.batchCount());
  ASSERT_EQ(static_cast<size_t>(kRecords), hooks.texts().size());
  EXPECT_NE(std::string::npos, hooks.texts()[0].find("\"x\":" + std::to_string(kPasses - 1) + ".000000"))
      << "the last whole batch: " << hooks.texts()[0];
}

}  // namespace
}  // namespace veld
