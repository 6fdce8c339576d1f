// The typed facet getters of map_view_facets.h: each confirms its facet's id
// and hands the facet back as its own class, so they are built on the facets'
// classes, which use the facet table below them.
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/business/facets/map_animations_operator_impl.h"
#include "map_modules/business/facets/map_business_data_operator_impl.h"
#include "map_modules/business/facets/map_style_elements_operator_impl.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/business/facets/map_view_states_operator_impl.h"
#include "map_modules/business/messages/map_message_manager.h"
#include "map_modules/business/overlay_texture_handler.h"

namespace veld {

vitrel::SmartPtr<MapStyleElementsOperatorImpl> GetMapStyleElementsOperator(IMapView* view) {
  return GetTypedMapFacet<MapStyleElementsOperatorImpl>(view, kFacetStyleElements);
}
vitrel::SmartPtr<OverlayTextureHandler> GetMapBusinessMessageFacet(IMapView* view) {
  return GetTypedMapFacet<OverlayTextureHandler>(view, kFacetOverlayTextures);
}
vitrel::SmartPtr<CMapBusinessDataOperatorImpl> GetMapBusinessDataOperator(IMapView* view) {
  return GetTypedMapFacet<CMapBusinessDataOperatorImpl>(view, kFacetBusinessData);
}
vitrel::SmartPtr<CMapViewStatesOperatorImpl> GetMapViewStatesOperator(IMapView* view) {
  return GetTypedMapFacet<CMapViewStatesOperatorImpl>(view, kFacetViewStates);
}
vitrel::SmartPtr<CMapAnimationsOperatorImpl> GetMapAnimationsOperator(IMapView* view) {
  return GetTypedMapFacet<CMapAnimationsOperatorImpl>(view, kFacetAnimations);
}
vitrel::SmartPtr<CMapMessageManager> GetMapMessageManager(IMapView* view) {
  return GetTypedMapFacet<CMapMessageManager>(view, kFacetMessageManager);
}

}  // namespace veld
