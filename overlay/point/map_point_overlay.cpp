// Hiding rule for a new item of a point overlay: when the facet hides this
// overlay (or, detached, when the overlay last knew it hidden), an item in
// one of the overlay's hidden-item groups is hidden; without groups, an
// empty part-code set hides the item, otherwise each of the parts 0, 1 and
// 2 in the set is switched (part-state with that code, then with code 3)
// and -1 in the set hides the whole item.
#include "overlay/point/map_point_overlay.h"

#include <vector>

#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "overlay/core/i_map_overlay_container.h"
#include "overlay/core/overlay_placement_grid.h"
#include "overlay/point/item/map_point_overlay_item.h"

namespace veld {

namespace {

constexpr char kPointMonitorName[] = "veld_map_point_overlay_impl";

// The point item behind a handle; null for any other kind (the type bits
// alone do not say which class an item is).
MapPointOverlayItem* AsPointItem(const MapOverlayItemWrap& item) {
  return item ? dynamic_cast<MapPointOverlayItem*>(item->getImpl()) : nullptr;
}

void SetOverlapStates(MapPointOverlayItem* item, bool first, bool second, bool third) {
  item->iconLayers().setLayer0Suppressed(first);
  item->iconLayers().setLayer1Suppressed(second);
  item->iconLayers().setLayer2Suppressed(third);
}

}  // namespace

// The point overlay's locked sections.
#define POINT_OVERLAY_LOCKED() Guard pointLock(this, __FILE__, __LINE__, kPointMonitorName)
#define POINT_OVERLAY_LOCKED_READ() Guard pointLock(this, __FILE__, __LINE__, kPointMonitorName, Guard::Access::kRead)

MapPointOverlay::MapPointOverlay(int32_t type, bool lock) : MapBaseOverlay(type, lock) {}

MapPointOverlay::~MapPointOverlay() = default;

void MapPointOverlay::setPointFlags(uint8_t flags) {
  POINT_OVERLAY_LOCKED();
  m_pointFlags = flags;
}

uint8_t MapPointOverlay::getPointFlags() const {
  POINT_OVERLAY_LOCKED_READ();
  return m_pointFlags;
}

bool MapPointOverlay::prepareLayout(vitrel::LayoutParameter* layout, bool focusPass) {
  if (!MapBaseOverlay::prepareLayout(layout, focusPass)) return false;
  if (!focusPass && (getPointFlags() & kPointFlagAvoidOverlap) != 0) avoidOverlaps();
  return true;
}

bool MapPointOverlay::recalculatesInLayoutWalk() const { return (getPointFlags() & kPointFlagAvoidOverlap) == 0; }

bool MapPointOverlay::layoutItemAt(vitrel::LayoutParameter* layout, int32_t index) {
  const std::vector<MapOverlayItemWrap>& list = items();
  if (index < 0 || static_cast<size_t>(index) >= list.size()) return false;
  const MapOverlayItemWrap& item = list[static_cast<size_t>(index)];
  if (!item) return false;
  item->getImpl()->Layout(layout);
  return true;
}

void MapPointOverlay::avoidOverlaps() {
  POINT_OVERLAY_LOCKED();
  IMapView* view = getMapView();
  IMapViewPosture* posture = view ? view->getPosture() : nullptr;
  if (posture == nullptr) return;
  int32_t left = 0, top = 0, width = 0, height = 0;
  posture->getViewport(left, top, width, height);
  // The view's rectangle in 16-bit values; the area is the screen grown by
  // half its size on every side.
  const int32_t x = static_cast<int16_t>(left);
  const int32_t y = static_cast<int16_t>(top);
  const int32_t w = static_cast<int16_t>(width);
  const int32_t h = static_cast<int16_t>(height);
  OverlayPlacementGrid::Bounds area;
  area.left = x - w / 2;
  area.top = y - h / 2;
  area.right = area.left + w * 2;
  area.bottom = area.top + h * 2;
  if (m_grid) {
    m_grid->reset(area);
  } else {
    m_grid = std::make_unique<OverlayPlacementGrid>();
    m_grid->init(&area, kPointOverlapGridCell);
  }

  const int32_t count = getItemCount();
  std::vector<MapPointOverlayItem*> items;
  items.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    MapOverlayItemWrap item = getItemAt(i);
    MapPointOverlayItem* point = AsPointItem(item);
    if (point == nullptr) continue;
    SetOverlapStates(point, false, false, false);
    items.push_back(point);
  }
  MapPointOverlayItem* focused = AsPointItem(getFocusItem());
  if (focused != nullptr) {
    SetOverlapStates(focused, false, false, false);
    focused->placeInGrid(m_grid.get());
  }
  const bool markFirst = (m_pointFlags & kPointFlagMarkOverlapped) != 0;
  for (MapPointOverlayItem* point : items) {
    if (point == focused || point->placeInGrid(m_grid.get())) continue;
    if (markFirst) point->iconLayers().setLayer0Suppressed(true);
    point->iconLayers().setLayer1Suppressed(true);
    point->iconLayers().setLayer2Suppressed(true);
  }
}

bool MapPointOverlay::queryHidingPolicy(std::set<int32_t>& parts) {
  parts.clear();
  vitrel::SmartPtr<IMapOverlayContainer> facet = GetMapOverlayContainer(getMapView());
  return facet && facet->getOverlayHidingPolicy(static_cast<uint64_t>(Attributes().getGuid()), parts);
}

void MapPointOverlay::onItemAdded(const MapOverlayItemWrap& item) {
  if (!item) return;
  POINT_OVERLAY_LOCKED();
  std::set<int32_t> parts;
  if (getMapView() != nullptr) m_hiding = queryHidingPolicy(parts);
  if (!m_hiding) {
    // The facet does not hide this overlay: the overlay's own hiding (its
    // hidden-item groups) still applies to what it takes.
    MapBaseOverlay::onItemAdded(item);
    return;
  }
  if (ItemHiding().hasHiddenItemGroups()) {
    if (ItemHiding().inHiddenGroup(item->getGuid())) item->setItemDisplay(false);
    return;
  }
  if (parts.empty()) {
    item->setItemDisplay(false);
    return;
  }
  MapPointOverlayItem* point = AsPointItem(item);
  for (int32_t part = 0; part <= 2; ++part) {
    if (point == nullptr || parts.count(part) == 0) continue;
    point->partStates().setPartState(part, 0, 0, 0);
    point->partStates().setPartState(kPartStateApply, 0, 0, 0);
  }
  if (parts.count(kHidingPartWholeItem) != 0) item->setItemDisplay(false);
}

void MapPointOverlay::setMapView(IMapView* view) {
  if (view == nullptr && getMapView() != nullptr) {
    POINT_OVERLAY_LOCKED();
    for (int32_t i = 0, n = getItemCount(); i < n; ++i) {
      MapPointOverlayItem* point = AsPointItem(getItemAt(i));
      if (point != nullptr && (point->partStates().getStateWord() & kPointItemStateHoldsParts) != 0)
        point->partStates().releasePartResources();
    }
  }
  MapBaseOverlay::setMapView(view);
}

MapPointOverlayProxy::MapPointOverlayProxy(bool lock)
    : MapOverlayProxy(vitrel::MakeSmart<MapPointOverlay>(lock).Detach()) {}

#undef POINT_OVERLAY_LOCKED
#undef POINT_OVERLAY_LOCKED_READ

}  // namespace veld
