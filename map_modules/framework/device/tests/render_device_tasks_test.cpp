// Device tasks on a device in single-thread mode (GL and logic executor are
// the calling thread; posts wait in a host proxy until the test drains it):
// direct runs, queues and masks, the view-init and view-destroy tasks, and
// the staged destruction of a hosted view.
#include "map_modules/framework/device/render_device_tasks.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "map_modules/base_api/lifecycle_trace.h"
#include "map_modules/framework/device/map_business_factory.h"
#include "map_modules/framework/device/render_device.h"
#include "map_modules/framework/device/render_device_threads.h"
#include "map_modules/framework/device/render_device_view_tasks.h"
#include "map_modules/framework/device/render_device_views.h"
#include "map_modules/framework/device/tests/map_host_proxy.h"
#include "map_modules/framework/view/map_base_view_impl.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view/map_view_resource_manager.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "qtk/tests/temp_dir.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"

namespace veld {
namespace {

// Records its runs into a shared log; finishes after `runs` runs.
class LogTask : public CRenderDeviceTask {
 public:
  LogTask(int32_t type, int32_t deviceId, std::string name, std::vector<std::string>* log, int runs = 1,
          bool* deleted = nullptr)
      : CRenderDeviceTask(type, deviceId), name_(std::move(name)), log_(log), runs_(runs), deleted_(deleted) {}
  ~LogTask() override {
    if (deleted_ != nullptr) *deleted_ = true;
  }
  bool Execute(CGLRenderDevice*) override {
    log_->push_back(name_);
    return --runs_ <= 0;
  }

 private:
  std::string name_;
  std::vector<std::string>* log_;
  int runs_;
  bool* deleted_;
};

class RenderDeviceTasksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    device_ = vitrel::SmartPtr<CGLRenderDevice>::Adopt(
        new CGLRenderDevice(0, true, true, nullptr, kVendorOpenGLES3, false, false));
    device_->initThreads(&proxy_, kThreadModeProxy, nullptr, orvo_app::GetMessageThreadFactory()->currentThreadId());
  }
  void TearDown() override {
    device_.Reset();
    proxy_.RunQueued();
  }

  maptest::QueuedHostProxy proxy_{/*keepItems=*/true};
  vitrel::SmartPtr<CGLRenderDevice> device_;
  std::vector<std::string> log_;
};

TEST_F(RenderDeviceTasksTest, TaskOnItsOwnThreadRunsAtOnceAndAnUnfinishedOneIsQueued) {
  bool deleted = false;
  device_->addTask(new LogTask(kTaskChangeContextScale, 0, "now", &log_, 1, &deleted), true);
  EXPECT_EQ(log_, (std::vector<std::string>{"now"}));
  EXPECT_TRUE(deleted);
  EXPECT_EQ(device_->viewTasks().getQueuedTaskCount(true), 0u);

  // Not finished on its direct run: kept in the list, not lost, and tried
  // again by the next run of the list.
  deleted = false;
  device_->addTask(new LogTask(kTaskMapViewDestroy, 0, "twice", &log_, 2, &deleted), true);
  EXPECT_FALSE(deleted);
  EXPECT_EQ(device_->viewTasks().getQueuedTaskCount(true), 1u);
  EXPECT_TRUE(device_->getLogicalTaskExist());
  device_->processLogicalTasks(kDestroyRepostTaskMask);
  EXPECT_TRUE(deleted);
  EXPECT_EQ(device_->viewTasks().getQueuedTaskCount(true), 0u);
  EXPECT_FALSE(device_->getLogicalTaskExist());
  EXPECT_EQ(log_, (std::vector<std::string>{"now", "twice", "twice"}));

  // Null tasks and tasks of another device are dropped unrun.
  device_->addTask(nullptr, true);
  deleted = false;
  device_->addTask(new LogTask(kTaskChangeContextScale, 3, "other", &log_, 1, &deleted), true);
  EXPECT_TRUE(deleted);
  EXPECT_EQ(log_.size(), 3u);
}

