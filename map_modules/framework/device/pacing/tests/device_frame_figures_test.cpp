// A device's frame figures with real map views and the render operator:
// the device takes the rate its map views decided, and the operator's
// pause reaches the request tracker of the device's frame statistics.
#include "map_modules/framework/device/pacing/device_frame_figures.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>

#include "map_modules/framework/device/pacing/frame_rate_controller.h"
#include "map_modules/framework/device/render_device.h"
#include "map_modules/framework/device/render_device_frame.h"
#include "map_modules/framework/device/render_device_views.h"
#include "map_modules/framework/device/render_devices_manager.h"
#include "map_modules/framework/device/render_operator.h"
#include "map_modules/framework/view/frame/map_view_fps_controller.h"
#include "map_modules/framework/view/map_base_view_impl.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view/map_view_resource_manager.h"
#include "map_modules/framework/view/tests/map_test_view.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"

namespace veld {
namespace {

using FiguresDevicePtr = vitrel::SmartPtr<CGLRenderDevice>;

// The state value of 60 lies above both rates the views decide below, 30 and 45. The engine id is
// also the key by which a test later takes the view off its device.
vitrel::SmartPtr<MapBaseViewImpl> FiguresView(int32_t engineId, MapViewResourceManager* resources) {
  vitrel::SmartPtr<MapBaseViewImpl> view =
      maptest::MakeTestView(maptest::SameThreadViewInit(engineId, 2, 32, 32), resources);
  view->getMapView().getStateMachine()->SetInt(vitrel::kIntStateMaxFps, 60);
  return view;
}

TEST(DeviceFrameFiguresTest, TheDeviceTakesTheLargestRateItsMapViewsDecided) {
  FiguresDevicePtr device =
      FiguresDevicePtr::Adopt(new CGLRenderDevice(2, true, true, nullptr, kVendorOpenGLES3, false, false));
  device->frame().setTranslateFps(false);
  MapViewResourceManager resources;
  vitrel::SmartPtr<MapBaseViewImpl> a = FiguresView(31, &resources);
  vitrel::SmartPtr<MapBaseViewImpl> b = FiguresView(32, &resources);
  ASSERT_NE(INT_MAX, device->addMapView(&a->getMapView()));
  ASSERT_NE(INT_MAX, device->addMapView(&b->getMapView()));
  IRenderFrameController* controller = device->frame().getFrameController();
  // 17 matches neither rate the views decide later, so the next check tells a rate that was kept
  // from one that was taken.
  controller->setFps(17);
  // Before their first decision the views cannot tell: the device keeps its
  // rate.
  device->frame().UpdateFPS();
  EXPECT_EQ(17, controller->getFps());
  // An idle view in map state 0 decides 30 once; a request raises the other.
  a->getMapView().parts().frameStep.getFPSController()->UpdateFPS();
  // The request has to come before the view's own UpdateFPS, which turns it into a decision; the
  // device then takes the larger of 30 and 45.
  b->getMapView().parts().frameStep.getFPSController()->addFpsRequest(5, 45);
  b->getMapView().parts().frameStep.getFPSController()->UpdateFPS();
  device->frame().UpdateFPS();
  EXPECT_EQ(45, controller->getFps());
  // Deciding again with no new request brings this view from 45 down to 30. The device follows, so
  // its rate is the largest of the current decisions and not the highest seen so far.
  b->getMapView().parts().frameStep.getFPSController()->UpdateFPS();
  device->frame().UpdateFPS();
  EXPECT_EQ(30, controller->getFps());
  // The device was given plain pointers to views held by locals declared after it, which are
  // released before it; both views are taken out first.
  device->removeMapView(31);
  device->removeMapView(32);
}

TEST(DeviceFrameFiguresTest, APauseOfTheOperatorMarksTheNextRequest) {
  CRenderDevicesManager devices;
  vitrel::SmartPtr<CRenderOperatorImpl> op =
      vitrel::SmartPtr<CRenderOperatorImpl>::Adopt(new CRenderOperatorImpl(&devices, false));
  CGLRenderDevice* device = new CGLRenderDevice(1, true, true, nullptr, kVendorOpenGLES3, false, false);
  devices.SetDevice(1, device);
  DeviceFrameFigures& figures = device->frameFigures();
  std::unique_ptr<FrameMeasurement> m = figures.CreateMeasurement();
  m->Start();
  // The ring takes records only while a measurement runs, so Start has to come before the first of
  // these frames.
  auto frame = [&]() {
    device->PreCulling();
    figures.onRenderRequest(device->frame().getFrameController());
    device->PreRender();
  };
  for (int i = 0; i < 4; ++i) frame();
  EXPECT_TRUE(figures.statistics()->isRecording());
  // No frame runs between the pause and the resume, so the mark has to outlast the resume to reach
  // the next request. It does because RenderRequestTracker::resume leaves the pause flag alone.
  op->renderPause(1, 7);
  op->renderResume(1, 7);
  for (int i = 0; i < 4; ++i) frame();
  m->End();
  FluencyResult r;
  // CreateMeasurement gives a strict measurement, valid up to status 7. The paused-request bit
  // alone is 0x20, or 32, so the result is refused while its status can still be read.
  EXPECT_FALSE(m->GetResult(&r));
  EXPECT_NE(0, r.status & kFrameStatusPausedRequest);
  m->Destroy();
  EXPECT_FALSE(figures.statistics()->isRecording());
  // The source the views measure through answers the controller's rate.
  device->frame().getFrameController()->setFps(24);
  EXPECT_EQ(24, device->views().getDeviceTargetFrameRate());
  EXPECT_NE(nullptr, device->views().createFrameMeasurement());
  devices.ClearDevice(1);
}

}  // namespace
}  // namespace veld
