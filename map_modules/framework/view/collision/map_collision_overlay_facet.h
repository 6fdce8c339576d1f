// The map view's overlays as the overlay collision mediator reaches them:
// the overlays of the view's overlay facet (group members by their own id),
// the item proxies of the overlay model, the icon textures of the view's
// texture facet and the posture's scale.
//
// Threads: the view's logic thread.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "collision/mediator/collision_overlay_facet.h"

namespace veld {

class IMapView;

class MapCollisionOverlayFacet : public CollisionOverlayFacet {
 public:
  // `view` outlives the facet (the view owns it with its collision host).
  explicit MapCollisionOverlayFacet(IMapView* view) : m_view(view) {}

  // The overlay model keeps no collidable flag of its own: every overlay
  // with items (and every group with members, and the members) is offered
  // by its id, and the host's layer definitions choose among them.
  void gatherCollisionOverlays(CollisionOverlaySourceMap& overlays) override;
  CollisionOverlaySourcePtr findCollisionOverlay(int32_t overlayId) override;
  // Line (1, 16, 25), group (6), Lottie (11) and point style (24) proxies.
  std::shared_ptr<CollisionItemProxy> createCollisionProxy(int32_t overlayType,
                                                           CollisionBaseMediator* mediator) override;
  // Placeholder: the overlay facet keeps no per-group layer bookkeeping
  // yet; the three notifications are dropped.
  void setGroupLayers(int32_t groupId, const std::vector<int32_t>& layerIds) override;
  void removeGroupLayer(int32_t groupId, uint32_t layerId) override;
  void setGroupActive(int32_t groupId, bool active) override;
  bool findIconTexture(int32_t iconId, CollisionIconTexture& texture) override;
  // The posture's screen scale; 1 without a posture.
  float postureScale() override;
  // Placeholder: the view's observers have no anchor-direction event yet;
  // nothing is sent (false).
  bool notifyAnchorDirection(int32_t layerId, int32_t guid, int32_t direction, int32_t iconId) override;

 private:
  IMapView* m_view;
};

}  // namespace veld
