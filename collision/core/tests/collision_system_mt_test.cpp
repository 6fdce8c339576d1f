// The collision system on its worker: a scripted scene of two mediators
// pass after pass, posters on four threads while passes run, and systems and
// mediators that go while a pass runs.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

#include "collision/core/collision_system.h"
#include "collision/core/tests/collision_system_support.h"
#include "map_base/core/keys/frame_context.h"
#include "render/framework/render_view.h"
#include "render/math/camera.h"

namespace veld {
namespace collision {
namespace {

using testing::groupItem;
using testing::layerDefinition;
using testing::PoolFramework;
using testing::ResultMediator;
using testing::viewParam;
using testing::waitUntil;

// Holds the pass that calls it until opened.
class GateProxy : public MapCollisionProxy {
 public:
  void executeCollision(const MapCollisionParam&, const LayerDefinitionMapMap&, ICollisionItemPtrVector&) override {
    m_gate.Enter();
  }
  bool waitInside() { return m_gate.WaitInside(1); }
  void open() { m_gate.Open(); }

 private:
  tasktest::Gate m_gate;
};

// Runs a task on the system's thread and waits until it ran: everything
// posted before it has been applied.
bool settle(MapCollisionSystemImpl& system) {
  auto done = std::make_shared<std::atomic<bool>>(false);
  if (!system.collisionThread()->addTask(
          makeCollisionTask(kCollisionTaskEmpty, kCollisionTaskItems, system.guid(), [done] { done->store(true); }))) {
    return false;
  }
  return waitUntil([&] { return done->load(); });
}

class CollisionWorkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    system = std::make_unique<MapCollisionSystem>(0, false);
    system->setFramework(pool.framework());
    system->addMediator(&labels);
    system->addMediator(&overlays);
    // The overlays own the global group; the labels' layer collides with it.
    MapCollisionLayerDefinition labelLayer = layerDefinition(1, 2, 1.0f);
    labelLayer.collisionSets = 0x13;
    overlays.addLayerDefinition(layerDefinition(kCollisionGlobalGroupId, 3, 5.0f));
    labels.addLayerDefinition(labelLayer);
    system->setThreadEnabled(true);
  }
  void TearDown() override { system.reset(); }

  PoolFramework pool;
  ResultMediator labels;
  ResultMediator overlays;
  std::unique_ptr<MapCollisionSystem> system;
};

void addItems(MapCollisionMediator& m, ICollisionItemPtrVector items) { m.addCollisionItems(items); }

void removeItem(MapCollisionMediator& m, uint32_t groupId, uint32_t layerId, uint64_t id) {
  MapCollisionIdentity gone;
  gone.groupId = groupId;
  gone.layerId = layerId;
  gone.itemId = id;
  m.removeCollisionItems({gone});
}

TEST_F(CollisionWorkerTest, AScriptedTwoMediatorSceneGivesItsTablePassAfterPass) {
  using Table = std::map<uint64_t, int>;
  struct Step {
    const char* what;
    std::function<void()> changes;
    Table labels, overlays;
  };
  const uint32_t g = kCollisionGlobalGroupId;
  const Step steps[] = {
      {"an overlay covers the first label",
       [&] {
         addItems(labels, {groupItem(1, 2, 1, 100, 100), groupItem(1, 2, 2, 300, 100)});
         addItems(overlays, {groupItem(g, 3, 11, 105, 100)});
       },
       {{1, 0}, {2, 1}},
       {{11, 1}}},
      {"the overlay goes", [&] { removeItem(overlays, g, 3, 11); }, {{1, 1}, {2, 1}}, {}},
      {"a stronger label beside the second, a far overlay",
       [&] {
         addItems(labels, {groupItem(1, 2, 3, 305, 100, 20, 20, 9)});
         addItems(overlays, {groupItem(g, 3, 12, 500, 500)});
       },
       {{1, 1}, {2, 0}, {3, 1}},
       {{12, 1}}},
      {"the labels' group inactive: reported as last shown",
       [&] { labels.setGroupActive(1, false); },
       {{1, 1}, {2, 1}, {3, 1}},
       {{12, 1}}},
      {"active again", [&] { labels.setGroupActive(1, true); }, {{1, 1}, {2, 0}, {3, 1}}, {{12, 1}}},
  };
  auto table = [](ResultMediator& m) {
    std::lock_guard<std::mutex> lock(m.mutex);
    Table t;
    for (const auto& r : m.last) t[r.first] = r.second.shown ? 1 : 0;
    return t;
  };
  int passes = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.changes();
    // The same table pass after pass.
    for (int again = 0; again < 3; ++again) {
      system->execute(viewParam(800, 600));
      ++passes;
      ASSERT_TRUE(labels.waitDeliveries(passes));
      ASSERT_TRUE(settle(*system->impl()));
      EXPECT_EQ(table(labels), step.labels);
      if (!step.overlays.empty()) {
        ASSERT_EQ(overlays.deliveryCount(), passes);
        EXPECT_EQ(table(overlays), step.overlays);
      }
    }
  }
}

