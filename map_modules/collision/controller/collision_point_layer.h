// The collision item proxy of point overlays: every point item becomes one
// collision item, covering one card marker (with its anchor slots, the
// candidate positions of the card around its point) or else the item's
// icon. Results come back as the visibility of the marker and the item,
// the direction and offset chosen for a card marker, and a corrected
// position; a card marker that cannot take the chosen direction itself has
// the view's observers told, so that the host can supply an icon for it.
//
// Threads: the view's logic thread (the overlay mediator's fill and result
// processing).
#pragma once

#include <stdint.h>

#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "collision/core/collision_item.h"
#include "collision/mediator/collision_item_proxy.h"
#include "collision/mediator/collision_overlay_facet.h"
#include "collision/mediator/map_point_overlay_item_interface.h"

namespace veld {

struct OverlayCollisionDefinition;

// Where a point layer looks up the definitions of its results' layer keys:
// its mediator.
class OverlayCollisionDefinitionSource {
 public:
  // The stored definition of the group's layer key, or null.
  virtual OverlayCollisionDefinition* findDefinition(int32_t groupId, int32_t layerId, uint32_t itemCategory,
                                                     int32_t markerIndex) = 0;

 protected:
  virtual ~OverlayCollisionDefinitionSource() = default;
};

// The anchor fractions (x, y) of a direction code 1..9; any other code
// gives (0, 1).
struct CollisionDirectionAnchor {
  float x = 0.0f;
  float y = 1.0f;
};
CollisionDirectionAnchor directionAnchor(int32_t direction);

// The 64-bit item key: (marker index << 32) | guid for a marker index above
// 0, else the guid alone.
uint64_t makeCollisionItemKey(int32_t guid, int32_t markerIndex);

class CollisionPointLayer : public CollisionItemProxy {
 public:
  // `mediator` owns the items and `definitions` (the same mediator) looks
  // definitions up; `facet` gives the icon textures, the posture's scale
  // and the observers (may be null).
  CollisionPointLayer(CollisionBaseMediator* mediator, OverlayCollisionDefinitionSource* definitions,
                      CollisionOverlayFacet* facet);
  // A mediator that is both (the overlay collision mediator).
  template <class Mediator>
  CollisionPointLayer(Mediator* mediator, CollisionOverlayFacet* facet)
      : CollisionPointLayer(static_cast<CollisionBaseMediator*>(mediator),
                            static_cast<OverlayCollisionDefinitionSource*>(mediator), facet) {}
  ~CollisionPointLayer() override;

  void applyResults(CollisionOverlaySource& overlay,
                    const std::vector<collision::MapCollisionResult>& results) override;
  // The marker variant, else the icon variant. `changed` turns false for a
  // marker whose content is not final (anchor-info kind 1 or 2): such an
  // item is made again at every fill.
  collision::ICollisionItemPtr createCollisionItem(CollisionOverlaySource& overlay, int32_t index,
                                                   const OverlayCollisionDefinition& definition, int32_t id,
                                                   bool& changed) override;
  void collectItems(CollisionOverlaySource& overlay, const OverlayCollisionDefinition& definition,
                    std::unordered_set<uint64_t>& newIds, collision::ICollisionItemPtrVector& newItems,
                    std::vector<int32_t>& touchedItems) override;
  // Focused items get 1000 more.
  void setItemOrder(collision::MapCollisionItem& item, float priority, int32_t secondary) override;

  // The requested marker index resolved against the item: 0..2 when the
  // item has that marker, -1 the first of 1, 2, 0 it has; -1 otherwise.
  static int32_t resolveMarkerIndex(const IMapPointOverlayItem& item, int32_t requested);

  collision::ICollisionItemPtr createMarkerCollisionItem(IMapPointOverlayItem& item,
                                                         const OverlayCollisionDefinition& definition, int32_t guid,
                                                         bool& pending);
  collision::ICollisionItemPtr createIconCollisionItem(IMapPointOverlayItem& item,
                                                       const OverlayCollisionDefinition& definition, int32_t guid);
  // Gives the card marker the slot's direction and offset; false when the
  // marker did not take it.
  bool updateCardMarker(IMapPointOverlayItem& item, int32_t layerId, int32_t itemId, int32_t markerIdx,
                        int32_t dataType, const collision::MapCollisionPartResult& slot,
                        const std::vector<ItemAnchor>& anchors);
  // Tells the observers the slot's direction; false when nothing was told.
  bool notifyAnchorDirection(IMapPointOverlayItem& item, int32_t layerId, int32_t itemId,
                             const collision::MapCollisionPartResult& slot, const std::vector<ItemAnchor>& anchors);

  // The anchor index last reported for a guid, or -1.
  int32_t reportedSlot(int32_t guid) const;

 private:
  static int32_t currentIconId(const IMapPointOverlayItem& item);
  void buildAnchorSlots(collision::MapCollisionItem& collisionItem, uint32_t collisionItemType,
                        const std::vector<ItemAnchor>& anchors, const MapMarkerAnchorInfo& info,
                        const MapMarkerDirectionMap& directions);
  void applyCollisionVisibility(IMapPointOverlayItem& item, const collision::MapCollisionResult& result);
  void applyCardSlots(IMapPointOverlayItem& item, const OverlayCollisionDefinition& definition,
                      const collision::MapCollisionResult& result);
  void applyResultPosition(IMapPointOverlayItem& item, const collision::MapCollisionResult& result);

  OverlayCollisionDefinitionSource* m_overlayMediator;
  CollisionOverlayFacet* m_facet;
  std::unordered_map<int32_t, int32_t> m_slotIndexByItem;
  // Keys whose item is made again at every fill.
  std::unordered_set<uint64_t> m_rebuildKeys;
  // Items made focused in the current collection (their order gets the
  // focus bonus).
  std::unordered_set<const collision::MapCollisionItem*> m_focusedItems;
};

}  // namespace veld
