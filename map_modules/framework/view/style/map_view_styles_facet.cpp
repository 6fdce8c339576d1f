/*
 * Builds the function table through which the styles facet reaches map views, and carries out the
 * traffic switches on a view's style. Each view function casts the interface pointer to the
 * concrete view, then hands the work to its themes or style, doing nothing if either step gives
 * null. A traffic change first updates the switch or palette state, then sets the traffic resource
 * name for a map mode state, and ends with PostTmcChanged.
 */
#include "map_modules/framework/view/style/map_view_styles_facet.h"

#include <string>

#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view/style/map_style.h"
#include "map_modules/framework/view/style/map_view_themes.h"
#include "map_modules/framework/view_framework/binders/orvo_texture_binder_tables.h"
#include "render/base/state_machine.h"
#include "style/cloud/cloud_res_theme.h"
#include "style/cloud/cloud_res_update_operator.h"

namespace veld {

bool ApplyStyleTrafficMode(CMapView* view, const MapModeState& state, bool on) {
  CMapStyle* style = view != nullptr ? view->parts().styling.getMapStyle() : nullptr;
  vitrel::StateMachine* states = view != nullptr ? view->getStateMachine() : nullptr;
  if (style == nullptr || states == nullptr) return false;
  // Compared before the write, because afterwards the state already holds the new value. The
  // result is only logged and returned: the steps below run even when nothing changed.
  const bool changed = states->GetBool(maco::kBoolStateTmcAltPalette) != on;
  states->SetBool(maco::kBoolStateTmcAltPalette, on);
  style->NotifyStaticModeState(state, on);
  // The qualified name calls the base class's version directly, without virtual dispatch.
  style->COrvoSrvStyleBase::SetTmcResourceName(state);
  style->PostTmcChanged();
  VELD_LOGI("style", "[engineid=%d]traffic mode %d changed=%d", view->getEngineId(), on ? 1 : 0, changed ? 1 : 0);
  return changed;
}

void ApplyModeStyleSwitch(IMapView* view, int32_t switchType, bool on) {
  auto* map = dynamic_cast<CMapView*>(view);
  CMapStyle* style = map != nullptr ? map->parts().styling.getMapStyle() : nullptr;
  if (style == nullptr) return;
  if (switchType != kModeStyleSwitchTrafficFirst && switchType != kModeStyleSwitchTrafficSecond &&
      switchType != kModeStyleSwitchTrafficMode) {
    return;
  }
  MapModeState state;
  // A style with no stored mode state gets the one the view reports.
  if (!style->GetLastModeState(&state)) state = map->getMapModeTimeState(false);
  if (switchType == kModeStyleSwitchTrafficMode) {
    ApplyStyleTrafficMode(map, state, on);
    return;
  }
  // Only the switch named by the type takes `on`; the other keeps its present value. For the first
  // type with `on` true and blind already true, the style is given (true, true).
  const bool variant = switchType == kModeStyleSwitchTrafficFirst ? on : style->getTrafficVariant();
  const bool blind = switchType == kModeStyleSwitchTrafficSecond ? on : style->getTrafficBlind();
  style->SetTrafficSwitches(variant, blind);
  style->COrvoSrvStyleBase::SetTmcResourceName(state);
  style->PostTmcChanged();
}

CMapStylesOperatorImpl::Services MakeMapViewStylesServices(StylesFacetViewsOfDevice viewsOfDevice,
                                                           style_cloud::CZvCloudResUpdateOperator* cloudRes) {
  CMapStylesOperatorImpl::Services services;
  services.viewsOfDevice = std::move(viewsOfDevice);
  // Without an operator these two members keep whatever Services starts them with.
  if (cloudRes != nullptr) {
    services.themeResourceState = [cloudRes](const std::string& themeId) {
      return cloudRes->getBundleStatus(themeId, style_cloud::kResTypeMain);
    };
    services.nextRequestId = [cloudRes]() { return cloudRes->getEngineResTable()->NextRequestId(); };
  }
  // The cast of a null pointer gives null, so a missing view and a view of another class are both
  // ignored.
  services.setMapTheme = [](IMapView* view, const MapThemeParameter& theme) {
    auto* map = dynamic_cast<CMapView*>(view);
    if (MapViewThemes* themes = map != nullptr ? map->parts().styling.getThemes() : nullptr) themes->setMapTheme(theme);
  };
  services.requestThemeRes = [](IMapView* view, const std::string& themeId, int32_t requestId,
                                const std::string& data) {
    auto* map = dynamic_cast<CMapView*>(view);
    if (MapViewThemes* themes = map != nullptr ? map->parts().styling.getThemes() : nullptr) {
      themes->requestThemeRes(themeId, requestId, data);
    }
  };
  services.modeStyleSwitch = &ApplyModeStyleSwitch;
  return services;
}

}  // namespace veld
