#include "map_modules/business/overlay/map_navi_overlay_controller.h"

#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/business/overlay/map_base_overlay.h"
#include "map_modules/business/overlay/map_overlay_factory.h"
#include "map_modules/business/overlay/map_overlay_item_proxy.h"
#include "map_modules/business/overlay/map_overlay_kinds.h"
#include "map_modules/business/overlay/map_overlays_operator_impl.h"

namespace veld {

namespace {

constexpr const char* kNaviTag = "overlay.navi";

// One overlay of the set: its type code, priority pair and whether it gives
// its items their ids. Every one is unclickable, with the auxiliary flag
// off.
struct NaviOverlayRow {
  int32_t type;
  int32_t layer;
  int32_t sub;
  bool autoIds;
};

constexpr NaviOverlayRow kNaviOverlays[kNaviOverlayCount] = {
    {1, 1000, 1, true},    // line overlay (polyline)
    {0, 1000, 2, true},    // 3D point overlay
    {3, 1000, 3, true},    // arc overlay
    {0, 1000, 4, false},   // marker overlay (fixed ids)
    {0, 1000, 0, true},    // second point overlay
    {0, 1000, 5, false},   // secondary marker overlay (fixed ids)
    {10, 1000, 5, false},  // skeleton overlay (fixed ids)
};

// Where an item of the set comes from.
enum NaviItemSource : int32_t {
  kFromNaviFactory = 0,  // a navigation item code
  kFromItemFactory = 1,  // an item type bit
  kSkeletonItem = 2,     // the skeleton car item, built directly
};

struct NaviItemRow {
  int32_t slot;
  NaviItemSource source;
  uint64_t code;     // navigation code or item type bit
  int32_t priority;  // the item's factory integer
  int32_t id;        // -1: the overlay gives the id
  int32_t count;
  bool hidden;
};

constexpr NaviItemRow kNaviItems[] = {
    {kNaviOverlayLine, kFromNaviFactory, kNaviItemLine, 0, -1, 1, false},
    {kNaviOverlayPoint3D, kFromItemFactory, kMapOverlayItemTypePoint3D, 0, -1, 1, false},
    {kNaviOverlayArc, kFromNaviFactory, kNaviItemArc, 0, -1, 1, true},
    {kNaviOverlaySecondPoint, kFromNaviFactory, kNaviItemPoint, 0, -1, 2, false},
    {kNaviOverlayMarker, kFromNaviFactory, kNaviItemPoint, 5, 5, 1, false},
    {kNaviOverlayMarker, kFromNaviFactory, kNaviItemPoint, 2, 6, 1, false},
    {kNaviOverlayMarker, kFromNaviFactory, kNaviItemPoint, 1, 0, 1, false},
    {kNaviOverlayMarker, kFromNaviFactory, kNaviItemPoint, 1, 1, 1, false},
    {kNaviOverlayMarker, kFromNaviFactory, kNaviItemPoint, 2, 2, 1, false},
    {kNaviOverlayMarker, kFromNaviFactory, kNaviItemExplore, 0, 7, 1, false},
    {kNaviOverlayMarker, kFromNaviFactory, kNaviItemShield, 0, 8, 1, false},
    {kNaviOverlayMarker, kFromNaviFactory, kNaviItemPoint, 3, 3, 2, false},  // ids 3 and 4
    {kNaviOverlaySecondaryMarker, kFromNaviFactory, kNaviItemPoint, 4, 1, 1, false},
    {kNaviOverlaySkeleton, kSkeletonItem, kMapOverlayItemTypeSkeleton, 3, 1, 1, false},
    {kNaviOverlayMarker, kFromNaviFactory, kNaviItemPoint, 0, 9, 1, false},
};
constexpr size_t kNaviItemRows = sizeof(kNaviItems) / sizeof(kNaviItems[0]);

}  // namespace

// ---------------------------------------------------------------------------
// Outer controller

MapNaviOverlayController::MapNaviOverlayController(std::unique_ptr<MapNaviOverlayControllerInnerImpl> inner)
    : m_inner(std::move(inner)) {}

MapNaviOverlayController::~MapNaviOverlayController() { m_inner.reset(); }

std::unique_ptr<MapNaviOverlayController> MapNaviOverlayController::Create(IMapView* view, bool threadSafe) {
  if (view == nullptr) return nullptr;
  auto inner = std::make_unique<MapNaviOverlayControllerInnerImpl>(view, threadSafe);
  if (!inner->ok()) return nullptr;
  return std::unique_ptr<MapNaviOverlayController>(new MapNaviOverlayController(std::move(inner)));
}

void MapNaviOverlayController::setOcclusionCar(bool occlusion) { m_inner->setOcclusionCar(occlusion); }
bool MapNaviOverlayController::isOcclusionCar() const { return m_inner->isOcclusionCar(); }
MapOverlayWrap MapNaviOverlayController::getOverlay(int32_t slot) const { return m_inner->getOverlay(slot); }
int32_t MapNaviOverlayController::getItemId(int32_t index) const { return m_inner->getItemId(index); }
int32_t MapNaviOverlayController::getItemCount() const { return m_inner->getItemCount(); }

// ---------------------------------------------------------------------------
// Inner controller

MapNaviOverlayControllerInnerImpl::MapNaviOverlayControllerInnerImpl(IMapView* view, bool threadSafe)
    : m_view(view), m_threadSafe(threadSafe) {
  for (int32_t& id : m_itemIds) id = -1;
  vitrel::SmartPtr<CMapOverlaysOperatorImpl> facet = GetMapOverlaysOperator(view);
  if (!facet) {
    VELD_LOGE(kNaviTag, "[this=%p]view %p has no overlays facet", static_cast<void*>(this), static_cast<void*>(view));
    return;
  }
  // The set's overlays and items are always locked.
  for (int32_t slot = 0; slot < kNaviOverlayCount; ++slot) {
    const NaviOverlayRow& row = kNaviOverlays[slot];
    MapOverlayWrap overlay = facet->createOverlay(row.type, true);
    if (!overlay) {
      VELD_LOGE(kNaviTag, "[this=%p]overlay of type %d not made", static_cast<void*>(this), row.type);
      return;
    }
    if (!row.autoIds) overlay->setAutoItemIds(false);
    overlay->setOverlayPriority(row.layer, row.sub);
    overlay->setClickable(false);
    overlay->setAuxFlag(false);
    m_overlays[slot] = overlay;
  }
  m_extra = -1;
  for (const MapOverlayWrap& overlay : m_overlays) facet->addOverlay(overlay);

  for (size_t r = 0; r < kNaviItemRows; ++r) {
    const NaviItemRow& row = kNaviItems[r];
    // The car is drawn with occlusion from the last marker on.
    if (r + 1 == kNaviItemRows) setOcclusionCar(true);
    for (int32_t n = 0; n < row.count; ++n) {
      MapOverlayItemWrap item;
      if (row.source == kFromNaviFactory) {
        item = CreateNaviOverlayItemByType(static_cast<int32_t>(row.code), row.priority, true);
      } else if (row.source == kFromItemFactory) {
        item = facet->createOverlayItem(row.code, row.priority, true);
      } else {
        item = CreateOverlayItemByType(row.code, row.priority, true);
      }
      if (!item) continue;
      // Overlays with fixed ids (automatic ids off) take the item with its
      // id; the others give it one when it is added.
      if (row.id >= 0) item->setGuid(row.id + n);
      if (!m_overlays[row.slot]->addItem(item)) continue;
      if (row.hidden) item->setItemVisible(false);
      if (m_itemCount < kMaxItems) m_itemIds[m_itemCount++] = item->getGuid();
    }
  }
  m_ok = true;
}

MapNaviOverlayControllerInnerImpl::~MapNaviOverlayControllerInnerImpl() {
  vitrel::SmartPtr<CMapOverlaysOperatorImpl> facet = GetMapOverlaysOperator(m_view);
  for (MapOverlayWrap& overlay : m_overlays) {
    if (overlay && facet) facet->removeOverlay(overlay);
    overlay = nullptr;
  }
}

MapOverlayWrap MapNaviOverlayControllerInnerImpl::getOverlay(int32_t slot) const {
  if (slot < 0 || slot >= kNaviOverlayCount) return nullptr;
  return m_overlays[slot];
}

int32_t MapNaviOverlayControllerInnerImpl::getItemId(int32_t index) const {
  return index >= 0 && index < m_itemCount ? m_itemIds[index] : -1;
}

}  // namespace veld
