// The facet set of a map view and the view's own scene plugins.
#include "map_modules/business/map_animations_operator_impl.h"
#include "map_modules/business/map_business_data_operator_impl.h"
#include "map_modules/business/map_facet_counter.h"
#include "map_modules/business/map_message_manager.h"
#include "map_modules/business/map_overlays_operator_impl.h"
#include "map_modules/business/map_style_elements_operator_impl.h"
#include "map_modules/framework/view/map_style.h"
#include "map_modules/business/map_view_states_operator_impl.h"
#include "map_base/core/config/map_core_plugin.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/framework/view/map_view.h"

namespace veld {

namespace {
constexpr char kFacetSetTag[] = "maps";
}  // namespace

void CMapView::createFacets() {
  // Each facet is created with the creator's reference, which the table
  // takes over.
  m_facets.adopt(kFacetMessageManager, new CMapMessageManager(this));
  m_facets.adopt(kFacetViewStates, new CMapViewStatesOperatorImpl(this));
  m_facets.adopt(kFacetBusinessData, new CMapBusinessDataOperatorImpl(this));
  m_facets.adopt(kFacetAnimations, new CMapAnimationsOperatorImpl(this));
  auto* overlays = new CMapOverlaysOperatorImpl(this);
  m_facets.adopt(kFacetOverlays, overlays);
  overlays->init();
  m_facets.adopt(kFacetCounter3, new FacetId3());
  m_facets.adopt(kFacetCounter7, new FacetId7());
  m_facets.adopt(kFacetStyleElements, new MapStyleElementsOperatorImpl(this));
}

CMapMessageManager* CMapView::getMessageManager() const {
  return static_cast<CMapMessageManager*>(m_facets.peek(kFacetMessageManager));
}

bool CMapView::setFacet(int32_t id, IInterfaceBase* facet) {
  // The table is read from any thread (getInterfaceInner).
  qtk::AutoLock lock(&m_facetMutex);
  return m_facets.set(id, facet);
}

void CMapView::registerViewScenePlugins(maco::MapCorePluginRegistry* registry) {
  maco::RegisterViewScenePlugins(registry, nullptr);
}

void CMapView::setCustomStylePath(const std::string& path) {
  {
    qtk::AutoLock lock(&m_mutex);
    m_customStylePath = path;
  }
  VELD_LOGI(kFacetSetTag, "[this=%p][engineid=%d]setCustomStylePath path=%s", this, m_engineId, path.c_str());
}

std::string CMapView::getCustomStylePath() {
  qtk::AutoLock lock(&m_mutex);
  return m_customStylePath;
}

void CMapView::onMapStateChanged(int32_t mode, int32_t state) {
  VELD_LOGI(kFacetSetTag, "[this=%p][engineid=%d]onMapStateChanged mode=%d, state=%d", this, m_engineId, mode, state);
}

void CMapView::onMapModeStateSet(const SetMapModeState& request) {
  if (m_style != nullptr) m_style->SetStyleByMapMode(request, false);
}

}  // namespace veld
