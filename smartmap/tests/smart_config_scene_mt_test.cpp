// A configuration scene across threads: its configuration data arrives on
// the data service's thread while the logic thread culls and reads the
// loader's status, and is expanded on the pool.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/tests/wait_until.h"
#include "render/framework/framework.h"
#include "render/framework/tasks/async_task_proxy.h"
#include "render/framework/tasks/framework_task.h"
#include "smartmap/scene/smart_config_scene.h"
#include "smartmap/tests/smart_loader_test_support.h"

namespace smartmap {
namespace {

class QuietSceneHost : public SmartSceneHost {
 public:
  bool renderReady(uint32_t, const SmartRenderReadyRecord&) override { return true; }
};

class TakingConfigHost : public SmartConfigHost {
 public:
  bool queryConfig(const veld::DataQueryParam&, std::vector<veld::DataQueryResult>&) override {
    queries.fetch_add(1);
    return true;
  }
  std::atomic<int> queries{0};
};

class ConfigSceneMtTest : public ::testing::Test {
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

TEST_F(ConfigSceneMtTest, DataFromTheServiceThreadReachesTheSceneWhileItCulls) {
  const std::string body = loadertest::Envelope(loadertest::ReadCityScene());
  loadertest::FakeLoaderHost loaderHost;
  QuietSceneHost host;
  TakingConfigHost configHost;
  SceneConfig config;
  config.sceneKey = "mode_0_5";
  config.sceneId = 5;
  config.sceneType = kSceneTypeConfig;
  CZvSmartConfigScene scene(config, &loaderHost, &host, &configHost);
  scene.bindFramework(&framework_);
  CZvSmartMapConfigLoader* loader = scene.configLoader();

  std::atomic<bool> stop{false};
  std::thread service([&] {
    // An answer for another scene, a network error, then the data: each as
    // soon as a request waits for it.
    int sent = 0;
    engine_test::Backoff backoff;
    while (!stop.load() && sent < 3) {
      if (!loader->awaitingData()) {
        backoff.Pause();
        continue;
      }
      backoff.Reset();
      const auto* bytes = reinterpret_cast<const uint8_t*>(body.data());
      if (sent == 0) loaderHost.list.dispatchConfig("other", 0, bytes, static_cast<uint32_t>(body.size()));
      if (sent == 1) loaderHost.list.dispatchConfig("mode_0_5", kLoadStatusRequestFailed, nullptr, 0);
      if (sent == 2) loaderHost.list.dispatchConfig("mode_0_5", 0, bytes, static_cast<uint32_t>(body.size()));
      ++sent;
    }
  });
  scene.openScene();
  SmartCullFrame frame;
  // The data always comes (a request waits for it until it does): the
  // culling goes on until its grid is taken over and the expand task has
  // marked the load expanded (it does so after handing the grid over, so a
  // frame may take the grid first).
  while (scene.grids().empty() || loader->status() != kLoadStatusExpanded) {
    frame.framework = &framework_;
    frame.items.clear();
    scene.OnCulling(frame);
    std::this_thread::yield();
  }
  stop.store(true);
  service.join();
  EXPECT_EQ(1u, scene.grids().size());
  EXPECT_EQ(kLoadStatusExpanded, loader->status());
  // The data may come before or after the retry the network error causes.
  EXPECT_GE(configHost.queries.load(), 1);
  scene.stop();
  EXPECT_EQ(0u, loaderHost.list.size());
}

}  // namespace
}  // namespace smartmap
