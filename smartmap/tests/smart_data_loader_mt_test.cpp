// The scene data loader across threads: answers dispatched on the data
// service's thread while a listener is removed, and payloads expanded on
// the pool while the logic thread reads the load status.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/tests/wait_until.h"
#include "render/framework/framework.h"
#include "render/framework/tasks/async_task_proxy.h"
#include "render/framework/tasks/framework_task.h"
#include "smartmap/scene/smart_data_loader.h"
#include "smartmap/scene/smart_kml_scene.h"
#include "smartmap/smart_grid.h"
#include "smartmap/tests/smart_loader_test_support.h"

namespace smartmap {
namespace {

class BlockingListener : public SmartResponseListener {
 public:
  explicit BlockingListener(const std::atomic<bool>* removeReturned) : m_removeReturned(removeReturned) {}
  void OnResponseSmartmap(uint64_t, const veld::mapdata::MapDataRequestBuffer&) override {
    std::unique_lock<std::mutex> lock(mutex);
    ++calls;
    inside = true;
    changed.notify_all();
    changed.wait(lock, [this] { return release; });
    sawRemoveReturned = m_removeReturned->load();
  }

  std::mutex mutex;
  std::condition_variable changed;
  bool inside = false;
  bool release = false;
  bool sawRemoveReturned = false;
  int calls = 0;

 private:
  const std::atomic<bool>* m_removeReturned;
};

TEST(SmartResponseListenerListMtTest, RemovingAListenerWaitsForItsCallbackOnAnotherThread) {
  SmartResponseListenerList list;
  std::atomic<bool> removeReturned{false};
  BlockingListener listener(&removeReturned);
  list.add(&listener);
  veld::mapdata::MapDataRequestBuffer answer;
  std::thread service([&] { list.dispatch(1, answer); });
  {
    std::unique_lock<std::mutex> lock(listener.mutex);
    listener.changed.wait(lock, [&] { return listener.inside; });
  }
  std::thread remover([&] {
    list.remove(&listener);
    removeReturned.store(true);
  });
  // Once the listener left the list, the remover is waiting for the
  // callback (or has returned too early, which the callback sees).
  engine_test::WaitUntil([&] { return list.size() == 0; });
  {
    std::lock_guard<std::mutex> lock(listener.mutex);
    listener.release = true;
  }
  listener.changed.notify_all();
  remover.join();
  service.join();
  EXPECT_FALSE(listener.sawRemoveReturned);
  list.dispatch(2, answer);
  EXPECT_EQ(1, listener.calls);
}

class CountingReceiver : public SmartExpandReceiver {
 public:
  void OnSceneExpanded(SmartExpandResult& result) override {
    std::lock_guard<std::mutex> lock(mutex);
    if (result.grid && !result.grid->m_items.empty()) ++grids;
    done.notify_all();
  }
  std::mutex mutex;
  std::condition_variable done;
  int grids = 0;
};

class SceneDataLoaderMtTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(framework_.Init());
    framework_.Start();
    pool_ = vitrel::MakeSmart<zrc::AsyncTaskProxy>(&framework_);
    vitrel::AsyncState::Start(pool_.Get());
    ASSERT_TRUE(pool_->CreateThreadPool(std::vector<zrc::ThreadAttribute>(2), nullptr, nullptr, 9));
    pool_->StartThreadPool();
    ASSERT_TRUE(framework_.GetTaskProxyTable()->registerProxy(zrc::kTaskProxyPool, pool_.Get()));
  }
  void TearDown() override {
    framework_.Stop();
    framework_.Uninit();
  }

  vitrel::Framework framework_;
  vitrel::SmartPtr<zrc::AsyncTaskProxy> pool_;
};

TEST_F(SceneDataLoaderMtTest, AnswersExpandOnThePoolWhileTheSceneReadsItsStatusAndGoes) {
  constexpr int kScenes = 6;
  const std::string body = loadertest::Envelope(loadertest::ReadCityScene());
  loadertest::FakeLoaderHost host;
  auto receiver = std::make_shared<CountingReceiver>();
  auto loader = vitrel::MakeSmart<CZvSmartMapDataLoader>("user", &host);
  loader->setReceiver(receiver);
  loader->initialise(&framework_);
  std::vector<uint64_t> flags;
  for (int i = 1; i <= kScenes; ++i) {
    SceneRequestParam param = loadertest::OwnLoad(i, "fixture_city");
    ASSERT_TRUE(loader->RequestFromMapData(&param));
    flags.push_back(host.nextFlag - 1);
  }
  std::atomic<bool> answered{false};
  std::thread service([&] {
    for (uint64_t flag : flags) host.Answer(flag, 0, body);
    // An answer nobody asked for, as another view's.
    host.Answer(flags.back() + 1, 0, body);
    answered.store(true);
  });
  // The scene's culling reads the statuses meanwhile.
  int32_t seen = 0;
  while (!answered.load()) {
    for (int i = 1; i <= kScenes; ++i) seen |= 1 << loader->statusOf(i);
    std::this_thread::yield();
  }
  service.join();
  for (int i = 1; i <= kScenes; ++i) EXPECT_EQ(kLoadStatusNone, loader->statusOf(i));
  EXPECT_EQ(0, seen & (1 << kLoadStatusRequestFailed));
  {
    std::unique_lock<std::mutex> lock(receiver->mutex);
    receiver->done.wait(lock, [&] { return receiver->grids == kScenes; });
  }
  loader->releaseListener();
  loader.Reset();
  EXPECT_EQ(0u, host.list.size());
}

