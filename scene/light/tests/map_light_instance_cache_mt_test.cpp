// Shared lights released from two threads: light components of one scene
// lay their lights out and release them on the logic thread, while the
// components that a scene record parse replaced are destroyed on the
// parse's pool thread. Each engine light is made once per uuid, is never
// destroyed while a component still shows it, and is destroyed once when
// its last holder lets go.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "map_base/core/param/core_user_parameter.h"
#include "map_base/core/param/view_services.h"
#include "platform/tests/wait_until.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/scenes/component_table.h"
#include "scene/light/map_light_component.h"
#include "scene/light/map_light_instance_cache.h"

namespace veld {
namespace {

constexpr uint32_t kEngineId = 1;

// A light factory that both threads may call: it hands out distinct handles
// and keeps the set of live ones, so that a double destruction or the
// destruction of a light still shown is seen.
class LiveLightFactory : public maco::LightFactory {
 public:
  void* CreateLight(int32_t type) override {
    std::lock_guard<std::mutex> lock(mutex_);
    slots_.push_back(std::make_unique<char>(0));
    void* handle = slots_.back().get();
    live_.insert(handle);
    ++created_[type];
    return handle;
  }
  void ReleaseLight(int32_t type, void* handle) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (live_.erase(handle) == 0) ++badReleases_;
    ++released_[type];
  }
  bool IsLive(void* handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    return live_.count(handle) != 0;
  }
  int created(int32_t type) {
    std::lock_guard<std::mutex> lock(mutex_);
    return created_[type];
  }
  int released(int32_t type) {
    std::lock_guard<std::mutex> lock(mutex_);
    return released_[type];
  }
  int badReleases() {
    std::lock_guard<std::mutex> lock(mutex_);
    return badReleases_;
  }
  size_t liveCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return live_.size();
  }

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<char>> slots_;
  std::set<void*> live_;
  int created_[2] = {0, 0};
  int released_[2] = {0, 0};
  int badReleases_ = 0;
};

// The signal both sides wait for, so that their loops run at the same time.
class StartGate {
 public:
  void Open() { open_.store(true, std::memory_order_release); }
  void Wait() const {
    engine_test::WaitUntil([&] { return open_.load(std::memory_order_acquire); });
  }

 private:
  std::atomic<bool> open_{false};
};

class SharedLightThreadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(framework_.Init());
    framework_.GetStateMachine()->SetupEntries();
    framework_.GetStateMachine()->SetFloat(vitrel::kFloatStateZoom, 15.0f);
    framework_.GetStateMachine()->SetFloat(vitrel::kFloatStateCameraPitch, 30.0f);
    table_ = vitrel::MakeSmart<vitrel::ComponentTable>(false);
    factory_ = vitrel::MakeSmart<LiveLightFactory>();
    ASSERT_TRUE(table_->Add(maco::LightFactoryComponentKey(), factory_.Get()));
    core_ = vitrel::MakeSmart<CoreUserParameter>(&framework_);
    core_->GetPointLights().SetComponentTable(kEngineId, table_.Get());
    ASSERT_TRUE(maco::SetCullServices(&framework_, core_.Get()));
    LiveLightFactory* factory = factory_.Get();
    cache_ = std::make_shared<MapLightInstanceCache>(
        [factory](uint32_t id) -> maco::LightFactory* { return id == kEngineId ? factory : nullptr; });
    for (LightStyleRecord* style : {&point_, &spot_}) {
      style->color = 0xFFFF8000u;
      style->energy = 3.0f;
      style->radius = 40.0f;
    }
    point_.type = "point";
    spot_.type = "spot";
    spot_.angle = 30.0f;
  }
  void TearDown() override {
    cache_.reset();
    maco::SetCullServices(&framework_, nullptr);
    table_ = nullptr;
    framework_.Uninit();
  }
  // A shown light component of `uuid` (laid out on the calling thread).
  std::shared_ptr<CMapLightComponent> Shown(uint64_t uuid, const LightStyleRecord* style) {
    auto light = std::make_shared<CMapLightComponent>();
    light->setPosition(116.4, 39.9, 0, true);
    light->setLightStyle(style);
    light->setLightCache(cache_, uuid);
    light->SetVisible(true);
    vitrel::LayoutParameter layout(&framework_);
    light->layout(&layout);
    return light;
  }
  static void* LightOf(const CMapLightComponent& light, int32_t type) {
    return type == kLightTypePoint ? light.pointLight() : light.spotLight();
  }

  vitrel::Framework framework_;
  vitrel::SmartPtr<vitrel::ComponentTable> table_;
  vitrel::SmartPtr<LiveLightFactory> factory_;
  vitrel::SmartPtr<CoreUserParameter> core_;
  std::shared_ptr<MapLightInstanceCache> cache_;
  LightStyleRecord point_;
  LightStyleRecord spot_;
};

