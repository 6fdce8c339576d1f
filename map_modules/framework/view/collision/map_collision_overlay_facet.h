// The map view's overlays as the overlay collision mediator reaches them:
// the overlays of the view's overlay facet (group members by their own id),
// the item proxies of the overlay model, the icon textures of the view's
// texture facet and the posture's scale.
//
// Threads: the view's logic thread.
#pragma once

#include <stdint.h>

#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "collision/mediator/collision_overlay_facet.h"

namespace veld {

class IMapView;

class MapCollisionOverlayFacet : public CollisionOverlayFacet {
 public:
  // `view` outlives the facet (the view owns it with its collision host).
  explicit MapCollisionOverlayFacet(IMapView* view) : m_view(view) { m_groups.max_load_factor(1.0f); }

  // The overlay model keeps no collidable flag of its own: every overlay
  // with items (and every group with members, and the members) is offered
  // by its id, and the host's layer definitions choose among them.
  void gatherCollisionOverlays(CollisionOverlaySourceMap& overlays) override;
  CollisionOverlaySourcePtr findCollisionOverlay(int32_t overlayId) override;
  // Line (1, 16, 25), group (6), Lottie (11) and point style (24) proxies.
  std::shared_ptr<CollisionItemProxy> createCollisionProxy(int32_t overlayType,
                                                           CollisionBaseMediator* mediator) override;
  // The bookkeeping of the collision groups: each group's layers (overlay
  // ids, in the order given, no repeats) and whether it is active (a new
  // group is). Removing layer 0xFFFFFFFF, or a group's last layer, forgets
  // the group.
  void setGroupLayers(int32_t groupId, const std::vector<int32_t>& layerIds) override;
  void removeGroupLayer(int32_t groupId, uint32_t layerId) override;
  void setGroupActive(int32_t groupId, bool active) override;
  // The layers and activity of `groupId`; false for a group it does not
  // know.
  bool getGroupLayers(int32_t groupId, std::vector<int32_t>* layerIds, bool* active) const;
  bool findIconTexture(int32_t iconId, CollisionIconTexture& texture) override;
  // The posture's screen scale; 1 without a posture.
  float postureScale() override;
  // Sends the view's observers the anchor-direction event; false when the
  // view has no observer manager (nothing is sent).
  bool notifyAnchorDirection(int32_t layerId, int32_t guid, int32_t direction, int32_t iconId) override;

 private:
  struct GroupLayers {
    std::vector<int32_t> layers;
    bool active = true;
  };

  IMapView* m_view;
  // Written by the collision mediator, read by tests and diagnostics.
  mutable std::mutex m_groupsLock;
  std::unordered_map<int32_t, GroupLayers> m_groups;
};

}  // namespace veld
