// What the view side of collision reaches of the view's overlays and of the
// view services that work on them: the overlays that take part in
// collision, the item proxies the overlay model owns, the overlay facet's
// group bookkeeping, the icon textures, the posture's scale and the
// observers' anchor-direction event. The map view implements it.
//
// Threads: the view's logic thread.
#pragma once

#include <stdint.h>

#include <memory>
#include <unordered_map>
#include <vector>

#include "collision/mediator/collision_item_proxy.h"

namespace veld {

class CollisionBaseMediator;

// An icon texture's pixel size and anchor.
struct CollisionIconTexture {
  int32_t width = 0;
  int32_t height = 0;
  float anchorX = 0.5f;
  float anchorY = 0.5f;
};

using CollisionOverlaySourcePtr = std::shared_ptr<CollisionOverlaySource>;
using CollisionOverlaySourceMap = std::unordered_map<int32_t, CollisionOverlaySourcePtr>;

class CollisionOverlayFacet {
 public:
  virtual ~CollisionOverlayFacet() {}

  // The overlays that report themselves collidable and that the facet
  // confirms, by id: an overlay other than a group when it has at least one
  // item; each collidable member of a group overlay, and the group itself
  // when it has members.
  virtual void gatherCollisionOverlays(CollisionOverlaySourceMap& overlays) = 0;
  // The overlay of `overlayId`, or null.
  virtual CollisionOverlaySourcePtr findCollisionOverlay(int32_t overlayId) = 0;
  // The item proxy of an overlay type whose proxy the overlay model owns
  // (deep-info, group, Lottie, line, point style, arrow, skeleton); null
  // for any other type.
  virtual std::shared_ptr<CollisionItemProxy> createCollisionProxy(int32_t overlayType,
                                                                   CollisionBaseMediator* mediator) = 0;
  // Clears the item's change marks.
  virtual void clearItemChangeMarks(CollisionOverlaySource& overlay, int32_t itemId) {
    overlay.clearItemChange(itemId);
  }

  // The layers (overlay ids) that belong to a collision group.
  virtual void setGroupLayers(int32_t groupId, const std::vector<int32_t>& layerIds) = 0;
  // One layer (0xFFFFFFFF: every layer) left the group.
  virtual void removeGroupLayer(int32_t groupId, uint32_t layerId) = 0;
  virtual void setGroupActive(int32_t groupId, bool active) = 0;

  // The texture facet: false when the view has no texture of the icon id.
  virtual bool findIconTexture(int32_t iconId, CollisionIconTexture& texture) = 0;
  // The posture facet's scale factor.
  virtual float postureScale() = 0;
  // The observer manager's anchor-direction event; false when the view has
  // no observer manager (nothing was sent).
  virtual bool notifyAnchorDirection(int32_t layerId, int32_t guid, int32_t direction, int32_t iconId) = 0;
};

}  // namespace veld
