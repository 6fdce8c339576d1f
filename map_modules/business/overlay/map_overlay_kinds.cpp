/*
 * Builds overlays and overlay items from their type codes and holds behaviour particular to the
 * group, widget and navigation kinds. Both factories return a proxy, or an empty pointer for a
 * code they do not accept. Group members and widget callbacks each sit behind their own mutex,
 * which the methods here take themselves.
 */
#include "map_modules/business/overlay/map_overlay_kinds.h"

#include "map_modules/business/overlay/map_point_overlay_item.h"

namespace veld {

void MapGroupOverlay::addMember(const MapOverlayWrap& member) {
  // An empty member is dropped, but a repeated one is stored and counted again.
  if (!member) return;
  std::lock_guard<std::mutex> lock(m_membersMutex);
  m_members.push_back(member);
}

int32_t MapGroupOverlay::getMemberCount() const {
  std::lock_guard<std::mutex> lock(m_membersMutex);
  return static_cast<int32_t>(m_members.size());
}

MapOverlayWrap MapGroupOverlay::getMemberAt(int32_t index) const {
  std::lock_guard<std::mutex> lock(m_membersMutex);
  if (index < 0 || static_cast<size_t>(index) >= m_members.size()) return nullptr;
  return m_members[static_cast<size_t>(index)];
}

void MapWidgetOverlay::setCallbacks(const Callback& a, const Callback& b) {
  std::lock_guard<std::mutex> lock(m_callbackMutex);
  m_a = a;
  m_b = b;
  // Counts calls, so passing empty callbacks raises it too.
  ++m_sets;
}

bool MapWidgetOverlay::hasCallbacks() const {
  std::lock_guard<std::mutex> lock(m_callbackMutex);
  return static_cast<bool>(m_a) && static_cast<bool>(m_b);
}

int32_t MapWidgetOverlay::getCallbackSetCount() const {
  std::lock_guard<std::mutex> lock(m_callbackMutex);
  return m_sets;
}

void MapNaviOverlay::setVisible(bool visible) {
  MapBaseOverlay::setVisible(visible);
  // Arrow overlays are built as this class too but stop here; only polylines pass the flag on to
  // their items.
  if (getType() != kMapOverlayTypePolyline) return;
  for (int32_t i = 0, n = getItemCount(); i < n; ++i)
    if (MapOverlayItemWrap item = getItem(i)) item->setItemVisible(visible);
}

namespace {

template <class Overlay, class... Args>
MapOverlayWrap WrapOverlay(Args&&... args) {
  // Detach gives up the smart pointer's reference without releasing it, so the overlay outlives
  // the temporary and passes to the proxy.
  MapBaseOverlay* impl = vitrel::MakeSmart<Overlay>(std::forward<Args>(args)...).Detach();
  return vitrel::MakeSmart<MapOverlayProxy>(impl);
}

}  // namespace

MapOverlayWrap CreateOverlayByType(int32_t type, bool threadSafe) {
  if (type < 0 || type > kMaxKnownOverlayType) return nullptr;
  switch (type) {
    case kMapOverlayTypePolyline:
    case kMapOverlayTypeArrow:
      return WrapOverlay<MapNaviOverlay>(type, threadSafe);
    case kMapOverlayTypeVectorJunction:
      return WrapOverlay<MapVectorOverlay>(threadSafe);
    case kMapOverlayTypeGroup:
      return WrapOverlay<MapGroupOverlay>(threadSafe);
    case kMapOverlayTypeRoute:
      return WrapOverlay<MapRouteOverlay>(threadSafe);
    case kMapOverlayTypeWidget:
      return WrapOverlay<MapWidgetOverlay>(threadSafe);
    case kMapOverlayTypeFocus:
      return WrapOverlay<MapFocusOverlay>(threadSafe);
    default:
      // An in-range type without a class of its own becomes a plain overlay that is given the type
      // code.
      return WrapOverlay<MapBaseOverlay>(type, threadSafe);
  }
}

MapOverlayItemWrap CreateOverlayItemByType(uint64_t itemTypeBit, int32_t code, bool threadSafe) {
  // The value is compared whole, not tested bit by bit.
  switch (itemTypeBit) {
    case kMapOverlayItemTypePolyline:
      return vitrel::MakeSmart<MapOverlayItemProxyOf<MapPolyline3DColorOverlayItem>>(code, threadSafe);
    case kMapOverlayItemTypeArrow:
      return vitrel::MakeSmart<MapOverlayItemProxyOf<MapArrow3DOverlayItem>>(code, threadSafe);
    case kMapOverlayItemTypePoint:
      return vitrel::MakeSmart<MapPointOverlayItemProxy>(code, threadSafe);
    case kMapOverlayItemTypePoint3D:
    case kMapOverlayItemTypeSkeleton:
    case kMapOverlayItemTypeDeepInfo:
    case kMapOverlayItemTypePointStyle:
    case kMapOverlayItemTypeIndicativeArrow: {
      // The proxy's constructor adopts the detached reference instead of adding one; without
      // Detach the item would be released twice.
      MapBaseOverlayItem* impl = vitrel::MakeSmart<MapGenericOverlayItem>(itemTypeBit, code, threadSafe).Detach();
      return vitrel::MakeSmart<MapOverlayItemProxy>(impl);
    }
    default:
      return nullptr;
  }
}

}  // namespace veld
