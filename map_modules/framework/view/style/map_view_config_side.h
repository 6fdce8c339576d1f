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

#include "map_modules/config/i_map_config_view.h"

namespace veld {

class CMapView;

class MapViewConfigSide : public IMapConfigView {
 public:
  explicit MapViewConfigSide(CMapView& view) : m_view(view) {}
  MapViewConfigSide(const MapViewConfigSide&) = delete;
  MapViewConfigSide& operator=(const MapViewConfigSide&) = delete;

  vitrel::StateMachine* getStateMachine() override;
  CZvMapUserParameter* GetFrameworkEnv() const override;
  COrvoSrvStyleBase* getStyleService() const override;
  void triggerCloudShaderResDownload() override;

 private:
  CMapView& m_view;
};

}  // namespace veld
