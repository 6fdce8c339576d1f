// The wait for a map view's destruction from a host thread while the
// device's logic thread runs its posted task runs: a run that looked at the
// task list before the destroy request's task was in it must not end the
// request's wait.
#include <gtest/gtest.h>
#include <stdarg.h>
#include <stdio.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "map_modules/framework/device/render_device.h"
#include "map_modules/framework/device/render_device_tasks.h"
#include "map_modules/framework/device/render_device_threads.h"
#include "map_modules/framework/device/render_device_view_tasks.h"
#include "map_modules/framework/device/render_device_views.h"
#include "map_modules/framework/device/tests/map_host_proxy.h"
#include "map_modules/framework/view/map_base_view_impl.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view/map_view_resource_manager.h"
#include "render/base/engine_types.h"

namespace veld {
namespace {

// The device's logic (and GL) thread in proxy mode: runs the closures it is
// handed, in order.
class ViewTasksMtLogicThread {
 public:
  ViewTasksMtLogicThread() : m_thread([this]() { Loop(); }) {}
  ~ViewTasksMtLogicThread() {
    Post(nullptr);
    m_thread.join();
  }
  ViewTasksMtLogicThread(const ViewTasksMtLogicThread&) = delete;
  ViewTasksMtLogicThread& operator=(const ViewTasksMtLogicThread&) = delete;

  // A null closure ends the thread.
  std::future<void> Post(std::function<void()> work) {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> result = done->get_future();
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_work.emplace_back(std::move(work), std::move(done));
    }
    m_changed.notify_one();
    return result;
  }
  void Run(std::function<void()> work) { Post(std::move(work)).wait(); }
  uint64_t Id() {
    uint64_t id = 0;
    Run([&id]() { id = orvo_app::GetMessageThreadFactory()->currentThreadId(); });
    return id;
  }

 private:
  void Loop() {
    for (;;) {
      std::pair<std::function<void()>, std::shared_ptr<std::promise<void>>> next;
      {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this]() { return !m_work.empty(); });
        next = std::move(m_work.front());
        m_work.pop_front();
      }
      const bool quit = !next.first;
      if (!quit) next.first();
      next.second->set_value();
      if (quit) return;
    }
  }

  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<std::pair<std::function<void()>, std::shared_ptr<std::promise<void>>>> m_work;
  std::thread m_thread;
};

// Installed as the engine logger: when destroyMapView writes its destroy
// trace (after the view is detached, before its destroy task is queued), a
// logic-task run goes first on the logic thread, as a run posted earlier
// would.
class RunOnDestroyTrace : public vitrel::EngineLogger {
 public:
  RunOnDestroyTrace(ViewTasksMtLogicThread* logic, RenderDeviceViewTasks* tasks)
      : m_previous(vitrel::GetLogger()), m_logic(logic), m_tasks(tasks) {
    vitrel::SetLogger(this);
  }
  ~RunOnDestroyTrace() override { vitrel::SetLogger(m_previous); }
  RunOnDestroyTrace(const RunOnDestroyTrace&) = delete;
  RunOnDestroyTrace& operator=(const RunOnDestroyTrace&) = delete;

  void Log(uint32_t, int, uint32_t, const char*, const char*, const char*, int, const char* format, ...) override {
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (std::string(text).rfind("Destroy deviceId=", 0) != 0) return;
    if (m_fired.exchange(true)) return;
    RenderDeviceViewTasks* tasks = m_tasks;
    m_logic->Run([tasks]() { tasks->runPostedLogicalTasks(kDestroyPostTaskMask); });
  }
  bool Fired() const { return m_fired.load(); }

 private:
  vitrel::EngineLogger* m_previous;
  ViewTasksMtLogicThread* m_logic;
  RenderDeviceViewTasks* m_tasks;
  std::atomic<bool> m_fired{false};
};

TEST(RenderDeviceViewTasksMtTest, ALogicRunRacingTheDestroyRequestDoesNotEndItsWait) {
  constexpr int32_t kEngineId = 7;
  constexpr uint32_t kWaitMillis = 10000;
  ViewTasksMtLogicThread logic;
  maptest::QueuedHostProxy proxy;  // used on the logic thread only, once the view is attached
  MapViewResourceManager resources;
  vitrel::SmartPtr<CGLRenderDevice> device = vitrel::SmartPtr<CGLRenderDevice>::Adopt(
      new CGLRenderDevice(0, true, true, nullptr, kVendorOpenGLES3, false, false));
  const uint64_t logicId = logic.Id();
  device->initThreads(&proxy, kThreadModeProxy, nullptr, logicId);

  MapViewInitParam param;
  param.engineId = kEngineId;
  param.deviceId = 0;
  param.width = 32;
  param.height = 32;
  param.logicThreadId = logicId;
  param.glThreadId = logicId;
  DeviceAttr attr;
  logic.Run([&]() {
    MapBaseViewImpl* view = new MapBaseViewImpl(nullptr, &attr, &param, &resources, nullptr, nullptr, nullptr);
    ASSERT_NE(device->viewTasks().addMapBaseView(view), INT_MAX);
    view->Release();  // the device hosts it now
  });
  ASSERT_EQ(device->views().getMapViewCount(), 1u);

  // From this (host) thread; the racing run finds no view task yet.
  {
    RunOnDestroyTrace racing(&logic, &device->viewTasks());
    ASSERT_TRUE(device->destroyMapView(kEngineId));
    ASSERT_TRUE(racing.Fired());
  }
  EXPECT_EQ(device->viewTasks().getQueuedTaskCount(true), 1u);
  EXPECT_FALSE(device->viewTasks().waitViewTasksDone(0)) << "the racing run ended the wait before the destroy task ran";

  // The logic thread works through the posted runs (the destroy task, the
  // view's GPU side, the re-posts) while this thread waits.
  std::future<void> drained = logic.Post([&]() {
    while (proxy.RunQueued() > 0) {
    }
  });
  EXPECT_TRUE(device->viewTasks().waitViewTasksDone(kWaitMillis));
  drained.wait();
  EXPECT_EQ(device->viewTasks().getDestroyingViewCount(), 0u);
  EXPECT_EQ(device->viewTasks().getQueuedTaskCount(true), 0u);
  logic.Run([&]() { device.Reset(); });
}

}  // namespace
}  // namespace veld
