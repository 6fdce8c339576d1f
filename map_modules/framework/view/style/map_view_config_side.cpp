/*
 * Each call is forwarded to the view, its styling or its framework, and nothing is cached here, so
 * the answers follow what those hold at that moment.
 */
#include "map_modules/framework/view/style/map_view_config_side.h"

#include "map_modules/base_api/i_map_view.h"
#include "map_modules/framework/view/style/map_view_styling.h"
#include "map_modules/framework/view/style/map_view_themes.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"

namespace veld {

vitrel::StateMachine* MapViewConfigSide::getStateMachine() { return m_view.getStateMachine(); }

// Null until the view has made its framework.
CZvMapUserParameter* MapViewConfigSide::GetFrameworkEnv() const {
  return m_framework != nullptr ? m_framework->GetUserParameter() : nullptr;
}

COrvoSrvStyleBase* MapViewConfigSide::getStyleService() const { return m_styling.getStyleService(); }

void MapViewConfigSide::triggerCloudShaderResDownload() {
  // A bare view has no themes, and the request is then dropped.
  if (MapViewThemes* themes = m_styling.getThemes()) themes->triggerCloudShaderResDownload();
}

}  // namespace veld