TEST_F(RenderDeviceTasksTest, MasksPickTasksAndKeepTheOrderOfTheRest) {
  // Queued from "another thread": the device's logic thread id is not ours.
  auto queue = [this](int32_t type, const char* name, int runs) {
    std::unique_ptr<LogTask> task(new LogTask(type, 0, name, &log_, runs));
    // Add through a thread that is neither of the device's threads.
    std::thread adder([&]() { device_->addTask(task.release(), type != kTaskCanvasViewInit); });
    adder.join();
  };
  queue(kTaskMapViewDestroy, "destroy", 1);
  queue(kTaskChangeContextScale, "scale-1", 1);
  queue(kTaskMapViewInit, "init", 2);
  queue(kTaskChangeContextScale, "scale-2", 1);
  queue(kTaskCanvasViewInit, "canvas", 1);
  EXPECT_TRUE(log_.empty());
  EXPECT_EQ(device_->viewTasks().getQueuedTaskCount(true), 4u);
  EXPECT_EQ(device_->viewTasks().getQueuedTaskCount(false), 1u);

  // The logic frame's mask leaves the destroy task alone; the unfinished
  // init task goes to the end.
  device_->processLogicalTasks(kLogicFrameTaskMask);
  EXPECT_EQ(log_, (std::vector<std::string>{"scale-1", "init", "scale-2"}));
  EXPECT_EQ(device_->viewTasks().getQueuedTaskCount(true), 2u);
  device_->processLogicalTasks(kTaskMapViewDestroy | kTaskMapViewInit);
  EXPECT_EQ(log_, (std::vector<std::string>{"scale-1", "init", "scale-2", "destroy", "init"}));
  EXPECT_EQ(device_->viewTasks().getQueuedTaskCount(true), 0u);

  device_->processRenderTasks(kRenderStepTaskMask);
  EXPECT_EQ(log_.back(), "canvas");
  EXPECT_EQ(device_->viewTasks().getQueuedTaskCount(false), 0u);
}

TEST_F(RenderDeviceTasksTest, OnlyViewTasksCountAsLogicalTaskExist) {
  std::thread adder([this]() { device_->addTask(new LogTask(kTaskChangeContextScale, 0, "scale", &log_, 1), true); });
  adder.join();
  EXPECT_FALSE(device_->getLogicalTaskExist());
  std::thread adder2([this]() { device_->addTask(new LogTask(kTaskMapViewInit, 0, "init", &log_, 1), true); });
  adder2.join();
  EXPECT_TRUE(device_->getLogicalTaskExist());
}

// A task that adds a task to its own list while the list runs.
class ChainTask : public CRenderDeviceTask {
 public:
  explicit ChainTask(std::vector<std::string>* log) : CRenderDeviceTask(kTaskCanvasViewInit, 0), log_(log) {}
  bool Execute(CGLRenderDevice* device) override {
    log_->push_back("chain");
    std::thread adder([&]() { device->addTask(new LogTask(kTaskCanvasViewInit, 0, "added", log_, 1), false); });
    adder.join();
    return true;
  }

 private:
  std::vector<std::string>* log_;
};

TEST_F(RenderDeviceTasksTest, TaskMayAddToItsOwnListWhileItRuns) {
  std::thread adder([this]() { device_->addTask(new ChainTask(&log_), false); });
  adder.join();
  device_->processRenderTasks(kRenderStepTaskMask);
  EXPECT_EQ(log_, (std::vector<std::string>{"chain"}));
  EXPECT_EQ(device_->viewTasks().getQueuedTaskCount(false), 1u);
  device_->processRenderTasks(kRenderStepTaskMask);
  EXPECT_EQ(log_, (std::vector<std::string>{"chain", "added"}));
}

class RenderDeviceViewTasksTest : public RenderDeviceTasksTest {
 protected:
  MapBaseViewImpl* NewView(int32_t engineId, const std::string& resPath = std::string()) {
    MapViewInitParam param;
    param.engineId = engineId;
    param.resPath = resPath;
    param.deviceId = 0;
    param.width = 32;
    param.height = 32;
    param.logicThreadId = device_->threads().logicalThreadId();
    param.glThreadId = device_->threads().glThreadId();
    DeviceAttr attr;
    return new MapBaseViewImpl(nullptr, &attr, &param, &resources_, nullptr, nullptr, nullptr);
  }
  MapViewResourceManager resources_;
};

