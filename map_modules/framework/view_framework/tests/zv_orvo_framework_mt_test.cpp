// The per-view framework's worker threads under load: tasks posted from
// several threads run on the view's own "Map-<engine>-<index>" threads, two
// views keep their pools apart, and Destroy joins the workers while tasks
// are still being posted. A view's render framework lays frames out on one
// thread while another draws them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "platform/tests/wait_until.h"
#include "qtk/thread/message_thread.h"
#include "render/base/engine_tables.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/render_view.h"
#include "render/framework/tasks/async_task_proxy.h"

namespace {

struct FwMtView {
  explicit FwMtView(int32_t engineId, int32_t threads) {
    render.reset(new vitrel::Framework());
    render->GetStateMachine()->SetupEntries();
    CZvFrameworkStartParam start;
    start.engineId = engineId;
    start.taskThreadCount = threads;
    framework.reset(new CZvOrvoFramework(start, "", render.get(), nullptr));
    framework->Create();
    framework->InitMapCore(CZvViewHostSettings::GetBuiltinMapConfig());
  }
  ~FwMtView() {
    framework.reset();
    render.reset();
  }
  std::unique_ptr<vitrel::Framework> render;
  std::unique_ptr<CZvOrvoFramework> framework;
};

// A task of category 1 that calls a function.
class FwMtTask : public zrc::AsyncTask {
 public:
  explicit FwMtTask(std::function<void()> work) : zrc::AsyncTask(nullptr, 1, 0, 0), m_work(std::move(work)) {}
  void Run() override { m_work(); }

