/*
 * Answers collision's queries about point and lane overlays by reading their items on demand. A
 * point source hands out a view for each point item, looked up by index or by id, and keeps it in
 * a map so that both routes reach the same view. The view passes most calls on to the item or its
 * card markers; it stores only the marker dirty flags and the whole-item visibility, separately
 * for the normal and the focus set. A lane source uses no views and copies an item's line points
 * into the caller's list.
 */
#include "overlay/navi/facet/overlay_collision_sources.h"

#include "overlay/core/map_base_overlay.h"
#include "overlay/core/map_overlay_item_proxy.h"
#include "overlay/line/map_polyline_overlay_item.h"
#include "overlay/point/item/map_point_overlay_item.h"
#include "overlay/point/item/point_item_card_markers.h"

namespace veld {

using collision::MapCollisionPointD;

// ---------------------------------------------------------------------------
// One point item

PointItemCollisionView::PointItemCollisionView(const MapOverlayItemWrap& handle, MapPointOverlayItem* item)
    : m_handle(handle), m_item(item) {}

bool PointItemCollisionView::isFocus() const { return m_item->isFocus(); }
int32_t PointItemCollisionView::getGuid() const { return m_item->getGuid(); }
int32_t PointItemCollisionView::getOrderValue() const { return m_item->getItemCode(); }
uint64_t PointItemCollisionView::getItemType() const { return m_item->getItemType(); }
bool PointItemCollisionView::isItemVisible() const { return m_item->isItemVisible(); }
// The item's own update need; isMarkerDirty also takes it into account for both marker sets.
bool PointItemCollisionView::isDirty() const { return m_item->isNeedUpdate(); }

void PointItemCollisionView::getLevelRange(double& minimum, double& maximum) const {
  m_item->getDisplayLevel(minimum, maximum);
}

// The card state of a marker set.
namespace {

int32_t CardStateOf(bool focus) { return focus ? kPointCardStateFocus : kPointCardStateNormal; }

}  // namespace

// The marker methods below find their card here, so null covers an index out of range as well as a
// set with too few markers. Callers must test the result.
IPointCardMarker* PointItemCollisionView::cardMarker(int32_t index, bool focus) const {
  if (index < 0 || index >= kPointCollisionMarkerCount) return nullptr;
  // Looked up, never created: a query names only markers the host made.
  PointItemCardMarkers& markers = m_item->cardMarkers();
  const int32_t state = CardStateOf(focus);
  // The normal and focus sets are counted separately. With two focus markers, index 2 stops here,
  // before the get-or-create call could be asked for a marker that is not there.
  if (static_cast<size_t>(index) >= markers.getCardMarkerCount(state)) return nullptr;
  PointCardMarkerWrap marker = markers.getOrCreateCardMarker(state, index);
  // The item's list keeps the marker alive while the view is used.
  return marker.Get();
}

bool PointItemCollisionView::hasMarker(int32_t index, bool focus) const {
  IPointCardMarker* marker = cardMarker(index, focus);
  return marker != nullptr && marker->hasCardContent();
}

// On false, `info` keeps whatever the caller had in it, so read it only after true.
bool PointItemCollisionView::getMarkerAnchorInfo(int32_t index, bool focus, MapMarkerAnchorInfo& info) {
  IPointCardMarker* marker = cardMarker(index, focus);
  if (marker == nullptr || !marker->hasCardContent()) return false;
  const PointCardMarkerBox box = marker->getScreenBox();
  info.width = box.width;
  info.height = box.height;
  info.scale = box.cardScale;
  info.anchorX = box.anchorX;
  info.anchorY = box.anchorY;
  // A card not laid out yet has no size: its collision item is made again
  // at every fill until it has one.
  info.kind = box.width == 0 || box.height == 0 ? kPointCardAnchorKindUnsized : kPointCardAnchorKindFinal;
  return true;
}

// Only the direction codes, the keys of the variants, matter here; their strings are not used. The
// map is cleared first, so false leaves it empty.
bool PointItemCollisionView::getMarkerDirections(int32_t index, bool focus, MapMarkerDirectionMap& directions) {
  directions.clear();
  IPointCardMarker* marker = cardMarker(index, focus);
  std::map<int32_t, std::string> variants;
  if (marker == nullptr || !marker->getLayoutVariants(variants)) return false;
  // One placement per layout variant: the card hangs from the anchor of
  // its direction code, starting at no offset.
  for (const auto& entry : variants) {
    float x = 0.0f;
    float y = 0.0f;
    // A code without an anchor is left out: three variants of which one has no anchor give two
    // placements. If none has one, the method returns false.
    if (!PointCardDirectionAnchor(entry.first, x, y)) continue;
    MapMarkerDirectionPlacement placement;
    placement.x = x;
    placement.y = y;
    directions[entry.first] = placement;
  }
  return !directions.empty();
}

// Reads the marker's enabled state, not the visibility that collision sets;
// isMarkerCollisionVisible answers for that.
bool PointItemCollisionView::isMarkerVisible(int32_t index, bool focus) const {
  IPointCardMarker* marker = cardMarker(index, focus);
  return marker != nullptr && marker->isEnabled();
}

// Changes the view's flag only and leaves the item alone; an index out of range is ignored.
void PointItemCollisionView::setMarkerDirty(int32_t index, bool focus, bool dirty) {
  if (index < 0 || index >= kPointCollisionMarkerCount) return;
  m_markerDirty[focus ? 1 : 0][index] = dirty;
}

// Clearing the flag is not enough to make a marker clean: while the item needs an update, every
// marker index in range reports dirty, in both sets.
bool PointItemCollisionView::isMarkerDirty(int32_t index, bool focus) const {
  if (index < 0 || index >= kPointCollisionMarkerCount) return false;
  return m_markerDirty[focus ? 1 : 0][index] || m_item->isNeedUpdate();
}

// `direction` goes in as the code to ask about and comes back as the code the marker reports. The
// local copy keeps it unchanged on failure, as is `offset`.
bool PointItemCollisionView::getMarkerPlacement(int32_t index, bool focus, int32_t& direction,
                                                int32_t offset[2]) const {
  IPointCardMarker* marker = cardMarker(index, focus);
  CardLayoutOffset at;
  int32_t code = direction;
  if (marker == nullptr || !marker->getCardLayoutInfo(code, at)) return false;
  direction = code;
  // The casts drop the fraction towards zero: 2.7 becomes 2 and -2.7 becomes -2.
  offset[0] = static_cast<int32_t>(at.x);
  offset[1] = static_cast<int32_t>(at.y);
  return true;
}

bool PointItemCollisionView::setMarkerPlacement(int32_t index, bool focus, const MapPlacementAnimationParams& params,
                                                int32_t direction, const int32_t offset[2], bool quiet) {
  // The card moves at once: its variant switch carries no placement
  // animation, and a quiet placement is applied the same way.
  (void)params;
  (void)quiet;
  IPointCardMarker* marker = cardMarker(index, focus);
  if (marker == nullptr) return false;
  CardLayoutOffset at;
  at.x = static_cast<float>(offset[0]);
  at.y = static_cast<float>(offset[1]);
  return marker->switchLayoutVariant(std::string(), direction, at, false);
}

// The whole-item index stands for no card, so it is handled before the marker lookup. Its flag is
// only remembered in the view; setCollisionVisible is what changes the item's display.
void PointItemCollisionView::setMarkerCollisionVisible(int32_t index, bool visible, bool focus, bool refresh) {
  if (index == kPointCollisionWholeItem) {
    m_wholeVisible[focus ? 1 : 0] = visible;
    return;
  }
  IPointCardMarker* marker = cardMarker(index, focus);
  if (marker != nullptr) marker->setVisible(visible, refresh);
}

bool PointItemCollisionView::isMarkerCollisionVisible(int32_t index, bool focus) const {
  if (index == kPointCollisionWholeItem) return m_wholeVisible[focus ? 1 : 0];
  IPointCardMarker* marker = cardMarker(index, focus);
  // A marker without card content counts as hidden, even if its visible flag is set.
  return marker != nullptr && marker->hasCardContent() && marker->isVisible();
}

void PointItemCollisionView::setCollisionVisible(bool visible) { m_item->setItemDisplay(visible); }

// A point item has no line, so the list is emptied and no points from an earlier item remain in
// it.
void PointItemCollisionView::getLinePoints(std::vector<double>& points, bool withOffset, bool world) const {
  (void)withOffset;
  (void)world;
  points.clear();
}

// The position is read in longitude and latitude for either value of `world`; setPosition writes
// in the same system.
void PointItemCollisionView::getPosition(MapCollisionPointD& out, bool withOffset, bool world) const {
  (void)world;
  Coord3D<double> p;
  m_item->getPosition(p, kOverlayCoordLonLat, withOffset);
  out = {p.x, p.y, p.z};
}

void PointItemCollisionView::getDrawPosition(MapCollisionPointD& out, bool world) const {
  getPosition(out, true, world);
}

void PointItemCollisionView::setPosition(const MapCollisionPointD& position, bool world, bool refresh) {
  (void)world;
  Coord3D<double> p;
  p.x = position.x;
  p.y = position.y;
  p.z = position.z;
  m_item->setPosition(p, kOverlayCoordLonLat, refresh);
}

// Takes the texture of the first icon layer only; other fields of `info` are not touched.
void PointItemCollisionView::getIconInfo(MapPointIconInfo& info) const {
  PointIconParam param;
  m_item->iconLayers().getIconParam(param);
  info.iconId = param.layers[0].textureId;
}

void PointItemCollisionView::getFocusIconInfo(MapPointIconInfo& info) const {
  PointIconParam param;
  m_item->iconLayers().getFocusIconParam(param);
  info.iconId = param.layers[0].textureId;
}

// ---------------------------------------------------------------------------
// The overlay

PointOverlayCollisionSource::PointOverlayCollisionSource(const MapOverlayWrap& overlay, bool takesPart)
    : HeldOverlayCollisionSource(overlay, OverlayImpl(overlay), takesPart) {}

PointOverlayCollisionSource::~PointOverlayCollisionSource() = default;

// Null for a handle whose item is not a point item, tested before the map is touched so that no
// entry is made for it. The source owns the returned view, so callers must not delete it or use it
// after the source is gone.
IMapPointOverlayItem* PointOverlayCollisionSource::viewOf(const MapOverlayItemWrap& handle) {
  auto* item = dynamic_cast<MapPointOverlayItem*>(ItemImpl(handle));
  if (item == nullptr) return nullptr;
  // A reference to the map's slot, which is empty on the first visit; filling it below stores the
  // view. Later calls get the same view with its dirty and visibility flags intact.
  std::unique_ptr<PointItemCollisionView>& view = m_views[item];
  if (!view) view = std::make_unique<PointItemCollisionView>(handle, item);
  return view.get();
}

IMapPointOverlayItem* PointOverlayCollisionSource::pointItemAt(int32_t index) {
  if (index < 0 || index >= m_base.itemCount()) return nullptr;
  return viewOf(m_base.itemHandleAt(index));
}

IMapPointOverlayItem* PointOverlayCollisionSource::getItemByGuid(int32_t guid) {
  return viewOf(m_base.itemHandleById(guid));
}

// ---------------------------------------------------------------------------
// Lane overlays

LaneOverlayCollisionSource::LaneOverlayCollisionSource(const MapOverlayWrap& overlay, bool takesPart)
    : HeldOverlayCollisionSource(overlay, OverlayImpl(overlay), takesPart) {}

// A missing item gives 0, so no type bit matches it.
uint64_t LaneOverlayCollisionSource::itemTypeCode(int32_t index) const {
  MapBaseOverlayItem* item = m_base.itemAt(index);
  return item != nullptr ? item->getItemType() : 0;
}

// Returns true only with at least one point in the list, which is cleared first so that old points
// never mix in. The local handle holds the item while its points are copied.
bool LaneOverlayCollisionSource::itemLinePoints(int32_t index, std::vector<MapCollisionPointD>& points) const {
  points.clear();
  MapOverlayItemWrap handle = m_base.itemHandleAt(index);
  MapBaseOverlayItem* item = ItemImpl(handle);
  if (item == nullptr) return false;
  // Polyline items keep their points (world coordinates) themselves.
  if (auto* polyline = dynamic_cast<MapPolylineOverlayItem*>(item)) {
    std::vector<vitrel::Vector3d> stored;
    polyline->getPoints(stored);
    points.reserve(stored.size());
    for (const vitrel::Vector3d& p : stored) points.push_back({p.x, p.y, p.z});
    return !points.empty();
  }
  int32_t count = 0;
  // Other items lend a pointer to their own points, so these are copied out before the handle is
  // released.
  const vitrel::Vector3d* line = item->getPoints(count);
  if (line == nullptr || count < 1) return false;
  points.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) points.push_back({line[i].x, line[i].y, line[i].z});
  return true;
}

// Both ends are zeroed first, so a missing item gives the range 0 to 0 rather than leftover
// values.
void LaneOverlayCollisionSource::itemLevelRange(int32_t index, double& minimum, double& maximum) const {
  minimum = 0.0;
  maximum = 0.0;
  if (MapBaseOverlayItem* item = m_base.itemAt(index)) item->getDisplayLevel(minimum, maximum);
}

}  // namespace veld
