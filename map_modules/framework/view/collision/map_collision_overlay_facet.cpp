/*
 * Answers the collision mediator's questions about a view's overlays by going back to the view on
 * each call; what it keeps between calls is the table of collision groups. Gathering and lookup
 * both turn an overlay into a source through one helper, so an id gives the same kind of source
 * either way, while proxies are picked by overlay type alone. The group table has its own mutex,
 * which each group method takes for its whole body. Where the view lacks the needed part, the
 * answer is null, false or a neutral value.
 */
#include "map_modules/framework/view/collision/map_collision_overlay_facet.h"

#include <algorithm>

#include "map_modules/base_api/i_map_view.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/business/overlay_texture_handler.h"
#include "map_modules/business/overlay_texture_types.h"
#include "map_modules/framework/posture/map_posture_operator.h"
#include "map_modules/framework/view/map_view_observer_mgr.h"
#include "map_modules/framework/view/map_view_parts.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/core/map_base_overlay_item.h"
#include "overlay/core/map_group_overlay.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"
#include "overlay/navi/facet/overlay_collision_item_proxies.h"
#include "overlay/navi/facet/overlay_collision_sources.h"

namespace veld {

namespace {

constexpr int32_t kFacetOverlayTypePoint = 0;
constexpr int32_t kFacetOverlayTypeGroup = 6;
constexpr int32_t kFacetOverlayTypeLane = 27;
constexpr int32_t kFacetOverlayTypePolyline = 1;
constexpr int32_t kFacetOverlayTypeRoute = 16;
constexpr int32_t kFacetOverlayTypeLine25 = 25;
constexpr int32_t kFacetOverlayTypeLottie = 11;
constexpr int32_t kFacetOverlayTypePointStyle = 24;
constexpr int32_t kFacetOverlayTypeArrow = 4;
constexpr int32_t kFacetOverlayTypeSkeleton = 10;

// A collision source that keeps its overlay alive while the mediator holds
// it.
class HeldOverlaySource : public MapOverlayCollisionSource {
 public:
  explicit HeldOverlaySource(const MapOverlayWrap& overlay)
      : MapOverlayCollisionSource(OverlayImpl(overlay), true), m_hold(overlay) {}