TEST_F(RenderDeviceViewTasksTest, InitTaskInitialisesTheViewOnce) {
  MapBaseViewImpl* view = NewView(4);
  ASSERT_NE(device_->viewTasks().addMapBaseView(view), INT_MAX);
  EXPECT_TRUE(device_->prepareMapView(nullptr, &view->getMapView(), &view->getMapView().getInitParam()));
  // The overlay texture handler became kFacetOverlayTextures.
  vitrel::SmartPtr<IInterfaceBase> handler =
      vitrel::SmartPtr<IInterfaceBase>::Adopt(view->getMapView().getInterfaceInner(kFacetOverlayTextures));
  EXPECT_NE(handler, nullptr);
  handler.Reset();
  view->Release();  // the device hosts it now

  EXPECT_FALSE(view->getMapView().parts().resources.isReady());
  device_->addTask(GetMapBusinessFactory(kVendorOpenGLES3)->createViewInitTask(&view->getMapView(), 0), false);
  EXPECT_TRUE(view->getMapView().parts().resources.isReady());
  EXPECT_TRUE(view->isUsable());
  EXPECT_EQ(device_->viewTasks().getQueuedTaskCount(false), 0u);
  EXPECT_TRUE(device_->destroyMapView(4));
  while (proxy_.RunQueued() > 0) {
  }
  EXPECT_EQ(device_->viewTasks().getDestroyingViewCount(), 0u);
}

// The init task hands the view the built-in document; the view reads the
// configuration document of its resource directory first. The built-in
// text is never taken for a directory.
TEST_F(RenderDeviceViewTasksTest, InitTaskLoadsTheResourceDirectorysDocumentElseTheBuiltInOne) {
  const std::string builtin = GetMapBusinessFactory(kVendorOpenGLES3)->getMapConfigDocument();
  // The built-in document with its light configuration on: a value the
  // view shows only when it read this file.
  std::string lit = builtin;
  const std::string off = "enable_light_config=\"false\"";
  const size_t at = lit.find(off);
  ASSERT_NE(at, std::string::npos);
  lit.replace(at, off.size(), "enable_light_config=\"true\"");
  qtk_test::TempDir dir("device-init-config");
  ASSERT_FALSE(dir.path().empty());
  struct Case {
    const char* name;
    bool directory;
    const char* file;  // null: no file
    bool fromFile;
  };
  const Case cases[] = {
      {"a directory with its own document", true, "lit", true},
      {"a directory without one", true, nullptr, false},
      {"an empty document file", true, "", false},
      {"no directory", false, nullptr, false},
  };
  int32_t engineId = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file("orvo_config.xml");
    remove(path.c_str());
    if (c.file != nullptr) {
      ASSERT_TRUE(qtk_test::WriteFile(path, std::string(c.file) == "lit" ? lit : c.file));
    }
    const std::string resPath = c.directory ? dir.path() : std::string();
    MapBaseViewImpl* view = NewView(++engineId, resPath);
    ASSERT_NE(device_->viewTasks().addMapBaseView(view), INT_MAX);
    ASSERT_TRUE(device_->prepareMapView(nullptr, &view->getMapView(), &view->getMapView().getInitParam()));
    view->Release();
    device_->addTask(GetMapBusinessFactory(kVendorOpenGLES3)->createViewInitTask(&view->getMapView(), 0), false);
    ASSERT_TRUE(view->getMapView().parts().resources.isReady());

    CZvOrvoFramework* framework = view->getMapView().getFramework();
    ASSERT_NE(framework, nullptr);
    EXPECT_EQ(framework->GetHostSettings()->GetConfigDocument(), c.fromFile ? lit : builtin);
    EXPECT_EQ(framework->GetHostSettings()->GetConfigPath(), c.fromFile ? path : std::string());
    // The resource directory is the init parameters' one, not the text
    // the init task handed over.
    EXPECT_EQ(framework->GetUserServices()->innerEnv.GetResourceDirectory(), resPath);
    vitrel::StateMachine* states = view->getMapView().getStateMachine();
    ASSERT_NE(states, nullptr);
    ASSERT_TRUE(states->IsValidId(vitrel::kStateTableBool, vitrel::kBoolStateConfigFlag));
    EXPECT_EQ(states->GetBool(vitrel::kBoolStateConfigFlag), c.fromFile);

    EXPECT_TRUE(device_->destroyMapView(engineId));
    while (proxy_.RunQueued() > 0) {
    }
    EXPECT_EQ(device_->viewTasks().getDestroyingViewCount(), 0u);
  }
}