// Each poster adds item k and removes item k - 1 of its own, so that in
// order only its last item stays, and never more than two are in the
// registry.
TEST_F(CollisionWorkerTest, FourPostersThroughTwoMediatorsWhilePassesRun) {
  constexpr int kPosts = 300;
  std::atomic<int> maxPerPoster{0};
  std::atomic<bool> posting{true};
  auto watch = [&](const std::vector<MapCollisionResult>& results) {
    std::map<uint64_t, int> perPoster;
    for (const MapCollisionResult& r : results) ++perPoster[r.identity.itemId >> 32];
    for (const auto& p : perPoster) {
      int seen = maxPerPoster.load();
      while (p.second > seen && !maxPerPoster.compare_exchange_weak(seen, p.second)) {
      }
    }
  };
  struct Watcher : IMapCollisionListener {
    std::function<void(const std::vector<MapCollisionResult>&)> fn;
    std::atomic<int> calls{0};
    void onCollisionResult(const std::vector<MapCollisionResult>& results) override {
      ++calls;
      fn(results);
    }
  } labelWatch, overlayWatch;
  labelWatch.fn = watch;
  overlayWatch.fn = watch;
  labels.addResultListener(&labelWatch);
  overlays.addResultListener(&overlayWatch);

  std::vector<std::thread> posters;
  for (uint64_t t = 1; t <= 4; ++t) {
    posters.emplace_back([&, t] {
      ResultMediator& m = t <= 2 ? labels : overlays;
      const uint32_t group = t <= 2 ? 1u : kCollisionGlobalGroupId;
      const uint32_t layer = t <= 2 ? 2u : 3u;
      for (uint64_t k = 1; k <= kPosts; ++k) {
        const uint64_t id = (t << 32) | k;
        const float x = static_cast<float>((t * 97 + k * 13) % 700);
        addItems(m, {groupItem(group, layer, id, x, static_cast<float>(t * 100))});
        if (k > 1) removeItem(m, group, layer, id - 1);
      }
    });
  }
  std::thread passer([&] {
    while (posting.load()) {
      system->execute(viewParam(800, 600));
      std::this_thread::yield();
    }
  });
  for (std::thread& t : posters) t.join();
  posting = false;
  passer.join();
  system->execute(viewParam(800, 600));
  ASSERT_TRUE(settle(*system->impl()));

  EXPECT_GT(labelWatch.calls.load(), 0);
  EXPECT_LE(maxPerPoster.load(), 2);
  for (uint64_t t = 1; t <= 4; ++t) {
    SCOPED_TRACE(t);
    const ResultMediator& m = t <= 2 ? labels : overlays;
    const uint32_t group = t <= 2 ? 1u : kCollisionGlobalGroupId;
    const uint32_t layer = t <= 2 ? 2u : 3u;
    size_t left = 0;
    for (const auto& entry : m.getCollisionItems().at(group).at(layer)) {
      if ((entry.first >> 32) == t) {
        ++left;
        EXPECT_EQ(entry.first & 0xFFFFFFFFu, static_cast<uint64_t>(kPosts));
      }
    }
    EXPECT_EQ(left, 1u);
  }
  labels.removeResultListener(&labelWatch);
  overlays.removeResultListener(&overlayWatch);
}

