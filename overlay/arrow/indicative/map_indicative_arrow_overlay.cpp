/*
 * Lets the base overlay prepare the frame first, and only when it declines compares the
 * whole-number zoom with the overlay's display levels, to tell the arrow items that they are out
 * of range.
 */
#include "overlay/arrow/indicative/map_indicative_arrow_overlay.h"

#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/base_api/i_map_view.h"
#include "overlay/arrow/indicative/map_indicative_arrow_overlay_item.h"
#include "overlay/core/map_overlay_type_codes.h"

namespace veld {

MapIndicativeArrowOverlay::MapIndicativeArrowOverlay(bool lock)
    : MapBaseOverlay(kMapOverlayTypeIndicativeArrow, lock) {}

MapIndicativeArrowOverlay::~MapIndicativeArrowOverlay() = default;

bool MapIndicativeArrowOverlay::prepareLayout(vitrel::LayoutParameter* layout, bool focusPass) {
  if (MapBaseOverlay::prepareLayout(layout, focusPass)) return true;
  if (items().empty()) return false;
  IMapView* view = getMapView();
  IMapPosture* posture = view != nullptr ? view->getPosture() : nullptr;
  if (posture == nullptr) return false;
  // The whole level counts: 17.9 is level 17.
  const int32_t zoom = static_cast<int32_t>(posture->getZoomLevel());
  double minLevel = 0.0;
  double maxLevel = 0.0;
  Attributes().getDisplayLevels(minLevel, maxLevel);
  if (zoom < minLevel || zoom > maxLevel) {
    // This runs again on each declined frame out of range; finishAnimations can be repeated
    // because it puts back the same saved counters. Empty wrappers and items of another type are
    // passed over.
    for (const MapOverlayItemWrap& item : items()) {
      auto* arrow = item ? dynamic_cast<MapPointIndicativeArrowOverlayItem*>(item->getImpl()) : nullptr;
      if (arrow != nullptr) arrow->finishAnimations();
    }
  }
  return false;
}

}  // namespace veld
