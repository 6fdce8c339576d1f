#include "map_modules/framework/controller/map_view_device_query.h"

#include "map_modules/framework/device/render_device_views.h"
#include "map_modules/framework/view/map_view.h"

namespace veld {

vitrel::SmartPtr<CMapView> MapViewDeviceQuery::findMapView(int32_t engineId) {
  for (EGLDeviceID id = 0; id < kMaxRenderDevices; ++id) {
    RenderDeviceWrap device = m_devices->GetDevice(id);
    if (device == nullptr) continue;
    vitrel::SmartPtr<CMapView> view = device->views().findMapView(engineId);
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
      if (view != nullptr) out[count++] = view->getEngineId();
    }
  }
  return count;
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