TEST_F(CollisionWorkerTest, AMediatorDestroyedDuringAPassIsClean) {
  auto doomed = std::make_unique<ResultMediator>();
  system->addMediator(doomed.get());
  doomed->addLayerDefinition(layerDefinition(7, 8, 2.0f));
  addItems(*doomed, {groupItem(7, 8, 1, 100, 100)});
  addItems(labels, {groupItem(1, 2, 2, 300, 300)});
  GateProxy gate;
  system->addCollisionProxy(&gate, 0);
  system->execute(viewParam(800, 600));
  ASSERT_TRUE(gate.waitInside());
  // Queued behind the running pass: deleted with the mediator.
  doomed->addLayerDefinition(layerDefinition(7, 9, 2.0f));
  std::atomic<bool> gone{false};
  std::thread destroyer([&] {
    doomed.reset();
    gone = true;
  });
  ASSERT_TRUE(waitUntil(
      [&] { return !pool.proxy()->IsTaskExist(zrc::kTaskUnionAll, kCollisionTaskType, zrc::kTaskStatusWaiting, -1); }));
  EXPECT_FALSE(gone.load());
  gate.open();
  destroyer.join();
  ASSERT_TRUE(labels.waitDeliveries(1));
  system->execute(viewParam(800, 600));
  ASSERT_TRUE(labels.waitDeliveries(2));
  ASSERT_TRUE(settle(*system->impl()));
  EXPECT_EQ(system->impl()->mediators().size(), 2u);
  EXPECT_EQ(system->impl()->scene()->layerDefinitions().at(7).count(9), 0u);
  system->removeCollisionProxy(&gate, 0);
  ASSERT_TRUE(settle(*system->impl()));
}

TEST_F(CollisionWorkerTest, ASystemDestroyedDuringAPassIsClean) {
  MapCollisionSystem* own = MapCollisionSystem::getCollisionSystem(1, 3);
  ResultMediator m;
  own->setFramework(pool.framework());
  own->addMediator(&m);
  m.addLayerDefinition(layerDefinition(1, 2, 1.0f));
  ICollisionItemPtr item = groupItem(1, 2, 1, 100, 100);
  const int32_t alone = item->GetRefCount();
  addItems(m, {item});
  GateProxy gate;
  own->addCollisionProxy(&gate, 1);
  own->setThreadEnabled(true);
  own->execute(viewParam(800, 600));
  ASSERT_TRUE(gate.waitInside());
  // Queued behind the running pass: both go with the system.
  own->execute(viewParam(800, 600));
  own->setGroupActive(1, false);
  std::thread destroyer([&] { MapCollisionSystem::destroyCollisionSystem(own); });
  ASSERT_TRUE(waitUntil(
      [&] { return !pool.proxy()->IsTaskExist(zrc::kTaskUnionAll, kCollisionTaskType, zrc::kTaskStatusWaiting, -1); }));
  gate.open();
  destroyer.join();
  // The running pass delivered; the queued one never ran.
  EXPECT_EQ(m.deliveryCount(), 1);
  EXPECT_EQ(m.getLayerDefinitions(), nullptr);
  EXPECT_FALSE(MapCollisionSystem::isRegistered(own));
  // The mediator's registry still holds the item; the scene's reference went.
  EXPECT_EQ(item->GetRefCount(), alone + 1);
  addItems(m, {groupItem(1, 2, 5, 100, 100)});
}

// Records the map state of the frame context each pass carries (-1: none).
class FrameRecordingProxy : public MapCollisionProxy {
 public:
  void executeCollision(const MapCollisionParam& param, const LayerDefinitionMapMap&,
                        ICollisionItemPtrVector&) override {
    states.push_back(param.frame ? param.frame->mapState.mapState : -1);
  }
  // Collision thread only (read once the passes have run).
  std::vector<int32_t> states;
};

