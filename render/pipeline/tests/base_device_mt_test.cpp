// The device base across its two threads: a logic thread adds, retires and
// reclaims views and runs the culling phase while a GL thread renders and
// changes frame rates, on two devices at once.
#include <atomic>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "render/gles/tests/egl_test_support.h"
#include "render/pipeline/base_device.h"

namespace vitrel {
namespace {

using egl_test::FakeRenderSystem;

class DeviceMtView : public BaseView {
 public:
  explicit DeviceMtView(int32_t id) { GetDescription().id = id; }
  ~DeviceMtView() override { destroyed->fetch_add(1); }
  void OnRender(int32_t) override {
    renders.fetch_add(1);
    if (FrameGate* gate = GetFrameGate()) gate->RequestRender();
  }
  void OnLogic(int32_t) override { logics.fetch_add(1); }

  std::atomic<int32_t> renders{0};
  std::atomic<int32_t> logics{0};
  std::atomic<int32_t>* destroyed = nullptr;
};

struct DeviceMtRun {
  SmartPtr<BaseDevice> device = MakeSmart<BaseDevice>();
  std::atomic<bool> stop{false};
  std::atomic<int32_t> created{0};
  std::atomic<int32_t> destroyed{0};
  std::atomic<int32_t> render_passes{0};
};

// Logic thread of one device: views come and go, half of them retired and
// reclaimed later, half removed at once.
void LogicThread(DeviceMtRun* run, int32_t id_base) {
  std::vector<SmartPtr<DeviceMtView>> hosted;
  for (int32_t round = 0; round < 300; ++round) {
    SmartPtr<DeviceMtView> view = SmartPtr<DeviceMtView>::Adopt(new DeviceMtView(id_base + round % 7));
    view->destroyed = &run->destroyed;
    run->created.fetch_add(1);
    view->GetFrameGate()->SetRenderFrameRate(static_cast<int16_t>(10 + round % 5 * 10));
    if (run->device->AddView(view.Get()) != kInvalidIndex) hosted.push_back(view);
    run->device->RunCulling();
    if (hosted.size() > 3) {
      SmartPtr<DeviceMtView> leaving = hosted.front();
      hosted.erase(hosted.begin());
      if (round % 2 == 0) {
        run->device->RetireView(leaving->GetHostId());
      } else {
        run->device->RemoveView(leaving.Get());
      }
    }
    run->device->ReclaimViews();
  }
  for (SmartPtr<DeviceMtView>& view : hosted) run->device->RetireView(view->GetHostId());
  hosted.clear();
  run->stop.store(true);
}

// GL thread of one device: render and present passes, with rate changes of
// whatever views are hosted.
void RenderThread(DeviceMtRun* run) {
  int32_t pass = 0;
  while (!run->stop.load()) {
    if (run->device->RunRender()) run->render_passes.fetch_add(1);
    run->device->RunPresent();
    SmartPtr<HostedObject> any = run->device->GetViews()->getRefAt(0);
    if (any) static_cast<BaseView*>(any.Get())->GetFrameGate()->SetLogicFrameRate(static_cast<int16_t>(20 + pass % 3));
    ++pass;
    std::this_thread::yield();
  }
}

TEST(BaseDeviceMtTest, TwoDevicesAddRetireAndReclaimWhileRendering) {
  SmartPtr<FakeRenderSystem> render_system = MakeSmart<FakeRenderSystem>(kRenderSystemGLES3);
  DeviceMtRun runs[2];
  for (DeviceMtRun& run : runs) ASSERT_TRUE(run.device->AttachRenderSystem(render_system.Get()));
  std::vector<std::thread> threads;
  for (int32_t i = 0; i < 2; ++i) {
    threads.emplace_back(LogicThread, &runs[i], 100 * (i + 1));
    threads.emplace_back(RenderThread, &runs[i]);
  }
  for (std::thread& thread : threads) thread.join();

  for (DeviceMtRun& run : runs) {
    // One more render phase lets the render list follow the last changes;
    // then every retired view is reclaimed within a bounded number of passes.
    run.device->RunRender();
    bool empty = false;
    for (int pass = 0; pass < 1000 && !empty; ++pass) empty = run.device->ReclaimViews();
    EXPECT_TRUE(empty);
    run.device->ReleaseResources();
    run.device = nullptr;
    EXPECT_EQ(run.destroyed.load(), run.created.load());
  }
}

}  // namespace
}  // namespace vitrel