// The service's thread answers each request as soon as it is accepted,
// racing the send's return of its flag: every request is expanded once,
// whichever side comes first.
TEST_F(SceneDataLoaderMtTest, AnswersRacingTheSendsReturnEachExpandOnce) {
  constexpr int kScenes = 24;
  const std::string body = loadertest::Envelope(loadertest::ReadCityScene());
  loadertest::FakeLoaderHost host;
  auto receiver = std::make_shared<CountingReceiver>();
  auto loader = vitrel::MakeSmart<CZvSmartMapDataLoader>("user", &host);
  loader->setReceiver(receiver);
  loader->initialise(&framework_);
  std::vector<std::thread> service;
  host.whileSending = [&](uint64_t flag) {
    service.emplace_back([&host, &body, flag] { host.Answer(flag, 0, body); });
  };
  for (int i = 1; i <= kScenes; ++i) {
    SceneRequestParam param = loadertest::OwnLoad(i, "fixture_city");
    ASSERT_TRUE(loader->RequestFromMapData(&param));
  }
  for (std::thread& thread : service) thread.join();
  host.whileSending = nullptr;
  for (int i = 1; i <= kScenes; ++i) EXPECT_EQ(kLoadStatusNone, loader->statusOf(i)) << i;
  EXPECT_EQ(0u, loader->requestsInFlight());
  {
    std::unique_lock<std::mutex> lock(receiver->mutex);
    receiver->done.wait(lock, [&] { return receiver->grids == kScenes; });
  }
  loader->releaseListener();
  loader.Reset();
}

TEST_F(SceneDataLoaderMtTest, ASceneRemovedWhileItsAnswersArriveIsNotCalledAfterItLeft) {
  const std::string body = loadertest::Envelope(loadertest::ReadCityScene());
  loadertest::FakeLoaderHost host;
  auto receiver = std::make_shared<CountingReceiver>();
  auto loader = vitrel::MakeSmart<CZvSmartMapDataLoader>("user", &host);
  loader->setReceiver(receiver);
  loader->initialise(&framework_);
  std::vector<uint64_t> flags;
  for (int i = 1; i <= 4; ++i) {
    SceneRequestParam param = loadertest::OwnLoad(i, "fixture_city");
    ASSERT_TRUE(loader->RequestFromMapData(&param));
    flags.push_back(host.nextFlag - 1);
  }
  std::atomic<int> offered{0};
  std::thread service([&] {
    for (uint64_t flag : flags) {
      host.Answer(flag, 0, body);
      offered.fetch_add(1);
    }
  });
  // The scene goes once the first answer was offered; the others reach an
  // empty list or a loader that left it.
  engine_test::WaitUntil([&] { return offered.load() != 0; });
  loader->releaseListener();
  loader.Reset();
  receiver.reset();
  service.join();
  EXPECT_EQ(0u, host.list.size());
}

class CountingSceneHost : public SmartSceneHost {
 public:
  bool renderReady(uint32_t, const SmartRenderReadyRecord&) override {
    ++reports;
    return true;
  }
  int reports = 0;
};

TEST_F(SceneDataLoaderMtTest, ContentTheHostHandsOverExpandsOnThePoolWhileTheSceneCulls) {
  constexpr int kHandOvers = 4;
  const std::string scene = loadertest::ReadCityScene();
  loadertest::FakeLoaderHost loaderHost;
  CountingSceneHost host;
  SceneConfig config;
  config.sceneKey = "fixture_city";
  config.sceneIdText = "77";
  config.sceneId = 77;
  config.guid = 5;
  auto kml = std::make_unique<CZvSmartKMLScene>(config, &loaderHost, &host);
  kml->bindFramework(&framework_);
  for (int i = 0; i < kHandOvers; ++i) ASSERT_TRUE(kml->openSceneWithData(config, scene, 512, 512));
  // Each expanded grid is taken over by a culling on this thread; the
  // same data source replaces its earlier grid.
  SmartCullFrame frame;
  while (host.reports < kHandOvers) {
    frame.items.clear();
    kml->OnCulling(frame);
    std::this_thread::yield();
  }
  EXPECT_EQ(1u, kml->grids().size());
  EXPECT_TRUE(loaderHost.sent.empty());
  // Handed over again and dropped at once: the pool's result finds no scene.
  ASSERT_TRUE(kml->openSceneWithData(config, scene, 512, 512));
  kml.reset();
}

}  // namespace
}  // namespace smartmap
