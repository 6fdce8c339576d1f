/*
 * Drives skeleton items as a group through layout, leaving a view and clearing. Items arrive as
 * generic wraps and are narrowed by one cast helper. Leaving and clearing both do their own work
 * before the base call: releasing an item still needs the view, and the clear notice depends on
 * items that are still in the list.
 */
#include "overlay/point/skeleton/map_skeleton_overlay.h"

#include <vector>

#include "map_modules/base_api/i_map_view.h"
#include "map_modules/business/facets/map_business_data_operator_impl.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "overlay/core/map_overlay_item_proxy.h"
#include "overlay/core/map_overlay_types.h"
#include "overlay/point/skeleton/map_skeleton_overlay_item.h"

namespace veld {

namespace {

// Answers null when there is no implementation or it is another item type; both callers skip such
// entries.
MapSkeletonOverlayItem* SkeletonItem(const MapOverlayItemWrap& item) {
  MapBaseOverlayItem* impl = ItemImpl(item);
  return impl != nullptr ? dynamic_cast<MapSkeletonOverlayItem*>(impl) : nullptr;
}

}  // namespace

#define SKELETON_OVERLAY_LOCKED() Guard overlayGuard_(this, __FILE__, __LINE__, nullptr)

MapSkeletonOverlay::~MapSkeletonOverlay() = default;

void MapSkeletonOverlay::Layout(vitrel::LayoutParameter* layout) {
  if (!prepareLayout(layout, false)) return;
  for (const MapOverlayItemWrap& item : items()) {
    if (item) item->getImpl()->Layout(layout);
  }
}

void MapSkeletonOverlay::setMapView(IMapView* view) {
  // Only a change from a view to null releases skeletons; swapping one view for another goes
  // straight to the base.
  if (view == nullptr && getMapView() != nullptr) {
    std::vector<MapOverlayItemWrap> list;
    {
      SKELETON_OVERLAY_LOCKED();
      // The copy lets releaseSkeleton run without the overlay guard held.
      list = items();
    }
    for (const MapOverlayItemWrap& item : list) {
      if (MapSkeletonOverlayItem* skeleton = SkeletonItem(item)) skeleton->releaseSkeleton();
    }
  }
  MapBaseOverlay::setMapView(view);
}

void MapSkeletonOverlay::clearAll() {
  bool announce = false;
  {
    SKELETON_OVERLAY_LOCKED();
    for (const MapOverlayItemWrap& item : items()) {
      MapSkeletonOverlayItem* skeleton = SkeletonItem(item);
      if (skeleton != nullptr && skeleton->getRenderMode() == kSkeletonNoticeMode) {
        announce = true;
        break;
      }
    }
  }
  int32_t layer = 0;
  int32_t sub = 0;
  Attributes().getOverlayPriority(layer, sub);
  // Priority 80 is announced even when no item is in mode 1; priority 81 needs such an item.
  if (layer < kSkeletonClearNoticePriorityLimit) announce = true;
  IMapView* view = getMapView();
  if (announce && view != nullptr && view->isAlive()) {
    vitrel::SmartPtr<CMapBusinessDataOperatorImpl> business = GetMapBusinessDataOperator(view);
    if (business) business->setBusinessData(kBusinessOverlayChanged, nullptr);
  }
  MapBaseOverlay::clearAll();
}

#undef SKELETON_OVERLAY_LOCKED

}  // namespace veld
