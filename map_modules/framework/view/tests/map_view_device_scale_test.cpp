// A device's context-scale task reaches its views on the logic thread and
// re-applies their viewports with the new scale.
#include <gtest/gtest.h>

#include "map_modules/base_api/message_thread_factory.h"
#include "map_modules/framework/device/render_device.h"
#include "map_modules/framework/device/render_device_tasks.h"
#include "map_modules/framework/device/render_device_threads.h"
#include "map_modules/framework/device/tests/map_host_proxy.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view/map_view_resource_manager.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/pipeline/base_view.h"

namespace veld {
namespace {

TEST(MapViewDeviceScaleTest, TheContextScaleTaskScalesEveryViewsViewport) {
  maptest::QueuedHostProxy host;
  CGLRenderDevice* device = new CGLRenderDevice(0, true, true, nullptr, kVendorOpenGLES3, false, false);
  // The test hands over its own thread id and later calls processLogicalTasks itself, so the
  // queued task runs here and the asserts need no waiting.
  device->initThreads(&host, kThreadModeProxy, nullptr, orvo_app::CurrentKernelThreadId());
  vitrel::SmartPtr<vitrel::BaseView> base = vitrel::SmartPtr<vitrel::BaseView>::Adopt(new vitrel::BaseView());
  base->GetFramework()->GetStateMachine()->SetupEntries();
  ASSERT_TRUE(base->Init());
  MapViewInitParam param;
  param.engineId = 3;
  param.width = 1080;
  param.height = 2340;
  param.screenWidth = 1080;
  param.screenHeight = 2340;
  DeviceAttr attr;
  attr.viewportDensity = 1.0f;
  MapViewResourceManager resources;
  CMapView* view = new CMapView(base.Get(), nullptr, &attr, &param, &resources,
                                device->threads().getThreadMessageProxy(), nullptr, nullptr);
  ASSERT_EQ(0, device->addMapView(view));
  // Cleared after addMapView, so that a true flag at the end can only come from work done after
  // this point.
  view->parts().viewportState.clearRenderTargetOutdated();

  device->addTask(new ChangeViewContextScaleExcuteInLogical(0, 0.667f), true);
  // Only once the context-scale tasks have been processed are the results read; addTask by itself
  // is not relied on to change the view.
  device->processLogicalTasks(kTaskChangeContextScale);
  EXPECT_FLOAT_EQ(0.667f, view->parts().viewportState.getViewportScale());
  EXPECT_FLOAT_EQ(0.667f, base->GetFramework()->GetStateMachine()->GetFloat(vitrel::kFloatStateDensity));
  EXPECT_TRUE(view->parts().viewportState.isRenderTargetOutdated());
  // The scale is stored beside the viewport and not multiplied into it: the width stays 1080
  // rather than becoming about 720 (1080 * 0.667).
  EXPECT_EQ(1080, view->parts().viewportState.getViewport().width);

  // Removal goes by the engine id set in param, 3. The view was built from base.Get() and the
  // device's message proxy, so it is released while both still exist.
  EXPECT_TRUE(device->removeMapView(3));
  view->Release();
  base->Shutdown();
  base = nullptr;
  host.Drain();
  device->Release();
}

}  // namespace
}  // namespace veld
