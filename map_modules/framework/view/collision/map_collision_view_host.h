// The map view as the view side of collision sees it: its map state, render
// requests, camera level, collision system proxies, overlays and the user
// parameters' lane guide object.
#pragma once

#include <stdint.h>

#include <memory>

#include "collision/mediator/collision_line_sources.h"
#include "collision/mediator/collision_view_host.h"
#include "map_modules/framework/view/collision/map_collision_overlay_facet.h"

namespace veld {

class IMapView;

class MapCollisionViewHost : public CollisionViewHost {
 public:
  // `view` outlives the host (the view owns it with its collision
  // controller).
  explicit MapCollisionViewHost(IMapView* view) : m_view(view), m_overlays(view) {}

  MapModeState getMapModeTimeState() override;
  void requireMapRender(int32_t reason) override;
  bool getCollisionLevelRange(CollisionLevelRange* range) override;
  float getCameraLevel() override;
  std::unique_ptr<ViewCollisionSystemProxy> createSystemProxy() override;
  CollisionOverlayFacet* collisionOverlayFacet() override { return m_view != nullptr ? &m_overlays : nullptr; }
  // The user parameters' lane guide object; null while none is installed.
  LaneGuideProvider* laneGuideProvider() override;
  // The view's smart-map service; null when the view has none.
  SmartMapComponentSource* smartMapComponentSource() override;
  vitrel::Framework* collisionFramework() override;

  IMapView* getView() const { return m_view; }

 private:
  IMapView* m_view;
  MapCollisionOverlayFacet m_overlays;
};

}  // namespace veld