 private:
  std::function<void()> m_work;
};

bool FwMtPost(zrc::AsyncTaskProxy* proxy, std::function<void()> work) {
  vitrel::SmartPtr<FwMtTask> task = vitrel::MakeSmart<FwMtTask>(std::move(work));
  return zrc::AsyncTaskProxy::addTaskIfRunning(proxy, task.Get());
}

std::string FwMtCurrentThreadName() {
  char name[32] = {};
  qtk::Thread::ReadCurrentThreadName(name, sizeof name);
  return name;
}

TEST(OrvoFrameworkMtTest, TasksOfTwoViewsRunOnTheirOwnWorkers) {
  FwMtView first(41, 3);
  FwMtView second(42, 2);
  std::mutex mutex;
  std::set<std::string> firstNames, secondNames;
  std::atomic<int> done{0};
  const int kPerPoster = 200;
  std::vector<std::thread> posters;
  for (int p = 0; p < 4; ++p) {
    posters.emplace_back([&, p] {
      FwMtView& view = p % 2 == 0 ? first : second;
      std::set<std::string>& names = p % 2 == 0 ? firstNames : secondNames;
      for (int i = 0; i < kPerPoster; ++i) {
        bool posted = FwMtPost(view.framework->GetTaskThreads()->GetTaskProxy(), [&] {
          std::string name = FwMtCurrentThreadName();
          {
            std::lock_guard<std::mutex> lock(mutex);
            names.insert(name);
          }
          done.fetch_add(1);
        });
        EXPECT_TRUE(posted);
      }
    });
  }
  for (std::thread& poster : posters) poster.join();
  for (int i = 0; i < 1000 && done.load() < 4 * kPerPoster; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(4 * kPerPoster, done.load());
  std::lock_guard<std::mutex> lock(mutex);
  for (const std::string& name : firstNames) EXPECT_EQ(0u, name.find("Map-41-")) << name;
  for (const std::string& name : secondNames) EXPECT_EQ(0u, name.find("Map-42-")) << name;
  EXPECT_FALSE(firstNames.empty());
  EXPECT_FALSE(secondNames.empty());
}

TEST(OrvoFrameworkMtTest, DestroyJoinsTheWorkersWhilePostersRun) {
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    FwMtView view(43, 4);
    zrc::AsyncTaskProxy* proxy = view.framework->GetTaskThreads()->GetTaskProxy();
    vitrel::SmartPtr<zrc::AsyncTaskProxy> keep(proxy);
    std::atomic<bool> stop{false};
    std::atomic<int> ran{0};
    std::atomic<int> refused{0};
    std::vector<std::thread> posters;
    for (int p = 0; p < 3; ++p) {
      posters.emplace_back([&] {
        while (!stop.load()) {
          if (!FwMtPost(keep.Get(), [&] { ran.fetch_add(1); })) refused.fetch_add(1);
          std::this_thread::yield();
        }
      });
    }
    // Destroy while the posters are busy: wait until their tasks run.
    engine_test::WaitUntil([&] { return ran.load() >= 50; });
    view.framework->Destroy();
    const int ranAtDestroy = ran.load();
    // Every poster keeps posting until a post after the destroy is refused
    // (however slowly a loaded machine schedules them).
    engine_test::WaitUntil([&] { return refused.load() >= 3; });
    stop.store(true);
    for (std::thread& poster : posters) poster.join();
    // Nothing runs after the pool is gone, and later posts are refused.
    EXPECT_EQ(ranAtDestroy, ran.load());
    EXPECT_LT(0, refused.load());
    EXPECT_EQ(0u, keep->GetThreadPool()->GetThreadCount());
  }
}

// The device runs a view's logic half on its logic thread and its render
// half on its GL thread, the logic at most a frame ahead: the view's render
// framework hands every frame (the pipelines, the stage queues' frame index,
// the camera) from one to the other. Drawn as fast as the GL thread can while
// the logic thread lays frames out, nothing the render thread draws may be a
// queue the logic thread is filling.
TEST(OrvoFrameworkMtTest, ARenderThreadDrawsWhileTheLogicThreadLaysFramesOut) {
  FwMtView view(44, 1);
  vitrel::Framework* render = view.render.get();
  EXPECT_EQ(vitrel::kThreadingTwoThreads, render->GetFrameRecord().threading_mode);
  ASSERT_NE(nullptr, render->GetRenderView()->GetRenderQueueSet());
  ASSERT_NE(nullptr, render->GetRenderView()->GetCamera());
  render->Start();
  ASSERT_EQ(vitrel::kFrameworkRunning, render->GetLifeState());

  constexpr int32_t kFrameBudgetMs = 16;
  constexpr int kLogicFrames = 3000;
  std::atomic<bool> stop{false};
  std::atomic<int> drawn{0};
  std::thread gl([&] {
    while (!stop.load(std::memory_order_acquire)) {
      render->GetFrameRecord().render_begin_ms = vitrel::EngineTimeMillis();
      render->DrawFrame(kFrameBudgetMs);
      drawn.fetch_add(1, std::memory_order_relaxed);
    }
  });
  // The render thread is drawing before the first frame is laid out.
  for (int i = 0; i < 60000 && drawn.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  for (int frame = 0; frame < kLogicFrames; ++frame) {
    render->GetFrameRecord().logic_begin_ms = vitrel::EngineTimeMillis();
    render->PreLogic();
    render->UpdateLogic(kFrameBudgetMs);
    render->CommitFrame(kFrameBudgetMs);
  }
  stop.store(true, std::memory_order_release);
  gl.join();
  EXPECT_LT(0, drawn.load());
  render->Stop();
}

// The engine object table and the global service registry while two
// threads create and destroy engines (views) and a view of a third engine
// renders and reads its entries every frame.
TEST(OrvoFrameworkMtTest, EngineTablesHoldWhileEnginesComeAndGoOnTwoThreads) {
  FwMtView steady(50, 1);
  std::atomic<bool> stop{false};
  std::atomic<int> frames{0};
  std::thread logic([&] {
    vitrel::Framework* render = steady.render.get();
    while (!stop.load(std::memory_order_acquire)) {
      steady.framework->PublishCullView();
      render->GetFrameRecord().logic_begin_ms = vitrel::EngineTimeMillis();
      render->UpdateLogic(0);
      // The view's own entries stay while the others come and go.
      if (steady.framework->GetMapCoreRegistrations()->GetComponentTable() == nullptr) ADD_FAILURE();
      if (!vitrel::GlobalServiceRegistry::FindTraffic(50)) ADD_FAILURE();
      frames.fetch_add(1, std::memory_order_relaxed);
    }
  });
  constexpr int kEnginesPerThread = 6;
  std::vector<std::thread> makers;
  for (int t = 0; t < 2; ++t) {
    makers.emplace_back([t] {
      for (int i = 0; i < kEnginesPerThread; ++i) {
        const int32_t engine = 60 + t * 100 + i;
        auto view = std::make_unique<FwMtView>(engine, 1);
        // Another thread's engines are looked up while this one lives.
        vitrel::GlobalServiceRegistry::FindTraffic(60 + (1 - t) * 100 + i);
        vitrel::SmartPtr<vitrel::ITrafficService> traffic = vitrel::GlobalServiceRegistry::FindTraffic(engine);
        if (!traffic) ADD_FAILURE() << engine;
        const int32_t slot = view->framework->GetUserParameter()->GetPointLights().GetComponentTableSlot();
        if (!vitrel::EngineObjectTable::Find(engine, slot)) ADD_FAILURE() << engine;
        view->framework->Destroy();
        if (vitrel::GlobalServiceRegistry::FindTraffic(engine)) ADD_FAILURE() << engine;
        view.reset();
        if (vitrel::EngineObjectTable::Find(engine, slot)) ADD_FAILURE() << engine;
      }
    });
  }
  for (std::thread& maker : makers) maker.join();
  // At least one frame ran alongside.
  engine_test::WaitUntil([&] { return frames.load() != 0; });
  stop.store(true, std::memory_order_release);
  logic.join();
  EXPECT_TRUE(vitrel::GlobalServiceRegistry::FindTraffic(50));
}

}  // namespace
