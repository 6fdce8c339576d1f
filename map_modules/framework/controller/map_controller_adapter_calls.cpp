// The flat operations over CZvOrvoController (CMapControllerAdapter)
// (map_controller_adapter.h), read off the controller they work on; declared
// below the controller, the bodies built on it.
#include "map_modules/framework/controller/devices_operator_impl.h"
#include "map_modules/framework/controller/map_controller.h"
#include "map_modules/framework/controller/map_controller_adapter.h"
#include "map_modules/framework/controller/map_view_device_query.h"
#include "map_modules/framework/view/map_view.h"

namespace veld {

// A false from the controller, as when it is already initialised, returns before any setter runs,
// so the services handed over earlier stay in place.
bool CMapControllerAdapter::initialize(const MapControllerAdapterInit& init) {
  if (!m_controller->initialize(init.env)) return false;
  m_controller->setResourceLoader(init.resourceLoader);
  m_controller->perf().setPerfScheduleCenter(init.perfScheduleCenter);
  m_controller->setDataService(init.dataService);
  return true;
}

bool CMapControllerAdapter::unInitialize() { return m_controller->unInitialize(); }

EGLDeviceID CMapControllerAdapter::createDevice(const MapControllerAdapterDevice& record) {
  // The controller has one event delegate for its devices, so each new device passes its record's
  // observer again, null included; this comes before the device is created.
  m_controller->setEGLDeviceEventObserver(record.observer);
  CDevicesOperatorImpl* devices = m_controller->getDevicesOperator();
  const EGLDeviceID id = devices->createDevice(0, record.attr);
  SurfaceAttr surface;
  surface.display = 0;
  surface.nativeWindow = record.nativeWindow;
  surface.width = record.width;
  surface.height = record.height;
  surface.deviceId = id;
  // Attaching resumes the device; the adapter's devices stay paused until
  // their client resumes them, so the pause comes after the attach.
  devices->attachRenderTargetToDevice(id, surface);
  if (CRenderOperatorImpl* op = m_controller->getRenderOperator()) op->renderPause(id, kAdapterPauseTraceId);
  return id;
}

// Attaching resumes the device and, unlike in createDevice, no pause follows here; a caller that
// wants the device to stay paused must call pause afterwards.
bool CMapControllerAdapter::attachRenderTarget(EGLDeviceID deviceId, const SurfaceAttr& surface) {
  return m_controller->getDevicesOperator()->attachRenderTargetToDevice(deviceId, surface);
}

bool CMapControllerAdapter::detachRenderTarget(EGLDeviceID deviceId) {
  return m_controller->getDevicesOperator()->detachRenderTargetFromDevice(deviceId);
}

// Goes to the devices facet, which also made the device and keeps its attributes, rather than to
// the controller's own destroyDevice.
bool CMapControllerAdapter::destroyDevice(EGLDeviceID deviceId) {
  return m_controller->getDevicesOperator()->destroyDevice(deviceId);
}

void CMapControllerAdapter::forDevices(EGLDeviceID deviceId, bool resume) {
  CRenderOperatorImpl* op = m_controller->getRenderOperator();
  // There is no render operator before the controller is initialised, so pause and resume then do
  // nothing.
  if (op == nullptr) return;
  EGLDeviceID ids[kMaxRenderDevices];
  int32_t count = 1;
  ids[0] = deviceId;
  // For -1 the list replaces the -1 in ids[0]: with devices 0 and 3, ids becomes {0, 3} and count
  // 2. With no devices count is 0 and the loop is skipped.
  if (deviceId == kAdapterAllDevices) count = m_controller->getDeviceIds(ids, kMaxRenderDevices);
  for (int32_t i = 0; i < count; ++i) {
    if (resume) {
      op->renderResume(ids[i], kAdapterPauseTraceId);
    } else {
      op->renderPause(ids[i], kAdapterPauseTraceId);
    }
  }
}

void CMapControllerAdapter::resume(EGLDeviceID deviceId) { forDevices(deviceId, true); }

void CMapControllerAdapter::pause(EGLDeviceID deviceId) { forDevices(deviceId, false); }

vitrel::SmartPtr<CMapView> CMapControllerAdapter::createMapView(IMapViewProxy* proxy, IMapViewObserver* observer,
                                                                const MapViewCreateParam& param) {
  if (param.deviceId == kAdapterAllDevices) return vitrel::SmartPtr<CMapView>();
  // The null error pointer drops the CreateMapViewError code, so callers of the adapter see any
  // failure only as a null view.
  const uint32_t engineId = m_controller->createMapView(proxy, observer, param.deviceId, param, nullptr);
  if (engineId == 0) return vitrel::SmartPtr<CMapView>();
  // The lookup uses the returned id, not the one in param: a param id of 0 makes the controller
  // pick the next id.
  return m_controller->getViewQuery()->findMapView(static_cast<int32_t>(engineId));
}

// True even when no device holds the engine, since the controller's answer is dropped.
bool CMapControllerAdapter::destroyMapView(uint32_t engineId) {
  m_controller->destroyMapView(engineId);
  return true;
}

}  // namespace veld