TEST_F(RenderDeviceViewTasksTest, HostedBaseViewsAreViewsOfTheDeviceBaseAndCombineTheirRates) {
  MapBaseViewImpl* first = NewView(11);
  MapBaseViewImpl* second = NewView(12);
  ASSERT_NE(device_->viewTasks().addMapBaseView(first), INT_MAX);
  ASSERT_NE(device_->viewTasks().addMapBaseView(second), INT_MAX);
  first->Release();
  second->Release();
  EXPECT_EQ(device_->GetViews()->size(), 2u);
  EXPECT_EQ(first->GetOwnerPriority(), device_->GetPriority());

  // A view's frame-rate limiter tells the device of its new rate.
  first->GetFrameGate()->SetRenderFps(20);
  EXPECT_EQ(device_->GetPacer()->Rate(), 60);  // 20 and 30

  // A destroyed view leaves the base at once and no longer counts.
  EXPECT_TRUE(device_->destroyMapView(12));
  EXPECT_EQ(device_->GetViews()->size(), 1u);
  EXPECT_EQ(device_->GetPacer()->Rate(), 20);
  EXPECT_TRUE(device_->destroyMapView(11));
  EXPECT_EQ(device_->GetViews()->size(), 0u);
  while (proxy_.RunQueued() > 0) {
  }
  EXPECT_EQ(device_->viewTasks().getDestroyingViewCount(), 0u);
}

TEST_F(RenderDeviceViewTasksTest, DestroyTearsDownInStagesAndRepostsUntilDone) {
  MapBaseViewImpl* view = NewView(6);
  ASSERT_NE(device_->viewTasks().addMapBaseView(view), INT_MAX);
  view->Release();
  ASSERT_EQ(device_->views().getMapViewCount(), 1u);
  const int32_t destroyTraces = GetLifecycleTraceCount(2);
  const int32_t logicalTraces = GetLifecycleTraceCount(3);

  // The logic thread destroys: the task runs at once, cannot finish (the
  // view's GPU side goes first, on the GL thread) and is queued, not lost.
  EXPECT_FALSE(device_->destroyMapView(99));
  EXPECT_EQ(GetLifecycleTraceCount(2), destroyTraces);
  EXPECT_TRUE(device_->destroyMapView(6));
  EXPECT_EQ(GetLifecycleTraceCount(2), destroyTraces + 1);
  EXPECT_EQ(device_->views().getMapViewCount(), 0u);
  EXPECT_EQ(device_->viewTasks().getDestroyingViewCount(), 1u);
  EXPECT_EQ(device_->viewTasks().getQueuedTaskCount(true), 1u);
  EXPECT_TRUE(device_->getLogicalTaskExist());
  EXPECT_FALSE(view->getMapView().isAlive());  // live state set at once
  ASSERT_EQ(proxy_.all.size(), 2u);            // the GL teardown and the re-post
  std::shared_ptr<maptest::QueuedHostProxy::Item> firstRepost = proxy_.all[1];

  // Another run before the GL side is done: a new re-post replaces the
  // first, which is cancelled.
  device_->processLogicalTasks(kDestroyRepostTaskMask);
  ASSERT_EQ(proxy_.all.size(), 3u);
  EXPECT_TRUE(firstRepost->cancelled);
  EXPECT_FALSE(proxy_.all[2]->cancelled);

  // The GL teardown runs (trace slot 3), then the re-post deletes the view
  // and signals that the view tasks are done.
  EXPECT_EQ(proxy_.RunQueued(), 2);
  EXPECT_EQ(GetLifecycleTraceCount(3), logicalTraces + 1);
  EXPECT_EQ(device_->viewTasks().getDestroyingViewCount(), 0u);
  EXPECT_EQ(device_->viewTasks().getQueuedTaskCount(true), 0u);
  EXPECT_TRUE(device_->viewTasks().isViewTasksDone());
  EXPECT_TRUE(device_->viewTasks().waitViewTasksDone(0));
}

TEST_F(RenderDeviceViewTasksTest, DestroyAllDetachesEveryView) {
  for (int32_t engineId : {11, 12}) {
    MapBaseViewImpl* view = NewView(engineId);
    ASSERT_NE(device_->viewTasks().addMapBaseView(view), INT_MAX);
    view->Release();
  }
  // A bare view (no base view) is only detached.
  vitrel::SmartPtr<CMapView> bare = vitrel::SmartPtr<CMapView>::Adopt(new CMapView(13));
  ASSERT_NE(device_->addMapView(bare.Get()), INT_MAX);
  device_->destroyAllMapViews();
  EXPECT_EQ(device_->views().getMapViewCount(), 0u);
  EXPECT_EQ(device_->viewTasks().getDestroyingViewCount(), 2u);
  while (proxy_.RunQueued() > 0) {
  }
  EXPECT_EQ(device_->viewTasks().getDestroyingViewCount(), 0u);
  EXPECT_EQ(bare->GetRefCount(), vitrel::kRefCountBias);
}

}  // namespace
}  // namespace veld
