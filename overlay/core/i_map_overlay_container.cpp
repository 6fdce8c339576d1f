/*
 * Resolves a view to its overlay container by a typed lookup under kFacetOverlays.
 */
#include "overlay/core/i_map_overlay_container.h"

#include "map_modules/business/map_view_facets.h"

namespace veld {

vitrel::SmartPtr<IMapOverlayContainer> GetMapOverlayContainer(IMapView* view) {
  return GetTypedMapFacet<IMapOverlayContainer>(view, kFacetOverlays);
}

}  // namespace veld
