/*
 * Distributes parsed arrow styles from per-kind operators to the overlay's items and answers the
 * host's size and rectangle queries. Both add paths end in applyArrowStyle, which reads an
 * operator that already exists and makes none, while the host requests go through getStyleOperator
 * with creation allowed. A style request parses first and then walks the items, so items added
 * earlier catch up with later ones. The guard of ARROW_OVERLAY_LOCKED covers the styling half of
 * an add; the base class's add has finished before it is taken.
 */
#include "overlay/arrow/map_arrow_overlay.h"

#include <math.h>

#include "overlay/arrow/arrow_overlay_style_target.h"
#include "overlay/core/map_base_overlay_item.h"
#include "overlay/line/map_polyline_overlay_item.h"

namespace veld {

namespace {

constexpr const char* kArrowOverlayMonitorName =
    "map_modules/business/map_scenes/orvo/overlay/overlayimpl/map_arrow_overlay";

// Cost-monitor code points of the overlay's operations.
constexpr int32_t kMonitorAddItem = 51;
constexpr int32_t kMonitorAddItems = 59;
constexpr int32_t kMonitorSetStyle = 68;
constexpr int32_t kMonitorSetAnchor = 80;
constexpr int32_t kMonitorHeadSize = 92;
constexpr int32_t kMonitorWidth = 105;
constexpr int32_t kMonitorIntersect = 187;

bool IsStyledKind(uint32_t kind) { return kind == kArrowStyleKindTwist || kind == kArrowStyleKindWing; }

// Any kind but the twisted one gets the winged bit, so the caller must have refused other kinds
// first. setArrowStyleParam does so through the null answer of getStyleOperator.
uint64_t ItemBitOfKind(uint32_t kind) {
  return kind == kArrowStyleKindTwist ? kMapOverlayItemTypeTwistArrow : kMapOverlayItemTypeWingArrow;
}

}  // namespace

// Declares a named local, so the guard lasts to the end of the enclosing scope and can stand once
// per scope.
#define ARROW_OVERLAY_LOCKED(point) Guard arrowOverlayGuard_(this, kArrowOverlayMonitorName, point, nullptr)

MapArrowOverlay::MapArrowOverlay(bool lock) : MapNaviOverlay(kMapOverlayTypeArrow, lock) {}

MapArrowOverlay::~MapArrowOverlay() {
  for (std::unique_ptr<CMapArrowStyleOperatorImpl>& op : m_operators) op.reset();
}

bool MapArrowOverlay::addItemInner(const MapOverlayItemWrap& item) {
  // A refused item returns here and is left unstyled.
  if (!MapBaseOverlay::addItemInner(item)) return false;
  ARROW_OVERLAY_LOCKED(kMonitorAddItem);
  applyArrowStyle(item);
  return true;
}

void MapArrowOverlay::addItem(const std::vector<MapOverlayItemWrap>& list) {
  MapBaseOverlay::addItem(list);
  ARROW_OVERLAY_LOCKED(kMonitorAddItems);
  for (const MapOverlayItemWrap& item : list) {
    // Only the items that now belong to this overlay (null items and items
    // of another overlay were refused).
    if (!item || item->getImpl()->getOwnerUnlocked() != this) continue;
    applyArrowStyle(item);
  }
}

void MapArrowOverlay::setMapView(IMapView* view) {
  // The areas are removed before the base call, while getMapView() still answers the old view. A
  // change straight from one view to another skips the loop.
  if (view == nullptr && getMapView() != nullptr) {
    for (const MapOverlayItemWrap& item : items()) {
      if (auto* line = dynamic_cast<MapPolylineOverlayItem*>(ItemImpl(item))) line->removeAvoidanceAreas();
    }
  }
  MapBaseOverlay::setMapView(view);
}

CMapArrowStyleOperatorImpl* MapArrowOverlay::getStyleOperator(uint32_t kind, bool create) {
  if (!IsStyledKind(kind)) return nullptr;
  // A reference to the array slot, so the assignments below store the operator in the overlay. The
  // kind check above keeps the index at 1 or 2 of the three slots.
  std::unique_ptr<CMapArrowStyleOperatorImpl>& slot = m_operators[kind];
  if (!slot && create && getMapView() != nullptr) {
    if (kind == kArrowStyleKindTwist) {
      slot = std::make_unique<CMapTwsitArrowStyleOperatorImpl>(this);
    } else {
      slot = std::make_unique<CMapWingArrowStyleOperatorImpl>(this);
    }
  }
  return slot.get();
}

CMapArrowStyleOperatorImpl* MapArrowOverlay::peekStyleOperator(uint32_t kind) const {
  return IsStyledKind(kind) ? m_operators[kind].get() : nullptr;
}

void MapArrowOverlay::applyArrowStyle(const MapOverlayItemWrap& item) {
  MapBaseOverlayItem* impl = ItemImpl(item);
  if (impl == nullptr) return;
  const uint64_t bits = impl->getItemType();
  uint32_t kind = kArrowStyleKindNone;
  if ((bits & kMapOverlayItemTypeTwistArrow) != 0) {
    kind = kArrowStyleKindTwist;
  } else if ((bits & kMapOverlayItemTypeWingArrow) != 0) {
    kind = kArrowStyleKindWing;
  } else {
    return;
  }
  // Without an operator the item stays as it is; the first style request of its kind reaches it
  // through applyArrowStyleToKind.
  CMapArrowStyleOperatorImpl* op = getStyleOperator(kind, false);
  if (op == nullptr) return;
  if (auto* target = dynamic_cast<IArrowOverlayStyleTarget*>(impl)) target->setOverlayArrowStyle(op->getStyleRecord());
}

void MapArrowOverlay::applyArrowStyleToKind(uint32_t kind) {
  const uint64_t bit = ItemBitOfKind(kind);
  for (const MapOverlayItemWrap& item : items()) {
    MapBaseOverlayItem* impl = ItemImpl(item);
    // applyArrowStyle picks the kind again from the item's bits. An item carrying both bits
    // therefore gets the twisted record even on a walk for the winged kind.
    if (impl != nullptr && (impl->getItemType() & bit) != 0) applyArrowStyle(item);
  }
}

void MapArrowOverlay::setArrowStyleParam(uint32_t kind, const uint8_t* buffer, uint32_t length) {
  ARROW_OVERLAY_LOCKED(kMonitorSetStyle);
  CMapArrowStyleOperatorImpl* op = getStyleOperator(kind, true);
  if (op == nullptr) return;
  op->setArrowStyleParam(buffer, length);
  applyArrowStyleToKind(kind);
}

void MapArrowOverlay::setArrowAnchor(uint32_t kind, int32_t coordType, double x, double y, double z) {
  ARROW_OVERLAY_LOCKED(kMonitorSetAnchor);
  if (CMapArrowStyleOperatorImpl* op = getStyleOperator(kind, true)) op->setAnchor(coordType, x, y, z);
}

float MapArrowOverlay::getArrowHeadSize(uint32_t kind, int32_t value) {
  ARROW_OVERLAY_LOCKED(kMonitorHeadSize);
  CMapArrowStyleOperatorImpl* op = getStyleOperator(kind, true);
  return op != nullptr ? op->getHeadSizeAtViewLevel(value) : 0.0f;
}

float MapArrowOverlay::getArrowWidth(uint32_t kind, int32_t value) {
  ARROW_OVERLAY_LOCKED(kMonitorWidth);
  CMapArrowStyleOperatorImpl* op = getStyleOperator(kind, true);
  return op != nullptr ? op->getWidthAtViewLevel(value) : 0.0f;
}

bool MapArrowOverlay::isIntersectRect(const Rect<double>& rect, double& area, int32_t filter) {
  ARROW_OVERLAY_LOCKED(kMonitorIntersect);
  area = 0.0;
  bool hit = false;
  std::vector<std::vector<Rect<double>>> covered;
  for (const MapOverlayItemWrap& listed : items()) {
    // Held for the whole test of the item.
    const MapOverlayItemWrap item = listed;
    auto* line = dynamic_cast<MapPolylineOverlayItem*>(ItemImpl(item));
    if (line == nullptr) continue;
    if (filter != 0 && filter != line->getCustomInt()) continue;
    std::vector<Rect<double>> rects;
    if (line->intersectRect(rect.left, rect.right, rect.top, rect.bottom, &rects)) hit = true;
    // Kept without regard to the item's own answer; an empty list adds 0 below.
    covered.push_back(std::move(rects));
  }
  if (!hit) return false;
  // The largest area any one item covers, not the sum over the items.
  for (const std::vector<Rect<double>>& rects : covered) {
    double sum = 0.0;
    // Overlapping rectangles of one item count twice. With 10 x 20 and 5 x 4 on one item and 15 x
    // 10 on another, the sums are 220 and 150, and area becomes 220.
    for (const Rect<double>& r : rects) sum = fma(r.right - r.left, r.bottom - r.top, sum);
    if (sum > area) area = sum;
  }
  return true;
}

#undef ARROW_OVERLAY_LOCKED

}  // namespace veld
