// What the device tasks do when they run, and the render device's side of its
// view tasks (forwarding to its RenderDeviceViewTasks): built on the device,
// its surface, view tasks and business factory, above the task classes
// (render_device_tasks.h) that the view tasks hold and the factory makes.
#include <stdio.h>

#include <string>

#include "map_modules/framework/device/canvas_view_manager.h"
#include "map_modules/framework/device/map_business_factory.h"
#include "map_modules/framework/device/render_device.h"
#include "map_modules/framework/device/render_device_surface.h"
#include "map_modules/framework/device/render_device_tasks.h"
#include "map_modules/framework/device/render_device_view_tasks.h"
#include "qtk/clock.h"

namespace veld {

namespace {

constexpr char kTasksTagLifecycle[] = "lifecycle";
constexpr char kTasksTagInitTime[] = "lifecycle.inittime";
constexpr char kTasksTagMaps[] = "maps";
// Room for the init-time record of the behaviour log.
constexpr size_t kTasksInitTimeTextSize = 64;

}  // namespace

// ---------------------------------------------------------------------------
// Tasks

bool CCanvasViewInitTaskExcuteInRender::Execute(CGLRenderDevice* device) {
  if (mManager == nullptr || !mManager->containsCanvasView(mCanvasView)) return true;
  VELD_LOGI(kTasksTagLifecycle, "[this=%p]CTaskExcuteInRenderTypeInitCanvasRes canvasView=%p", static_cast<void*>(this),
            static_cast<void*>(mCanvasView));
  if (device->canRender(false)) {
    mCanvasView->attachRenderSystem(device->surface().getRenderSystem());
    mCanvasView->setup(0, 0);
  }
  return true;
}

CCanvasViewDestroyTaskExcuteInRender::CCanvasViewDestroyTaskExcuteInRender(int32_t deviceId, CCanvasView* canvasView)
    : CRenderDeviceTask(kTaskCanvasViewDestroy, deviceId), mCanvasView(canvasView) {}

CCanvasViewDestroyTaskExcuteInRender::~CCanvasViewDestroyTaskExcuteInRender() {
  // Not torn down (no current context, or never run): let go undeleted,
  // unless the view holds nothing of a render system.
  if (mCanvasView != nullptr && mCanvasView->deletableWithoutContext()) {
    mCanvasView.reset();
    return;
  }
  (void)mCanvasView.release();
}

bool CCanvasViewDestroyTaskExcuteInRender::Execute(CGLRenderDevice* device) {
  VELD_LOGI(kTasksTagLifecycle, "[this=%p]CTaskExcuteInRenderTypeDestroyCanvasView canvasView=%p",
            static_cast<void*>(this), static_cast<void*>(mCanvasView.get()));
  if (mCanvasView != nullptr && device->canRender(false)) {
    mCanvasView->releaseGPUResources();
    mCanvasView.reset();
  }
  return true;
}

CMapViewInitTaskExecuteInLogical::CMapViewInitTaskExecuteInLogical(int32_t deviceId, CMapView* view)
    : CRenderDeviceTask(kTaskMapViewInit, deviceId), mMapView(view) {}

CMapViewInitTaskExecuteInLogical::~CMapViewInitTaskExecuteInLogical() {}

bool CMapViewInitTaskExecuteInLogical::Execute(CGLRenderDevice* device) {
  CMapView* view = mMapView.Get();
  if (view == nullptr) return true;
  VELD_LOGI(kTasksTagInitTime, "[this=%p][engineid=%d]CTaskExecuteInLogicalTypeInitRes", static_cast<void*>(this),
            view->getEngineId());
  if (!view->isAlive()) return true;
  const int64_t start = qtk::MonotonicMillis();
  // The built-in document is what the view falls back on: its own resource
  // directory (from its init parameters) is where it looks first.
  MapBusinessFactory* factory = GetMapBusinessFactory(device->identity().getVendor());
  std::string builtinDocument = factory != nullptr ? factory->getMapConfigDocument() : std::string();
  view->parts().setup.InitMapStateAndRes(builtinDocument);
  if (view->getMapViewProxy() != nullptr && view->getInitParam().reportInitTime) {
    const int64_t elapsed = qtk::MonotonicMillis() - start;
    const int64_t total = device->viewTasks().addInitTime(elapsed);
    // The record for the behaviour log; the event tracker that sends it is
    // not part of this build.
    char text[kTasksInitTimeTextSize];
    snprintf(text, sizeof text, "text:%ld", static_cast<long>(total));
    VELD_LOGI(kTasksTagInitTime,
              "[this=%p][engineid=%d]CTaskExecuteInLogicalTypeInitRes,  deviceid=%d,mapView=%p m_InitTime=%ld",
              static_cast<void*>(this), view->getEngineId(), device->identity().getDeviceId(), static_cast<void*>(view),
              static_cast<long>(total));
  }
  return true;
}

bool CMapViewDestroyTaskExecuteInLogical::Execute(CGLRenderDevice* device) {
  RenderDeviceViewTasks& viewTasks = device->viewTasks();
  if (viewTasks.advanceViewDestruction()) return true;
  const int64_t tick = qtk::MonotonicMillis();
  VELD_LOGI(kTasksTagInitTime, "[this=%p][deviceid=%d][engineid=%d]post _doExcuteTaskInLogical=%ld",
            static_cast<void*>(this), device->identity().getDeviceId(), mEngineId, static_cast<long>(tick));
  viewTasks.repostViewDestruction(tick);
  return false;
}

bool ChangeViewContextScaleExcuteInLogical::Execute(CGLRenderDevice* device) {
  device->viewTasks().applyContextScale(mScale);
  return true;
}

// ---------------------------------------------------------------------------
// The device's view tasks

void CGLRenderDevice::addTask(CRenderDeviceTask* task, bool inLogical) {
  m_viewTasks->addTask(std::unique_ptr<CRenderDeviceTask>(task), inLogical);
}

void CGLRenderDevice::processLogicalTasks(int32_t mask) { m_viewTasks->processLogicalTasks(mask); }

void CGLRenderDevice::processRenderTasks(int32_t mask) { m_viewTasks->processRenderTasks(mask); }

bool CGLRenderDevice::getLogicalTaskExist() { return m_viewTasks->getLogicalTaskExist(); }

void CGLRenderDevice::_doExcuteTaskInLogical(CGLRenderDevice* device, int32_t mask, int64_t tick) {
  if (device == nullptr) return;
  VELD_LOGI(kTasksTagMaps, "deviceId = %d, type=%d, ref=%d, tickCount=%ld", device->identity().getDeviceId(), mask,
            device->GetRefCount(), static_cast<long>(tick));
  device->viewTasks().runPostedLogicalTasks(mask);
}

bool CGLRenderDevice::prepareMapView(IRenderContext* renderContext, CMapView* view, const MapViewInitParam* initParam) {
  return m_viewTasks->prepareMapView(renderContext, view, initParam);
}

bool CGLRenderDevice::destroyMapView(int32_t engineId) { return m_viewTasks->destroyMapView(engineId); }

void CGLRenderDevice::destroyAllMapViews() { m_viewTasks->destroyAllMapViews(); }

bool CGLRenderDevice::addCanvasView(CCanvasView* canvasView) { return m_viewTasks->addCanvasView(canvasView); }

int32_t CGLRenderDevice::removeCanvasView(CCanvasView* canvasView) { return m_viewTasks->removeCanvasView(canvasView); }

void CGLRenderDevice::destroyCanvasViews() { m_viewTasks->destroyCanvasViews(); }

void CGLRenderDevice::setNetworkServiceType(int32_t type) { m_viewTasks->setNetworkServiceType(type); }

}  // namespace veld
