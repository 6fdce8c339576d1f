/*
 * Carries style and theme calls to a live view, working through the callbacks and counter in
 * m_services. Calls that name an engine id look the view up with findView; a resource request
 * names none, so it goes to currentView, which remembers its choice in m_currentEngineId. Mode
 * state and switches are handled on the calling thread, while theme work is posted to the view. A
 * callback that is not set leads to no action.
 */
#include "map_modules/business/facets/map_styles_operator_impl.h"

#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/base_api/map_view_init_param.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/business/map_business_object.h"
#include "map_modules/business/messages/map_message_manager.h"

namespace veld {

namespace {

constexpr char kStyleUpdateTag[] = "style.update";
constexpr char kThemeTag[] = "theme";

}  // namespace

vitrel::SmartPtr<IMapView> CMapStylesOperatorImpl::findView(int32_t engineId) const {
  if (!m_services.viewsOfDevice) return vitrel::SmartPtr<IMapView>();
  for (int32_t device = 0; device < kStylesFacetDeviceCount; ++device) {
    // Null entries are skipped. The pointer returned is a copy with its own reference, so it
    // outlives the list that viewsOfDevice handed back.
    for (const vitrel::SmartPtr<IMapView>& view : m_services.viewsOfDevice(device)) {
      if (view && view->getEngineId() == engineId) return view;
    }
  }
  return vitrel::SmartPtr<IMapView>();
}

vitrel::SmartPtr<IMapView> CMapStylesOperatorImpl::currentView() {
  const int32_t stored = m_currentEngineId.load();
  if (stored > 0) {
    vitrel::SmartPtr<IMapView> view = findView(stored);
    if (view) return view;
  }
  // A stored id whose view is gone is cleared before the scan, so a scan without a main view
  // leaves 0. With 7 stored and view 7 closed, a main view with id 3 leaves 3 stored.
  m_currentEngineId.store(0);
  if (!m_services.viewsOfDevice) return vitrel::SmartPtr<IMapView>();
  for (int32_t device = 0; device < kStylesFacetDeviceCount; ++device) {
    for (const vitrel::SmartPtr<IMapView>& view : m_services.viewsOfDevice(device)) {
      if (view && view->getInitParam().mainView) {
        m_currentEngineId.store(view->getEngineId());
        return view;
      }
    }
  }
  return vitrel::SmartPtr<IMapView>();
}

bool CMapStylesOperatorImpl::setStyleByMapMode(int32_t engineId, const SetMapModeState& request) {
  VELD_LOGI(kStyleUpdateTag, "[this=%p]engineId = %u mode = %d time = %d state = %d fadeOut = %d ", this,
            static_cast<uint32_t>(engineId), request.state.mapMode, request.state.mapTime, request.state.mapState,
            request.fadeOut);
  vitrel::SmartPtr<IMapView> view = findView(engineId);
  if (!view) return false;
  vitrel::SmartPtr<CMapMessageManager> messages = GetMapMessageManager(view.Get());
  // The static_cast relies on kBusinessMapModeState naming a Business_SetMapModeState object; the
  // two must change together.
  auto* pending =
      messages ? static_cast<Business_SetMapModeState*>(messages->getBusinessObject(kBusinessMapModeState)) : nullptr;
  if (pending != nullptr) pending->set(view.Get(), request, nullptr);
  return true;
}

void CMapStylesOperatorImpl::setModeStyleSwitch(int32_t engineId, int32_t switchType, const int32_t* value) {
  if (switchType < kModeStyleSwitchTrafficFirst || switchType > kModeStyleSwitchTrafficMode) return;
  if (value == nullptr || !m_services.modeStyleSwitch) return;
  vitrel::SmartPtr<IMapView> view = findView(engineId);
  if (!view) return;
  // Runs at once on the calling thread, unlike the theme calls. A non-zero value, -1 included,
  // means on.
  m_services.modeStyleSwitch(view.Get(), switchType, *value != 0);
}

bool CMapStylesOperatorImpl::setMapTheme(int32_t engineId, const MapThemeParameter& theme) {
  VELD_LOGI(kThemeTag, "[this=%p]set themeId = %s, engineId = %u", this, theme.themeId.c_str(),
            static_cast<uint32_t>(engineId));
  if (theme.themeId.empty()) return false;
  vitrel::SmartPtr<IMapView> view = findView(engineId);
  if (!view) return false;
  // The task gets its own copy of the callable, so it does not reach through this facet when it
  // runs later.
  auto apply = m_services.setMapTheme;
  // The closure keeps the view alive until it ran.
  view->postTask(
      kExecutorLogical,
      [view, theme, apply]() {
        if (apply) apply(view.Get(), theme);
      },
      0, nullptr);
  return true;
}

MapThemeResStatus CMapStylesOperatorImpl::queryMapThemeResource(const std::string& themeId) {
  VELD_LOGI(kThemeTag, "[this=%p]query themeId = %s", this, themeId.c_str());
  if (themeId.empty() || !m_services.themeResourceState) return kMapThemeResUnavailable;
  const int32_t state = m_services.themeResourceState(themeId);
  VELD_LOGI(kThemeTag, "[this=%p]query themeId = %s state = %d", this, themeId.c_str(), state);
  return state == kThemeResourceStateUsable ? kMapThemeResAvailable : kMapThemeResUnavailable;
}

int32_t CMapStylesOperatorImpl::requestMapThemeResource(const std::string& themeId, const std::string& callbackData) {
  VELD_LOGI(kStyleUpdateTag, "[this=%p]request themeId = %s", this, themeId.c_str());
  if (themeId.empty() || (m_services.requestCounter == nullptr && !m_services.nextRequestId)) return 0;
  // The view is looked up before an id is drawn, so a request with nowhere to go uses up no
  // number.
  vitrel::SmartPtr<IMapView> view = currentView();
  if (!view) return 0;
  // fetch_add reads and increments in one atomic step, so two threads starting at 41 receive 41
  // and 42. nextRequestId is called only when there is no counter.
  const int32_t requestId =
      m_services.requestCounter != nullptr ? m_services.requestCounter->fetch_add(1) : m_services.nextRequestId();
  auto request = m_services.requestThemeRes;
  view->postTask(
      kExecutorLogical,
      [view, themeId, requestId, callbackData, request]() {
        if (request) request(view.Get(), themeId, requestId, callbackData);
      },
      0, nullptr);
  VELD_LOGI(kStyleUpdateTag, "[this=%p]request themeId = %s reqId = %d", this, themeId.c_str(), requestId);
  return requestId;
}

}  // namespace veld