 private:
  MapOverlayWrap m_hold;
};

// The gathered map is keyed by this 32-bit id, and findCollisionOverlay looks overlays up by an id
// of the same width.
int32_t overlayId(const MapOverlayWrap& overlay) { return static_cast<int32_t>(overlay->getGuid()); }

// Point overlays show their items to the point layer, lane overlays their
// line items to the lane proxy.
// Whether `overlay` holds items: a count the logic thread, which gathers
// here, writes alone; no lock (the gathering runs every frame).
bool HasItems(const MapBaseOverlay* overlay) {
  MapBaseOverlayItem::SoleWriterScope soleWriter(overlay);
  return overlay->getItemCount() > 0;
}

// Point and lane overlays get sources made for their item kinds. Other types, groups included, get
// the general source, whose base works on the bare overlay while the wrapper beside it keeps that
// overlay referenced.
CollisionOverlaySourcePtr sourceOf(const MapOverlayWrap& overlay) {
  if (overlay->getType() == kFacetOverlayTypePoint) {
    return std::make_shared<PointOverlayCollisionSource>(overlay, true);
  }
  if (overlay->getType() == kFacetOverlayTypeLane) return std::make_shared<LaneOverlayCollisionSource>(overlay, true);
  return std::make_shared<HeldOverlaySource>(overlay);
}

}  // namespace

void MapCollisionOverlayFacet::gatherCollisionOverlays(CollisionOverlaySourceMap& overlays) {
  vitrel::SmartPtr<CMapOverlaysOperatorImpl> facet = GetMapOverlaysOperator(m_view);
  if (facet == nullptr) return;
  // Entries are only added or overwritten here. The map is not cleared, so what the caller left in
  // it stays.
  for (const MapOverlayWrap& overlay : facet->copyOverlays()) {
    MapBaseOverlay* impl = OverlayImpl(overlay);
    if (impl == nullptr) continue;
    if (impl->getType() != kFacetOverlayTypeGroup) {
      // An overlay without items is left out here, yet findCollisionOverlay would still return a
      // source for it, as it makes no item check.
      if (HasItems(impl)) overlays[overlayId(overlay)] = sourceOf(overlay);
      continue;
    }
    auto* group = dynamic_cast<MapGroupOverlay*>(impl);
    if (group == nullptr) continue;
    const int32_t count = group->getOverlayCount();
    // Members are entered under their own ids and only one level deep: a group inside a group is
    // judged by its own item count and is not opened.
    for (int32_t i = 0; i < count; ++i) {
      MapOverlayWrap member = group->getOverlayAt(i);
      MapBaseOverlay* memberImpl = OverlayImpl(member);
      if (memberImpl == nullptr || !HasItems(memberImpl)) continue;
      overlays[overlayId(member)] = sourceOf(member);
    }
    // The group is offered beside its members, even when none of them has items. A group with a
    // count of 0 adds nothing.
    if (count > 0) overlays[overlayId(overlay)] = std::make_shared<HeldOverlaySource>(overlay);
  }
}

CollisionOverlaySourcePtr MapCollisionOverlayFacet::findCollisionOverlay(int32_t id) {
  vitrel::SmartPtr<CMapOverlaysOperatorImpl> facet = GetMapOverlaysOperator(m_view);
  if (facet == nullptr) return nullptr;
  MapOverlayWrap overlay = facet->findOverlayByGuid(id);
  if (!overlay || OverlayImpl(overlay) == nullptr) return nullptr;
  return sourceOf(overlay);
}

// Type 16, for example, shares the line proxy with 1 and 25. Point (0) and lane (27) overlays fall
// to the default and get null, so a caller must expect null for types that gatherCollisionOverlays
// does offer.
std::shared_ptr<CollisionItemProxy> MapCollisionOverlayFacet::createCollisionProxy(int32_t overlayType,
                                                                                   CollisionBaseMediator* mediator) {
  switch (overlayType) {
    case kFacetOverlayTypePolyline:
    case kFacetOverlayTypeRoute:
    case kFacetOverlayTypeLine25:
      return std::make_shared<LineOverlayCollisionItemProxy>(mediator);
    case kFacetOverlayTypeGroup:
      return std::make_shared<GroupOverlayCollisionItemProxy>(mediator);
    case kFacetOverlayTypeLottie:
      return std::make_shared<LottieOverlayCollisionItemProxy>(mediator);
    case kFacetOverlayTypePointStyle:
      return std::make_shared<PointStyleOverlayCollisionItemProxy>(mediator);
    case kFacetOverlayTypeArrow:
      return std::make_shared<ArrowCollisionItemProxy>(mediator);
    case kFacetOverlayTypeSkeleton:
      return std::make_shared<SkeletonCollisionItemProxy>(mediator);
    default:
      return nullptr;
  }
}

// Replaces the whole list: layers 3, 5, 3 are stored as 3, 5. A known group keeps its active flag,
// a new one starts active, and an empty list leaves the group known but without layers.
void MapCollisionOverlayFacet::setGroupLayers(int32_t groupId, const std::vector<int32_t>& layerIds) {
  std::lock_guard<std::mutex> hold(m_groupsLock);
  GroupLayers& group = m_groups[groupId];
  group.layers.clear();
  for (int32_t layer : layerIds) {
    if (std::find(group.layers.begin(), group.layers.end(), layer) == group.layers.end()) group.layers.push_back(layer);
  }
}

void MapCollisionOverlayFacet::removeGroupLayer(int32_t groupId, uint32_t layerId) {
  constexpr uint32_t kEveryLayer = 0xFFFFFFFFu;
  std::lock_guard<std::mutex> hold(m_groupsLock);
  auto it = m_groups.find(groupId);
  if (it == m_groups.end()) return;
  std::vector<int32_t>& layers = it->second.layers;
  if (layerId != kEveryLayer) {
    // The ids are stored signed, so the unsigned argument is converted before comparing. An id
    // that is not in the list changes nothing.
    layers.erase(std::remove(layers.begin(), layers.end(), static_cast<int32_t>(layerId)), layers.end());
  }
  // This must stay the last step, since erasing the group ends the life of the list that `layers`
  // refers to. A group whose list was already empty is forgotten here whatever id was passed.
  if (layerId == kEveryLayer || layers.empty()) m_groups.erase(it);
}

// An unknown id creates a group with this flag and no layers, which getGroupLayers then reports as
// known.
void MapCollisionOverlayFacet::setGroupActive(int32_t groupId, bool active) {
  std::lock_guard<std::mutex> hold(m_groupsLock);
  m_groups[groupId].active = active;
}

// Both outputs are optional and are copied under the lock, so the caller's list stays as it was
// when the table changes later. For an unknown group neither is written.
bool MapCollisionOverlayFacet::getGroupLayers(int32_t groupId, std::vector<int32_t>* layerIds, bool* active) const {
  std::lock_guard<std::mutex> hold(m_groupsLock);
  auto it = m_groups.find(groupId);
  if (it == m_groups.end()) return false;
  if (layerIds != nullptr) *layerIds = it->second.layers;
  if (active != nullptr) *active = it->second.active;
  return true;
}

bool MapCollisionOverlayFacet::findIconTexture(int32_t iconId, CollisionIconTexture& texture) {
  vitrel::SmartPtr<OverlayTextureHandler> handler = GetMapBusinessMessageFacet(m_view);
  // A missing handler and an unknown icon end the same way: false, with `texture` left as the
  // caller passed it.
  vitrel::SmartPtr<IOverlayTexture> found = handler != nullptr ? handler->findTexture(iconId) : nullptr;
  if (found == nullptr) return false;
  found->getSize(texture.width, texture.height);
  found->getAnchorRatio(texture.anchorX, texture.anchorY);
  return true;
}

// The posture is reached through the owner interface, so a view that does not implement it also
// gives 1, which leaves a multiplied size unchanged.
float MapCollisionOverlayFacet::postureScale() {
  auto* view = dynamic_cast<IMapViewOwner*>(m_view);
  CMapPostureOperator* posture = view != nullptr ? view->getPostureOperator() : nullptr;
  return posture != nullptr ? posture->getScreenLogicalScale() : 1.0f;
}

bool MapCollisionOverlayFacet::notifyAnchorDirection(int32_t layerId, int32_t guid, int32_t direction, int32_t iconId) {
  auto* view = dynamic_cast<IMapViewOwner*>(m_view);
  MapViewObserverMgr* observers = view != nullptr ? view->parts().observerMgr.get() : nullptr;
  if (observers == nullptr) return false;
  const int32_t engineId = view->getEngineId();
  // The engine id is read beforehand and the values are captured by copy, so the callback does not
  // depend on this call's locals.
  observers->notifyObservers(
      [=](IMapViewObserver* observer) { observer->onAnchorDirection(engineId, layerId, guid, direction, iconId); });
  return true;
}

}  // namespace veld
