/*
 * Keeps the attached map views in a mutex-guarded array of counted references and gives each a
 * link back to this object. Removal and detachAll mark a view invalid before they clear that link.
 * Look-ups copy the reference under the lock, so a found view outlives a later removal. Device
 * events bypass the array: they go through the poster to the sink.
 */
#include "map_modules/framework/device/render_device_views.h"

#include <limits.h>

#include <utility>

#include "map_modules/framework/view/map_view.h"

namespace veld {

RenderDeviceViews::RenderDeviceViews() = default;

RenderDeviceViews::~RenderDeviceViews() = default;

int32_t RenderDeviceViews::addMapView(CMapView* view) {
  if (view == nullptr) return INT_MAX;
  qtk::AutoLock lock(m_mutex);
  for (const vitrel::SmartPtr<CMapView>& attached : m_views) {
    if (attached->getEngineId() == view->getEngineId()) return INT_MAX;
  }
  m_views.push_back(vitrel::SmartPtr<CMapView>(view));
  view->parts().deviceHooks.setDeviceLink(this);
  // The position holds only until an earlier view is removed: of three views, removing position 0
  // moves the last from 2 to 1.
  return static_cast<int32_t>(m_views.size() - 1);
}

bool RenderDeviceViews::removeMapView(int32_t engineId) {
  vitrel::SmartPtr<CMapView> removed;
  {
    qtk::AutoLock lock(m_mutex);
    for (size_t i = 0; i < m_views.size(); ++i) {
      if (m_views[i]->getEngineId() != engineId) continue;
      // Moving the reference out keeps the view alive past the erase, so the calls below run after
      // the mutex is dropped.
      removed = std::move(m_views[i]);
      m_views.erase(m_views.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  if (removed == nullptr) return false;
  removed->deviceSide().setValid(false);
  removed->parts().deviceHooks.setDeviceLink(nullptr);
  return true;
}

size_t RenderDeviceViews::getMapViewCount() {
  qtk::AutoLock lock(m_mutex);
  return m_views.size();
}

vitrel::SmartPtr<CMapView> RenderDeviceViews::getMapViewAt(size_t index) {
  qtk::AutoLock lock(m_mutex);
  if (index >= m_views.size()) return vitrel::SmartPtr<CMapView>();
  return m_views[index];
}

vitrel::SmartPtr<CMapView> RenderDeviceViews::findMapView(int32_t engineId) {
  qtk::AutoLock lock(m_mutex);
  for (const vitrel::SmartPtr<CMapView>& view : m_views) {
    if (view->getEngineId() == engineId) return view;
  }
  return vitrel::SmartPtr<CMapView>();
}

void RenderDeviceViews::detachAll() {
  qtk::AutoLock lock(m_mutex);
  for (vitrel::SmartPtr<CMapView>& view : m_views) {
    view->deviceSide().setValid(false);
    view->parts().deviceHooks.setDeviceLink(nullptr);
  }
  m_views.clear();
}

bool RenderDeviceViews::postDeviceEvent(int32_t deviceId, int32_t kind, const MapDeviceEventRecord& record,
                                        int32_t flags, const MapDeviceEventDone& done) {
  if (!m_poster || getDeviceEventSink() == nullptr) return false;
  EGLDeviceEventParam param;
  param.deviceId = deviceId;
  param.kind = kind;
  param.flags = flags;
  param.record = record;
  m_poster(
      [this, param, done]() {
        // Read again because the sink may have been cleared since posting; `done` then gets false
        // although postDeviceEvent returned true.
        IDeviceEventSink* sink = getDeviceEventSink();
        if (sink != nullptr) sink->onDeviceEvent(param);
        if (done) done(sink != nullptr);
      },
      [done]() {
        if (done) done(false);
      });
  return true;
}

void RenderDeviceViews::forEachDeviceView(const std::function<void(IMapViewOwner*)>& visit) {
  std::vector<vitrel::SmartPtr<CMapView>> views;
  {
    qtk::AutoLock lock(m_mutex);
    // Copied so that `visit` runs without the mutex and may attach or remove views; one removed
    // meanwhile is still visited, one added is not.
    views = m_views;
  }
  for (const vitrel::SmartPtr<CMapView>& view : views) visit(view.Get());
}

}  // namespace veld
