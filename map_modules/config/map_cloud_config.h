// The engine's cloud configuration (map_cloud_config_param.h) and the step
// that applies its values to a map view: engine parameters and the records
// of the view's user parameters.
#pragma once

#include <string>

#include "map_modules/config/i_map_config_view.h"
#include "map_modules/config/map_cloud_config_param.h"
#include "map_modules/config/zv_map_user_parameter.h"

namespace veld {

// Copies the configuration into the view: engine parameters and the
// records of its user parameters. Nothing when either is null.
void MapCloudConfigApply(IMapConfigView* view, MapCloudConfigParam* config);

// The rule lists of the view's user parameters from the configuration: the
// POI scene lists as mode rules, the pockmark level gate, the focus
// feature codes, the hooked map states and the English text factor.
void MapCloudConfigApplySceneRules(CZvMapUserParameter* parameters, const MapCloudConfigParam& config);

// The configuration a new view uses: its own text when that parses, else
// the controller's object. The view's user parameters keep a reference to
// it; the apply step runs once. Returns the object used.
MapCloudConfigParam* MapCloudConfigForView(IMapConfigView* view, MapCloudConfigParam* controllerConfig,
                                           const std::string& viewText);

}  // namespace veld