constexpr uint64_t kUuids = 24;

TEST_F(SharedLightThreadsTest, ReleasesOnTheLogicAndPoolThreadsDestroyEachSharedLightOnce) {
  // For each kind: two components per uuid, one released by the logic
  // thread (the scene drops its content), its twin destroyed on the pool
  // thread (a parse replaced it), both at once.
  struct Case {
    const char* name;
    int32_t type;
    const LightStyleRecord* style;
  };
  const Case cases[] = {{"point", kLightTypePoint, &point_}, {"spot", kLightTypeSpot, &spot_}};
  for (const Case& c : cases) {
    std::vector<std::shared_ptr<CMapLightComponent>> logicSide;
    std::vector<std::shared_ptr<CMapLightComponent>> poolSide;
    for (uint64_t uuid = 1; uuid <= kUuids; ++uuid) {
      logicSide.push_back(Shown(uuid, c.style));
      poolSide.push_back(Shown(uuid, c.style));
      ASSERT_NE(LightOf(*logicSide.back(), c.type), nullptr) << c.name;
      ASSERT_EQ(LightOf(*logicSide.back(), c.type), LightOf(*poolSide.back(), c.type)) << c.name;
    }
    const int createdBefore = factory_->created(c.type);
    const int releasedBefore = factory_->released(c.type);
    StartGate gate;
    std::thread pool([&]() {
      gate.Wait();
      for (auto& light : poolSide) light.reset();
    });
    std::thread logic([&]() {
      gate.Wait();
      for (auto& light : logicSide) {
        light->DestroyGPUResource();
        light.reset();
      }
    });
    gate.Open();
    pool.join();
    logic.join();
    EXPECT_EQ(factory_->created(c.type), createdBefore) << c.name;
    EXPECT_EQ(factory_->released(c.type) - releasedBefore, static_cast<int>(kUuids)) << c.name;
    EXPECT_EQ(factory_->badReleases(), 0) << c.name;
    EXPECT_EQ(factory_->liveCount(), 0u) << c.name;
    EXPECT_EQ(cache_->pointLightCount() + cache_->spotLightCount(), 0u) << c.name;
  }
}

TEST_F(SharedLightThreadsTest, LayoutOnTheLogicThreadWhileThePoolDropsReplacedTwins) {
  // The logic thread lays out the replacing components (finding or making
  // the uuid's light) while the pool thread destroys the replaced ones:
  // whichever comes first, a replacing component always ends up showing a
  // live light that no one else destroys.
  std::vector<std::shared_ptr<CMapLightComponent>> replaced;
  for (uint64_t uuid = 1; uuid <= kUuids; ++uuid) replaced.push_back(Shown(uuid, &point_));
  std::vector<std::shared_ptr<CMapLightComponent>> replacing;
  StartGate gate;
  std::thread pool([&]() {
    gate.Wait();
    for (auto& light : replaced) light.reset();
  });
  std::thread logic([&]() {
    gate.Wait();
    for (uint64_t uuid = 1; uuid <= kUuids; ++uuid) replacing.push_back(Shown(uuid, &point_));
  });
  gate.Open();
  pool.join();
  logic.join();
  ASSERT_EQ(replacing.size(), kUuids);
  std::set<void*> shown;
  for (const auto& light : replacing) {
    void* handle = light->pointLight();
    ASSERT_NE(handle, nullptr);
    EXPECT_TRUE(factory_->IsLive(handle));
    shown.insert(handle);
  }
  EXPECT_EQ(shown.size(), kUuids) << "one light per uuid";
  EXPECT_EQ(cache_->pointLightCount(), kUuids);
  EXPECT_EQ(factory_->liveCount(), kUuids);
  replacing.clear();
  EXPECT_EQ(factory_->badReleases(), 0);
  EXPECT_EQ(factory_->liveCount(), 0u);
  EXPECT_EQ(factory_->created(kLightTypePoint), factory_->released(kLightTypePoint));
}

}  // namespace
}  // namespace veld
