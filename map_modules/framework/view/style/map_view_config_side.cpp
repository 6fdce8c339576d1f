#include "map_modules/framework/view/style/map_view_config_side.h"

#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view/style/map_view_styling.h"
#include "map_modules/framework/view/style/map_view_themes.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"

namespace veld {

vitrel::StateMachine* MapViewConfigSide::getStateMachine() { return m_view.getStateMachine(); }

CZvMapUserParameter* MapViewConfigSide::GetFrameworkEnv() const {
  CZvOrvoFramework* framework = m_view.getFramework();
  return framework != nullptr ? framework->GetUserParameter() : nullptr;
}

COrvoSrvStyleBase* MapViewConfigSide::getStyleService() const { return m_view.parts().styling.getStyleService(); }

void MapViewConfigSide::triggerCloudShaderResDownload() {
  if (MapViewThemes* themes = m_view.parts().styling.getThemes()) themes->triggerCloudShaderResDownload();
}

}  // namespace veld
