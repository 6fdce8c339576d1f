// The configuration's side of a map view (IMapConfigView): the view's typed
// engine states, its framework's user parameters, the style service of its
// style side and the cloud shader request of its themes. The view holds it
// and adds it to its framework's service table, where the cloud
// configuration, the configuration manager and the framework's message
// consumer find it (kMapConfigViewService); the view takes it out again
// before its teardown.
//
// Threads: as the view's logic thread.
#pragma once

#include <memory>

#include "map_modules/config/i_map_config_view.h"

class CZvOrvoFramework;

namespace veld {

class IMapView;
class MapViewStyling;

class MapViewConfigSide : public IMapConfigView {
 public:
  // `framework` is the view's own pointer to its per-view framework, read at
  // each call (the view makes the framework after its parts).
  MapViewConfigSide(IMapView& view, MapViewStyling& styling, const std::unique_ptr<CZvOrvoFramework>& framework)
      : m_view(view), m_styling(styling), m_framework(framework) {}
  MapViewConfigSide(const MapViewConfigSide&) = delete;
  MapViewConfigSide& operator=(const MapViewConfigSide&) = delete;

  vitrel::StateMachine* getStateMachine() override;
  CZvMapUserParameter* GetFrameworkEnv() const override;
  COrvoSrvStyleBase* getStyleService() const override;
  void triggerCloudShaderResDownload() override;

 private:
  IMapView& m_view;
  MapViewStyling& m_styling;
  const std::unique_ptr<CZvOrvoFramework>& m_framework;
};

}  // namespace veld
