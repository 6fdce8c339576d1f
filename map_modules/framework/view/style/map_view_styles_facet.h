// What the map controller's styles facet needs of the map views and the
// cloud resources: the views of a device, the themes' resource state and
// request ids of the controller's cloud-resource operator, and the theme
// and traffic-style work that the views run.
#pragma once

#include <stdint.h>

#include <functional>
#include <vector>

#include "map_base/core/param/map_mode_state.h"
#include "map_modules/business/facets/map_styles_operator_impl.h"

namespace style_cloud {
class CZvCloudResUpdateOperator;
}  // namespace style_cloud

namespace veld {

class CMapView;

using StylesFacetViewsOfDevice = std::function<std::vector<vitrel::SmartPtr<IMapView>>(int32_t deviceId)>;

// The facet's services over `viewsOfDevice` and the controller's operator
// (not owned; it outlives the facet; null: no theme is available and no
// request is made).
CMapStylesOperatorImpl::Services MakeMapViewStylesServices(StylesFacetViewsOfDevice viewsOfDevice,
                                                           style_cloud::CZvCloudResUpdateOperator* cloudRes);

// A traffic switch of the view's style (types 1 to 3 of
// CMapStylesOperatorImpl::setModeStyleSwitch). Types 1 and 2 set the
// style's first or second traffic switch and reload its traffic texture
// name for the view's last map mode state, then refresh the base map; type
// 3 applies the style's traffic mode (CMapStyle::updateTrafficMode);
// nothing without a style or for another type.
void ApplyModeStyleSwitch(IMapView* view, int32_t switchType, bool on);

// The style's traffic mode (switch type 3) of `view`, kept as its
// alternative traffic palette (boolean state 257): applying it re-chooses
// the traffic line records the traffic strip is made from, tells the
// static-mode state of `state` (business data 62) and refreshes the
// traffic texture name and the base map. True when the mode changed.
bool ApplyStyleTrafficMode(CMapView* view, const MapModeState& state, bool on);

}  // namespace veld
