// The background-cache event of CZvOrvoController
// (CMapClearBackGroundCacheEvent) (map_clear_background_cache_event.h), read
// off the controller they work on; declared below the controller, the bodies
// built on it.
#include "map_modules/framework/controller/map_clear_background_cache_event.h"
#include "map_modules/framework/controller/map_controller.h"
#include "map_modules/framework/device/render_device_threads.h"
#include "map_modules/framework/device/render_device_views.h"
#include "map_modules/framework/view/map_view.h"

namespace veld {

namespace {

constexpr char kClearCacheTag[] = "maps";

}  // namespace

int32_t CMapClearBackGroundCacheEvent::run() {
  if (m_controller == nullptr) return 0;
  RenderDeviceWrap device = m_controller->getDevicesManager().GetDevice(static_cast<int32_t>(m_deviceId));
  if (device == nullptr) return 0;
  // Only where the logic thread is the GL thread (the context is made
  // current here).
  if (device->threads().glThreadId() != device->threads().logicalThreadId()) return 0;
  MapViewDeviceQuery::applyModeToDevice(device.Get(), 0);
  const bool made = device->canRender(true);
  VELD_LOGI(kClearCacheTag, "[this=%p]ClearBackGroundCache doExecuter! EGLDeviceID : %d, MakCurrent : %d",
            static_cast<void*>(this), static_cast<int32_t>(m_deviceId), made ? 1 : 0);
  if (!made) return 0;
  uint32_t engines[kClearCacheMaxViews];
  const int32_t count =
      m_controller->getBoundEngineIds(static_cast<EGLDeviceID>(m_deviceId), engines, kClearCacheMaxViews);
  if (count == 0) {
    VELD_LOGI(kClearCacheTag, "[this=%p] deviceID = %d has no map engine ", static_cast<void*>(this),
              static_cast<int32_t>(m_deviceId));
  }
  int32_t cleared = 0;
  for (int32_t i = 0; i < count; ++i) {
    vitrel::SmartPtr<CMapView> view = device->views().findMapView(static_cast<int32_t>(engines[i]));
    if (view != nullptr && clearViewBackgroundCache(view.Get())) ++cleared;
  }
  return cleared;
}

bool CMapClearBackGroundCacheEvent::clearViewBackgroundCache(CMapView* view) {
  return view != nullptr && view->parts().deviceHooks.clearBackgroundCache();
}

}  // namespace veld