// The logic thread publishes a new frame context every frame and posts a
// pass in it while earlier passes still run: each pass reads the context of
// its own frame, copied when it was posted.
TEST_F(CollisionWorkerTest, EachPassCarriesTheFrameContextOfTheFrameItWasPostedIn) {
  FrameRecordingProxy record;
  system->addCollisionProxy(&record, 0);
  system->execute(viewParam(800, 600));  // before any context: none
  maco::FrameContext published;
  constexpr int32_t kFrames = 200;
  for (int32_t frame = 0; frame < kFrames; ++frame) {
    published.mapState.mapState = frame;
    ASSERT_TRUE(maco::SetFrameContext(pool.framework(), &published));
    system->execute(viewParam(800, 600));
  }
  ASSERT_TRUE(settle(*system->impl()));
  ASSERT_EQ(record.states.size(), static_cast<size_t>(kFrames + 1));
  EXPECT_EQ(record.states[0], -1);
  for (int32_t frame = 0; frame < kFrames; ++frame) {
    EXPECT_EQ(record.states[static_cast<size_t>(frame) + 1], frame) << frame;
  }
  system->removeCollisionProxy(&record, 0);
  ASSERT_TRUE(settle(*system->impl()));
  maco::SetFrameContext(pool.framework(), nullptr);
}

// The item proxies of a mediator lay their items out on the collision
// thread while the logic thread moves the view's camera: each fill sees the
// camera as it stood when its task was posted, never the view's live one.
class CameraReadingProxy : public MapCollisionItemProxy {
 public:
  ICollisionItemPtr fillCollisionItem(const vitrel::Camera* camera) override {
    seenEyeX.push_back(camera != nullptr ? camera->GetEyePosition().x : -1.0f);
    if (camera != nullptr) viewSum += camera->GetViewMatrix().m[12];
    return ICollisionItemPtr();
  }
  void fillItemIdRecord(MapCollisionIdentity& record) const override { record.itemId = 0; }
  uint32_t getLayerId() const override { return 2; }
  uint64_t getItemId() const override { return 0; }
  // Collision thread only.
  std::vector<float> seenEyeX;
  float viewSum = 0.0f;
};

class FillingMediator : public ResultMediator {
 public:
  using MapCollisionMediator::fillItemsFromProxies;
};

TEST(CollisionMediatorMtTest, ProxiesLayOutWithTheCameraOfTheirPost) {
  PoolFramework pool;
  vitrel::SmartPtr<vitrel::Camera> camera = vitrel::MakeSmart<vitrel::Camera>();
  pool.framework()->GetRenderView()->SetCamera(camera.Get(), nullptr);
  auto system = std::make_unique<MapCollisionSystem>(0, false);
  system->setFramework(pool.framework());
  FillingMediator mediator;
  system->addMediator(&mediator);
  system->setThreadEnabled(true);
  auto proxy = std::make_shared<CameraReadingProxy>();

  constexpr int kPosts = 300;
  for (int i = 0; i < kPosts; ++i) {
    // The logic thread's frame: the camera moves, then the labels post.
    camera->LookAt(vitrel::Vector3f(static_cast<float>(i), 0.0f, 10.0f), vitrel::Vector3f(0.0f, 0.0f, 0.0f),
                   vitrel::Vector3f(0.0f, 1.0f, 0.0f));
    camera->UpdateMatrices();
    mediator.fillItemsFromProxies({proxy});
  }
  ASSERT_TRUE(settle(*system->impl()));
  ASSERT_EQ(proxy->seenEyeX.size(), static_cast<size_t>(kPosts));
  for (int i = 0; i < kPosts; ++i)
    EXPECT_NEAR(proxy->seenEyeX[static_cast<size_t>(i)], static_cast<float>(i), 1e-3f) << i;
  system.reset();
  pool.framework()->GetRenderView()->SetCamera(nullptr, nullptr);
}

}  // namespace
}  // namespace collision
}  // namespace veld
