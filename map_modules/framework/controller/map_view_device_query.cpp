/*
 * Walks the render-device slots in order, holding one counted device reference per step, and asks
 * the views of each device found. The two mode questions share one walker, which passes over views
 * that are not alive and stops once its callback answers true. The other walks have loops of their
 * own, because they differ in when they stop and in whether a view must be alive. Updating a
 * device's mode does no walk over slots, since the caller hands in the device.
 */
#include "map_modules/framework/controller/map_view_device_query.h"

#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/business/facets/map_view_states_operator_impl.h"
#include "map_modules/framework/device/render_device_views.h"
#include "map_modules/framework/view/map_view.h"

namespace veld {

vitrel::SmartPtr<CMapView> MapViewDeviceQuery::findMapView(int32_t engineId) {
  for (EGLDeviceID id = 0; id < kMaxRenderDevices; ++id) {
    RenderDeviceWrap device = m_devices->GetDevice(id);
    if (device == nullptr) continue;
    vitrel::SmartPtr<CMapView> view = device->views().findMapView(engineId);
    // A matching view that is no longer alive does not end the search, so a live view of the same
    // engine id in a later slot is still found.
    if (view != nullptr && view->isAlive()) return view;
  }
  return vitrel::SmartPtr<CMapView>();
}

uint32_t MapViewDeviceQuery::collectEngineIds(int32_t* out, uint32_t max) {
  if (out == nullptr || max == 0) return 0;
  uint32_t count = 0;
  for (EGLDeviceID id = 0; id < kMaxRenderDevices && count < max; ++id) {
    RenderDeviceWrap device = m_devices->GetDevice(id);
    if (device == nullptr) continue;
    const size_t views = device->views().getMapViewCount();
    for (size_t i = 0; i < views && count < max; ++i) {
      vitrel::SmartPtr<CMapView> view = device->views().getMapViewAt(i);
      // Liveness is not tested here, and a null entry takes no place: views 7, null and 9 give 7,
      // 9 and a count of 2.
      if (view != nullptr) out[count++] = view->getEngineId();
    }
  }
  return count;
}

namespace {

// The view's state 8 through its view-states facet (0 without the facet).
int32_t DeviceQueryModeState(CMapView* view) {
  vitrel::SmartPtr<CMapViewStatesOperatorImpl> states = GetMapViewStatesOperator(view);
  // Starting at 0 keeps a view without the facet below the threshold of 1 used by both mode
  // questions.
  int32_t value = 0;
  if (states != nullptr) states->get(MapViewDeviceQuery::kModeViewState, &value);
  return value;
}

// Runs `visit` on every usable view of every device in slot order until it
// answers true; true when one did.
template <typename Visit>
bool DeviceQueryEachView(CRenderDevicesManager* devices, Visit visit) {
  for (EGLDeviceID id = 0; id < kMaxRenderDevices; ++id) {
    RenderDeviceWrap device = devices->GetDevice(id);
    if (device == nullptr) continue;
    const size_t count = device->views().getMapViewCount();
    for (size_t i = 0; i < count; ++i) {
      vitrel::SmartPtr<CMapView> view = device->views().getMapViewAt(i);
      if (view != nullptr && view->isAlive() && visit(view.Get())) return true;
    }
  }
  return false;
}

}  // namespace

bool MapViewDeviceQuery::anyViewInMode() {
  return DeviceQueryEachView(
      m_devices, [](CMapView* view) { return DeviceQueryModeState(view) >= 1 && view->deviceSide().hasAuxFlag(); });
}

int32_t MapViewDeviceQuery::firstViewModeValue() {
  int32_t value = 0;
  DeviceQueryEachView(m_devices, [&value](CMapView* view) {
    // False means keep looking. The search goes on only while the flag read is 0, so flags 0, 4, 7
    // give 4 and the third view is not asked.
    if (!view->parts().resources.isReady() || DeviceQueryModeState(view) < 1) return false;
    value = view->deviceSide().getAuxFlagValue();
    return value != 0;
  });
  return value;
}

void MapViewDeviceQuery::setViewAuxFlag(int32_t engineId, int32_t flag) {
  for (EGLDeviceID id = 0; id < kMaxRenderDevices; ++id) {
    RenderDeviceWrap device = m_devices->GetDevice(id);
    if (device == nullptr) continue;
    vitrel::SmartPtr<CMapView> view = device->views().findMapView(engineId);
    if (view != nullptr && view->isAlive()) view->deviceSide().setAuxFlag(flag);
  }
}

bool MapViewDeviceQuery::applyModeToDevice(CGLRenderDevice* device, int32_t mode) {
  if (device == nullptr) return false;
  bool changed = false;
  const size_t count = device->views().getMapViewCount();
  for (size_t i = 0; i < count; ++i) {
    vitrel::SmartPtr<CMapView> view = device->views().getMapViewAt(i);
    // The update stands left of the || so that it still runs on later views once one has answered
    // true.
    if (view != nullptr && view->isAlive()) changed = view->deviceSide().updateRenderOptionMode(mode) || changed;
  }
  device->identity().setViewModeTwo(mode == kDeviceModeTwo);
  return changed;
}

uint32_t MapViewDeviceQuery::countViews() {
  uint32_t count = 0;
  for (EGLDeviceID id = 0; id < kMaxRenderDevices; ++id) {
    RenderDeviceWrap device = m_devices->GetDevice(id);
    if (device != nullptr) count += static_cast<uint32_t>(device->views().getMapViewCount());
  }
  return count;
}

}  // namespace veld
