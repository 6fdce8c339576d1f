// End to end on Mesa: a render device with its own GL and logic threads
// creates a real map view through its view tasks, runs frames (the logic
// step on the logic thread, the render on the GL thread, where the view's
// framework clears the device surface), and destroys the view in order: GPU
// side on the GL thread, deletion on the logic thread.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "map_modules/base_api/lifecycle_trace.h"
#include "map_modules/framework/controller/map_controller.h"
#include "map_modules/framework/device/device_render_target.h"
#include "map_modules/framework/device/map_business_factory.h"
#include "map_modules/framework/device/render_device.h"
#include "map_modules/framework/device/render_device_tasks.h"
#include "map_modules/framework/device/render_device_threads.h"
#include "map_modules/framework/device/render_device_view_tasks.h"
#include "map_modules/framework/device/render_device_views.h"
#include "map_modules/framework/device/tests/map_device_runner.h"
#include "map_modules/framework/view/frame/map_view_fps_controller.h"
#include "map_modules/framework/view/map_base_view_impl.h"
#include "map_modules/framework/view/map_view_resource_manager.h"
#include "platform/native_window.h"
#include "platform/properties.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/gles/tests/egl_test_support.h"

namespace veld {
namespace {

constexpr int32_t kE2eEngineId = 5;
// Mesa's rasteriser draws on the calling thread: its own worker threads
// synchronise in ways the race detector cannot see into. Set before any EGL
// call.
const int kE2eSerialRasteriser = setenv("LP_NUM_THREADS", "0", 1);

// What the view's framework and base view saw, and on which thread.
struct E2eProbe {
  CGLRenderDevice* device = nullptr;
  std::atomic<int> clears{0};
  std::atomic<int> cullings{0};
  std::atomic<int> wrongThread{0};
};

// The framework's begin-render phase (GL thread): clear the surface green.
void E2eBeginRender(void* target, void*) {
  E2eProbe* probe = static_cast<E2eProbe*>(target);
  if (!probe->device->threads().isInGLThread()) ++probe->wrongThread;
  glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  ++probe->clears;
}

// The base view's culling hook (logic thread).
void E2eCulling(void* target, void*) {
  E2eProbe* probe = static_cast<E2eProbe*>(target);
  if (!probe->device->threads().isInLogicalThread()) ++probe->wrongThread;
  ++probe->cullings;
}

TEST(MapViewFrameMtTest, DeviceCreatesRendersAndDestroysARealView) {
  ASSERT_EQ(kE2eSerialRasteriser, 0);
  egl_test::DisplayKeeper::Hold();
  platform::SetSystemProperty("ro.build.version.sdk", "30");
  CZvOrvoController controller;
  DeviceCreateParam deviceParam;
  const int32_t id = controller.createDevice(deviceParam);
  ASSERT_GE(id, 0);
  RenderDeviceWrap device = controller.getDevicesManager().GetDevice(id);
  ASSERT_NE(device.Get(), nullptr);

  platform::NativeWindow* window = platform::CreateNativeWindow(64, 48, platform::kWindowFormatRgba8888);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(maptest::AttachDeviceWindow(device.Get(), window, 64, 48));

  // The controller creates the view on the logic thread; the device hosts
  // and prepares it and queues its initialisation for the GL thread.
  E2eProbe probe;
  probe.device = device.Get();
  MapViewResourceManager resources;
  MapViewInitParam init = maptest::MainViewInit(device.Get(), kE2eEngineId, id, 64, 48);
  DeviceAttr attr;
  attr.deviceId = id;
  MapBaseViewImpl* view = maptest::RunOnDevice<MapBaseViewImpl*>(device.Get(), kExecutorLogical, [&]() {
    MapBusinessFactory* factory = GetMapBusinessFactory(device->identity().getVendor());
    MapBaseViewImpl* created =
        factory->createMapView(nullptr, &attr, &init, &resources, device->threads().getThreadMessageProxy(), nullptr);
    vitrel::StateMachine* states = created->GetFramework()->GetStateMachine();
    if (!states->IsValidId(vitrel::kStateTableBool, vitrel::kBoolStateMapRunning)) states->SetupEntries();
    states->SetBool(vitrel::kBoolStateMapRunning, true);          // the map runs
    states->SetBool(vitrel::kBoolStateLogicProducedFrame, true);  // its logic produces frames
    created->GetFramework()->AddFrameListener(vitrel::kPhaseBeginRender,
                                              vitrel::StateObserver::BindFunction(&E2eBeginRender, &probe));
    created->AddHook(vitrel::kViewHookCulling, vitrel::StateObserver::BindFunction(&E2eCulling, &probe));
    EXPECT_NE(device->viewTasks().addMapBaseView(created), INT_MAX);
    EXPECT_TRUE(device->prepareMapView(nullptr, &created->getMapView(), &init));
    device->addTask(factory->createViewInitTask(&created->getMapView(), id), false);
    created->Release();  // the device hosts it
    return created;
  });
  EXPECT_EQ(device->viewTasks().getQueuedTaskCount(false), 1u);
  EXPECT_FALSE(view->getMapView().parts().resources.isReady());

  // The first frame initialises the view on the GL thread; later frames run
  // the logic step and render it.
  for (int i = 0; i < 4; ++i) maptest::RunDeviceFrame(device.Get());
  EXPECT_EQ(device->viewTasks().getQueuedTaskCount(false), 0u);
  EXPECT_TRUE(view->getMapView().parts().resources.isReady());
  EXPECT_GE(probe.cullings.load(), 2);
  EXPECT_GE(probe.clears.load(), 2);
  EXPECT_EQ(probe.wrongThread.load(), 0);
  EXPECT_GE(view->getMapView().parts().frameStep.getFPSController()->getUpdateFPSCount(), 2);
  EXPECT_EQ(view->GetLogicStatus(), vitrel::kFrameStatusIdle);
  EXPECT_EQ(view->GetRenderStatus(), vitrel::kFrameStatusIdle);
  const std::vector<int> pixel = maptest::RunOnDevice<std::vector<int>>(device.Get(), kExecutorGL, [&]() {
    device->prepareContext();
    return egl_test::ReadPixel(32, 24);
  });
  EXPECT_EQ(pixel, (std::vector<int>{0, 255, 0, 255}));

  // Destruction from the host's thread: detach, GPU side on the GL thread,
  // deletion on the logic thread.
  const int32_t logicalTraces = GetLifecycleTraceCount(3);
  const int32_t deletedTraces = GetLifecycleTraceCount(4);
  ASSERT_TRUE(device->destroyMapView(kE2eEngineId));
  EXPECT_EQ(device->views().getMapViewCount(), 0u);
  ASSERT_TRUE(device->viewTasks().waitViewTasksDone(10000));
  EXPECT_EQ(device->viewTasks().getDestroyingViewCount(), 0u);
  EXPECT_EQ(GetLifecycleTraceCount(3), logicalTraces + 1);
  ASSERT_EQ(GetLifecycleTraceCount(4), deletedTraces + 1);
  const std::string logicThread =
      "threadId=" + std::to_string(static_cast<unsigned long>(device->threads().logicalThreadId()));
  EXPECT_NE(GetLifecycleTrace(4).find(logicThread), std::string::npos)
      << GetLifecycleTrace(4) << " logic " << logicThread << " gl " << device->threads().glThreadId();
  const std::string glThread = "threadId=" + std::to_string(static_cast<unsigned long>(device->threads().glThreadId()));
  EXPECT_NE(GetLifecycleTrace(3).find(glThread), std::string::npos) << GetLifecycleTrace(3);
  // Frames after the destruction touch nothing of the view.
  maptest::RunDeviceFrame(device.Get());

  // Teardown as the device-destroyed step does it.
  maptest::DestroyDeviceEgl(device.Get());
  controller.getDevicesManager().ClearDevice(id);
  device = nullptr;
  platform::NativeWindowRelease(window);
  platform::ClearSystemProperty("ro.build.version.sdk");
}

}  // namespace
}  // namespace veld
