// The map view as the view side of collision sees it: its map state, render
// requests, camera level and collision system proxies.
#pragma once

#include <stdint.h>

#include <memory>

#include "collision/mediator/collision_view_host.h"

namespace veld {

class IMapView;

class MapCollisionViewHost : public CollisionViewHost {
 public:
  // `view` outlives the host (the view owns it with its collision
  // controller).
  explicit MapCollisionViewHost(IMapView* view) : m_view(view) {}

  MapModeState getMapModeTimeState() override;
  void requireMapRender(int32_t reason) override;
  bool getCollisionLevelRange(CollisionLevelRange* range) override;
  float getCameraLevel() override;
  std::unique_ptr<ViewCollisionSystemProxy> createSystemProxy() override;

  IMapView* getView() const { return m_view; }

 private:
  IMapView* m_view;
};

}  // namespace veld
